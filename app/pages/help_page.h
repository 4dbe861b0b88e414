#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QVBoxLayout;

namespace vexa::app {

// What the home shell hands the Help page, in its order.
struct HelpPageArgs {
    QString language;
    QString section = QStringLiteral("top");  // the anchor the page opens at
    std::optional<QString> returnLabel;       // the return button's label; "Return" when none
    std::function<void()> onReturn;           // the return button shows only when given
};

// One line of the contents card.
struct HelpContentsEntry {
    int number = 0;
    QString anchor;
    QString title;
};

// One row of the interface overview card.
struct HelpOverviewRow {
    QString title;
    QString controls;  // the control names joined by " | "
    QString description;
    QString anchor;  // where "More Info…" leads
};

// One section card: paragraphs first, then bullets, then numbered items.
struct HelpSection {
    QString anchor;
    QString title;
    QString icon;  // Material Icons glyph names, best first, joined by "|"
    QStringList paragraphs;
    QStringList bullets;
    QStringList numbered;
};

// The texts of the page. Only the help title and the Sharing section follow the language;
// everything else reads in English.
struct HelpTexts {
    static const QStringList& anchors();  // in page order, "top" first
    static QString title(const QString& language);
    static QString versionLine();
    static const QList<HelpContentsEntry>& contents();
    static const QList<HelpOverviewRow>& overviewRows();
    static QList<HelpSection> sections(const QString& language);
};

// The live state of one opening of the Help page: where each anchor sits and the scroll
// animation that brings one into view.
class HelpPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kTopDuration = 450;
    static constexpr int kSectionDuration = 500;
    static constexpr double kAlignment = 0.04;  // a card's top edge at 4 % of the visible height

    explicit HelpPageState(QScrollArea* view, QObject* parent = nullptr);

    // The widget that carries each anchor; a new map for each opening.
    const QHash<QString, QPointer<QWidget>>& anchorKeys() const { return m_anchorKeys; }
    void setAnchor(const QString& anchor, QWidget* box);

    // Scrolls, animated, to the header for "top" or to an anchor's card; an unknown anchor
    // does nothing.
    void goTo(const QString& anchor);
    // Where goTo would scroll for `anchor`, or none when it would not scroll.
    std::optional<int> targetFor(const QString& anchor) const;

    QScrollBar* scrollController() const;
    // The running or last scroll animation, null before the first.
    QPropertyAnimation* scrollAnimation() const { return m_animation; }

private:
    void animateTo(int value, int duration);

    QPointer<QScrollArea> m_view;
    QHash<QString, QPointer<QWidget>> m_anchorKeys;
    QPropertyAnimation* m_animation = nullptr;
};

// The Help page (page 5): the user guide as one scrolling page with a table of contents,
// an overview of the main window's controls and one card per section.
class HelpPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDefaultReturnLabel = QStringLiteral("Return");
    static inline const QString kBackToContents = QStringLiteral("Back to Help Contents");
    static constexpr int kMargin = 24;
    static constexpr int kBottomRoom = 84;

    explicit HelpPage(HelpPageArgs args, QWidget* parent = nullptr);
    const HelpPageArgs& args() const { return m_args; }
    // A new section scrolls there after the next frame.
    void setArgs(HelpPageArgs args);
    // Null when the page has no return button.
    QPushButton* returnButton() const;
    HelpPageState& state() { return *m_state; }
    QScrollArea* scrollView() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* header(QWidget* parent);
    QWidget* contents(QWidget* parent);
    QWidget* interfaceOverview(QWidget* parent);
    QWidget* interfaceRow(const HelpOverviewRow& row, int number, QWidget* parent);
    QWidget* section(const HelpSection& section, QWidget* parent);
    QWidget* listItem(const QString& text, std::optional<int> number, QWidget* parent);
    QPushButton* backToContentsButton(const QString& objectName, QWidget* parent);
    void applyLanguage();
    void applyLook();
    void scheduleGoTo(const QString& anchor);
    void placeFloatingButton();

    HelpPageArgs m_args;
    HelpPageState* m_state;
    QScrollArea* m_scroll;
    QLabel* m_title = nullptr;
    QPushButton* m_return = nullptr;
    QLabel* m_sharingTitle = nullptr;
    QList<QLabel*> m_sharingItems;
    QToolButton* m_floatingTop = nullptr;
    QList<QLabel*> m_sectionIcons;
    std::optional<QString> m_pendingAnchor;
    bool m_shownOnce = false;
};

}  // namespace vexa::app
