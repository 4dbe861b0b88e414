#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vexa::app {

// What the home shell hands the About page, in its order.
struct AboutVexaAiPageArgs {
    QString language;
    std::function<void()> onReturn;       // its main button
    std::function<void()> onExplorePage;  // its "Explore AI" button
    bool inToolBox = false;               // names the main button for the ToolBox
};

class AboutBanner;

// The About page (page 7): the logo and taglines, what VexaAI is for, why to use it, and two
// ways on. Keeps nothing of its own; its buttons only call the shell's callbacks.
class AboutVexaAiPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 900;
    // Below this width the banner stacks the logo above its texts.
    static constexpr int kStackedBannerBelow = 720;
    static constexpr QSize kStackedLogoSize{190, 132};
    static constexpr QSize kWideLogoSize{250, 174};
    static constexpr int kLogoGap = 17;
    static inline const QString kLogoAsset = QStringLiteral("assets/vexaai_handshake_logo.png");

    explicit AboutVexaAiPage(AboutVexaAiPageArgs args, QWidget* parent = nullptr);
    const AboutVexaAiPageArgs& args() const { return m_args; }
    void setArgs(AboutVexaAiPageArgs args);
    // "Return to ToolBox" in the ToolBox window, else "Continue to Chat Center".
    static QString mainButtonLabel(const QString& language, bool inToolBox);

    // AppLanguage::t with the page's language.
    QString t(const QString& english, const QString& traditionalChinese, const QString& simplifiedChinese,
              const QString& spanish, const std::optional<QString>& hindi = std::nullopt,
              const std::optional<QString>& arabic = std::nullopt,
              const std::optional<QString>& urdu = std::nullopt) const;
    // The ten reasons to use VexaAI, in the page's language.
    QStringList reasons() const;

    // Whether the banner shows the logo above its texts (for the width it has now).
    bool bannerStacked() const;
    // The packaged logo beside the program's data; it need not exist.
    static QString logoPath();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildContent();
    AboutBanner* buildBanner(QWidget* content);
    QFrame* buildCard(QWidget* content);
    void addIntroduction(QFrame* card, QVBoxLayout* cardLayout);
    void addReasons(QFrame* card, QVBoxLayout* cardLayout);
    void addSitesText(QFrame* card, QVBoxLayout* cardLayout);
    void addButtons(QFrame* card, QVBoxLayout* cardLayout);
    void alignTexts(QWidget* content, QFrame* card);
    void applyColours();

    AboutVexaAiPageArgs m_args;
    QScrollArea* m_scroll = nullptr;
    AboutBanner* m_banner = nullptr;
    QPushButton* m_main = nullptr;
    QPushButton* m_explore = nullptr;
    QList<QLabel*> m_reasonIcons;
};

}  // namespace vexa::app
