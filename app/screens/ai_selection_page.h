#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

namespace vexa::app {

// What the home shell hands the AI selection page, in its order.
struct AiSelectionPageArgs {
    std::function<void(const QSet<QString>& selectedNames)> onSaved;  // after a successful save
    std::function<void()> onClose;                                    // after save or cancel
    QString language;
};

// The AI selection page (page 6). Until its own work lands: Save hands on the selection it
// holds (none yet) and closes; Cancel closes.
class AiSelectionPage : public QWidget {
    Q_OBJECT
public:
    explicit AiSelectionPage(AiSelectionPageArgs args, QWidget* parent = nullptr);
    const AiSelectionPageArgs& args() const { return m_args; }
    void setArgs(AiSelectionPageArgs args) { m_args = std::move(args); }

private:
    AiSelectionPageArgs m_args;
    QSet<QString> m_selection;
};

}  // namespace vexa::app
