#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;

namespace vexa::app {

// What the home shell hands the Settings page, in its order.
struct SettingsPageArgs {
    QString appearance;
    double fontScale = 1.0;
    QString language;
    QString homePath;
    std::function<void(const QString& appearance)> onAppearanceChanged;
    std::function<void(double scale)> onFontScaleChanged;
    std::function<void(const QString& language)> onLanguageChanged;
    std::function<void(const QString& projectFolder)> onHomePathChanged;  // a project opened or created
    std::function<void(const QString& section)> onOpenHelp;               // passes "settings"
};

// The Settings page (page 2). Until its own work lands: plain choices for the appearance, the
// font scale and the language, a project folder field and the help link.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // The font scales offered until the page's own work lands.
    static const QList<double>& fontScales();

    explicit SettingsPage(SettingsPageArgs args, QWidget* parent = nullptr);
    const SettingsPageArgs& args() const { return m_args; }
    void setArgs(SettingsPageArgs args);

private:
    SettingsPageArgs m_args;
    QComboBox* m_appearance;
    QComboBox* m_fontScale;
    QComboBox* m_language;
    QLineEdit* m_project;
};

}  // namespace vexa::app
