#pragma once

#include <QString>
#include <QWidget>

namespace vexa::app {

struct QuickMarkupDialogArgs {
    QString language;
};

// The image markup editor, the whole content of a `vmarkup` ToolBox app window.
class QuickMarkupDialog : public QWidget {
    Q_OBJECT
public:
    explicit QuickMarkupDialog(QuickMarkupDialogArgs args, QWidget* parent = nullptr);
    const QuickMarkupDialogArgs& args() const { return m_args; }
    void setArgs(QuickMarkupDialogArgs args) { m_args = std::move(args); }

private:
    QuickMarkupDialogArgs m_args;
};

}  // namespace vexa::app
