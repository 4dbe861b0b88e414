#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vexa::app {

// What the home shell hands the About page, in its order.
struct AboutVexaAiPageArgs {
    QString language;
    std::function<void()> onReturn;       // its main button
    std::function<void()> onExplorePage;  // its "Explore AI" button
    bool inToolBox = false;               // names the main button for the ToolBox
};

// The About page (page 7). Until its own work lands: the main button and "Explore AI".
class AboutVexaAiPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutVexaAiPage(AboutVexaAiPageArgs args, QWidget* parent = nullptr);
    const AboutVexaAiPageArgs& args() const { return m_args; }
    void setArgs(AboutVexaAiPageArgs args);
    // "Return to ToolBox" in the ToolBox window, else "Continue to Chat Center".
    static QString mainButtonLabel(const QString& language, bool inToolBox);

private:
    AboutVexaAiPageArgs m_args;
    QPushButton* m_main;
    QPushButton* m_explore;
};

}  // namespace vexa::app
