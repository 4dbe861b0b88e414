#include "app/markup/markup_choice_dialog.h"

#include "app/ui/dialog_finish.h"
#include "app/ui/vexa_theme.h"

#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

namespace {

// Result codes 0 and 1 are QDialog's own (rejected, accepted); buttons count from here.
constexpr int kFirstButtonCode = 2;

}  // namespace

QDialog* choiceDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                      const QList<QPushButton*>& choices, const QList<QPushButton*>& actions, int columns) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // A window of its own: the style sheet above reaches it with the appearance's text colour,
    // the palette does not, and that text then stood on the toolkit's light grey.
    dialog->setPalette(vexaThemeOf(parent).palette());
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    column->addWidget(heading);
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, dialog);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        column->addWidget(body);
    }
    const int across = std::max(columns, 1);
    auto* grid = new QGridLayout();
    int index = 0;
    for (QPushButton* choice : choices) {
        choice->setParent(dialog);
        grid->addWidget(choice, index / across, index % across);
        QObject::connect(choice, &QPushButton::clicked, dialog,
                         [dialog, index] { dialog->done(index + kFirstButtonCode); });
        ++index;
    }
    column->addLayout(grid);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (QPushButton* action : actions) {
        action->setParent(dialog);
        row->addWidget(action);
        QObject::connect(action, &QPushButton::clicked, dialog,
                         [dialog, index] { dialog->done(index + kFirstButtonCode); });
        ++index;
    }
    column->addLayout(row);
    return dialog;
}

QCoro::Task<int> choiceMade(QDialog* dialog) {
    QPointer<QDialog> watched(dialog);
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    if (watched)
        watched->deleteLater();
    co_return std::max(result - kFirstButtonCode, -1);
}

}  // namespace vexa::app
