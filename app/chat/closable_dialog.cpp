#include "app/chat/closable_dialog.h"

#include "app/chat/judge_texts.h"
#include "app/kit/app_language.h"
#include "app/ui/action_button.h"
#include "app/ui/draggable_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace vexa::app {

DraggableDialog* openClosableDialog(QWidget* parent, QWidget* content, const QString& title,
                                    const QString& name, const QString& language, QSize size) {
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(title);
    options.content = content;
    QPushButton* close = actionButton(judge_texts::close(language), name + QStringLiteral("-close"));
    options.actions << close;
    auto* dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(name + QStringLiteral("-dialog"));
    dialog->setLayoutDirection(AppLanguage::textDirection(language));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->resize(size);
    dialog->open();
    return dialog;
}

}  // namespace vexa::app
