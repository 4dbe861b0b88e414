#include "app/markup/arrangement_dialogs.h"

#include "app/markup/markup_choice_dialog.h"
#include "app/markup/markup_grid.h"
#include "app/markup/quick_markup_dialog_state.h"

#include <QAction>
#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace vexa::app {

namespace {

constexpr ArrangementAspect kAspects[] = {ArrangementAspect::landscape16x9, ArrangementAspect::portrait9x16,
                                          ArrangementAspect::portrait4x5, ArrangementAspect::square1x1};
constexpr ArrangementChoice kChoices[] = {ArrangementChoice::oneByOne,   ArrangementChoice::twoByOne,
                                          ArrangementChoice::oneByTwo,   ArrangementChoice::threeByOne,
                                          ArrangementChoice::oneByThree, ArrangementChoice::twoByTwo};

QString aspectValueName(ArrangementAspect aspect) {
    switch (aspect) {
    case ArrangementAspect::landscape16x9:
        return QStringLiteral("landscape16x9");
    case ArrangementAspect::portrait9x16:
        return QStringLiteral("portrait9x16");
    case ArrangementAspect::portrait4x5:
        return QStringLiteral("portrait4x5");
    case ArrangementAspect::square1x1:
        return QStringLiteral("square1x1");
    }
    return {};
}

QString choiceValueName(ArrangementChoice choice) {
    switch (choice) {
    case ArrangementChoice::oneByOne:
        return QStringLiteral("oneByOne");
    case ArrangementChoice::twoByOne:
        return QStringLiteral("twoByOne");
    case ArrangementChoice::oneByTwo:
        return QStringLiteral("oneByTwo");
    case ArrangementChoice::threeByOne:
        return QStringLiteral("threeByOne");
    case ArrangementChoice::oneByThree:
        return QStringLiteral("oneByThree");
    case ArrangementChoice::twoByTwo:
        return QStringLiteral("twoByTwo");
    }
    return {};
}

// A ratio button: the preview tile with the caption under it.
QPushButton* aspectButton(ArrangementAspect aspect) {
    auto* button = new QPushButton();
    button->setObjectName(QStringLiteral("vmarkup-ratio-") + aspectValueName(aspect));
    button->setAccessibleName(arrangementAspectCaption(aspect));
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(10, 10, 10, 10);
    auto* tile = new QLabel(button);
    tile->setPixmap(aspectChoicePreview(aspect));
    tile->setAlignment(Qt::AlignCenter);
    auto* caption = new QLabel(arrangementAspectCaption(aspect), button);
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {tile, caption}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    button->setMinimumSize(column->sizeHint());
    return button;
}

QPushButton* largeButton(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    button->setFont(font);
    button->setMinimumSize(120, 64);
    return button;
}

}  // namespace

QPixmap aspectChoicePreview(ArrangementAspect aspect) {
    const QSizeF canvas = arrangementAspectSize(aspect);
    const double r = canvas.width() / canvas.height();
    const QSizeF box = r >= 1.5 ? QSizeF(180, 180 / r) : QSizeF(120 * r, 120);
    QPixmap pixmap(box.toSize() + QSize(2, 2));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF22252A), 1.5));
    painter.setBrush(QColor(0xFFF3F4F6));
    const QRectF outline(QPointF(1, 1), box);
    painter.drawRoundedRect(outline, 4, 4);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    painter.setFont(font);
    painter.drawText(outline, Qt::AlignCenter, arrangementAspectShortLabel(aspect));
    return pixmap;
}

QCoro::Task<std::optional<ArrangementAspect>> askArrangementAspect(QWidget* parent) {
    QList<QPushButton*> choices;
    for (ArrangementAspect aspect : kAspects)
        choices.append(aspectButton(aspect));
    QDialog* dialog = choiceDialog(parent, QStringLiteral("vmarkup-arrange-ratio"),
                                   QStringLiteral("1. Choose Output Ratio"), QString(), choices,
                                   {new QPushButton(QStringLiteral("Cancel"))}, 2);
    const int index = co_await choiceMade(dialog);
    if (index < 0 || index >= int(std::size(kAspects)))
        co_return std::nullopt;
    co_return kAspects[index];
}

