#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vexa::app {

// What the draft editor is given, in its order.
struct ReadingViewDialogArgs {
    QString text;  // the initial text
    QString language;
    bool writingAssist = false;
    std::optional<QString> homePath;  // the project folder
};

// The draft editor, the whole content of a `vdraft` ToolBox app window.
class ReadingViewDialog : public QWidget {
    Q_OBJECT
public:
    explicit ReadingViewDialog(ReadingViewDialogArgs args, QWidget* parent = nullptr);
    const ReadingViewDialogArgs& args() const { return m_args; }
    void setArgs(ReadingViewDialogArgs args) { m_args = std::move(args); }

private:
    ReadingViewDialogArgs m_args;
};

}  // namespace vexa::app
