#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace vexa::app {

// What the home shell hands the Help page, in its order.
struct HelpPageArgs {
    QString language;
    QString section = QStringLiteral("top");  // the anchor the page opens at
    std::optional<QString> returnLabel;       // the return button's label; "Return" when none
    std::function<void()> onReturn;           // the return button shows only when given
};

// The Help page (page 5). Until its own work lands: the section it opens at and the return
// button of its heading row.
class HelpPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDefaultReturnLabel = QStringLiteral("Return");

    explicit HelpPage(HelpPageArgs args, QWidget* parent = nullptr);
    const HelpPageArgs& args() const { return m_args; }
    void setArgs(HelpPageArgs args);
    // Null when the page has no return button.
    QPushButton* returnButton() const;

private:
    HelpPageArgs m_args;
    QPushButton* m_return;
};

}  // namespace vexa::app