QCoro::Task<std::optional<ArrangementChoice>> askArrangementChoice(QWidget* parent) {
    QList<QPushButton*> choices;
    for (ArrangementChoice choice : kChoices)
        choices.append(largeButton(arrangementChoiceLabel(choice),
                                   QStringLiteral("vmarkup-grid-") + choiceValueName(choice)));
    QDialog* dialog = choiceDialog(parent, QStringLiteral("vmarkup-arrange-grid"),
                                   QStringLiteral("2. Choose Image Arrangement"), QString(), choices,
                                   {new QPushButton(QStringLiteral("Cancel"))}, 3);
    const int index = co_await choiceMade(dialog);
    if (index < 0 || index >= int(std::size(kChoices)))
        co_return std::nullopt;
    co_return kChoices[index];
}

QCoro::Task<std::optional<int>> askDividerStep(QWidget* parent) {
    QList<QPushButton*> choices;
    for (int step = 0; step <= 9; ++step) {
        auto* button = new QPushButton(QString::number(step));
        button->setObjectName(QStringLiteral("vmarkup-divider-") + QString::number(step));
        button->setMinimumSize(48, 40);
        choices.append(button);
    }
    QDialog* dialog =
        choiceDialog(parent, QStringLiteral("vmarkup-divider-dialog"), QStringLiteral("Divider Thickness"),
                     QStringLiteral("0 = no divider   •   9 = thickest divider"), choices,
                     {new QPushButton(QStringLiteral("Cancel"))}, 5);
    const int index = co_await choiceMade(dialog);
    if (index < 0 || index > 9)
        co_return std::nullopt;
    co_return index;
}

QCoro::Task<bool> askReplaceCellImage(QWidget* parent) {
    auto* replace = new QPushButton(QStringLiteral("Replace"));
    replace->setObjectName(QStringLiteral("vmarkup-replace-cell-confirm"));
    replace->setDefault(true);
    QDialog* dialog = choiceDialog(parent, QStringLiteral("vmarkup-replace-cell-prompt"),
                                   QStringLiteral("Replace image in this cell?"), QString(), {},
                                   {new QPushButton(QStringLiteral("Cancel")), replace});
    co_return co_await choiceMade(dialog) == 1;
}

QCoro::Task<std::optional<bool>> askFitFill(QWidget* button) {
    if (!button)
        co_return std::nullopt;
    QPointer<QMenu> menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("vmarkup-fit-fill-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto chosen = std::make_shared<std::optional<bool>>();
    for (const auto& [label, fill] : {std::pair{QStringLiteral("Fit — show entire image"), false},
                                      std::pair{QStringLiteral("Fill — fill cell, crop excess"), true}}) {
        QAction* action = menu->addAction(label);
        action->setObjectName(fill ? QStringLiteral("vmarkup-fill") : QStringLiteral("vmarkup-fit"));
        QObject::connect(action, &QAction::triggered, menu, [chosen, fill = fill] { *chosen = fill; });
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
    co_await qCoro(menu.data(), &QMenu::aboutToHide);
    // A chosen entry reports itself just after the menu hides.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return *chosen;
}

void addArrangementHooks(QuickMarkupDialogHooks& hooks, QWidget* editor) {
    QPointer<QWidget> self(editor);
    hooks.chooseArrangementAspect = [self] { return askArrangementAspect(self); };
    hooks.chooseArrangementChoice = [self] { return askArrangementChoice(self); };
    hooks.chooseDividerStep = [self] { return askDividerStep(self); };
    hooks.confirmReplaceCellImage = [self] { return askReplaceCellImage(self); };
    hooks.chooseFitFillValue = [self] {
        return askFitFill(self ? self->findChild<QWidget*>(QuickMarkupDialogState::fitFillButtonKey)
                               : nullptr);
    };
}

}  // namespace vexa::app
