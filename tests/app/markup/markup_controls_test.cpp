#include "app/markup/markup_painter.h"
#include "app/markup/markup_workspace_view.h"
#include "app/markup/one_click_popup_menu_button.h"
#include "app/markup/text_entry_dialog.h"

#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

using namespace vexa::app;
using vexa::test::spin;

namespace {

// ---- OneClickPopupMenuButton.

struct ChipFixture {
    QWidget window;
    QList<QVariant> chosen;
    int opened = 0;
    int built = 0;
    QString stateNow = QStringLiteral("first");
    OneClickPopupMenuButton* chip = nullptr;

    ChipFixture() {
        auto* face = new QLabel(QStringLiteral("Chip"));
        chip = new OneClickPopupMenuButton(
            [this] {
                ++built;
                return QList<OneClickMenuEntry>{
                    OneClickMenuEntry::item(QStringLiteral("a"), stateNow),
                    OneClickMenuEntry::item(QStringLiteral("off"), QStringLiteral("Off"), false),
                    OneClickMenuEntry::separator(),
                    OneClickMenuEntry::reminder(QStringLiteral("r"), QStringLiteral("Single-click to "),
                                                QStringLiteral("Place onto Image"),
                                                QStringLiteral("vmarkup-menu-place-reminder"))};
            },
            face, [this](const QVariant& v) { chosen.append(v); }, &window, [this] { ++opened; });
        chip->setObjectName(QStringLiteral("chip"));
        window.resize(300, 200);
        chip->move(10, 10);
        chip->resize(80, 30);
        window.show();
    }
};

TEST(OneClickPopupMenuButton, OneClickOpensAMenuBuiltFromTheStateOfThatMoment) {
    ChipFixture f;
    f.stateNow = QStringLiteral("second");
    QTest::mouseClick(f.chip->face(), Qt::LeftButton);
    QMenu* menu = f.chip->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(f.opened, 1);
    EXPECT_EQ(f.built, 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("second"));
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    EXPECT_NE(menu->findChild<QLabel*>(QStringLiteral("vmarkup-menu-place-reminder")), nullptr);
    // Just below the chip, 4 pixels apart.
    EXPECT_EQ(menu->pos().y(), f.chip->mapToGlobal(QPoint(0, f.chip->height())).y() + 4);

    // A chosen entry passes its value on; the reminder line is chosen by a click on it too.
    menu->actions().first()->trigger();
    EXPECT_EQ(f.chosen, QList<QVariant>{QStringLiteral("a")});
    QTest::mouseClick(f.chip->face(), Qt::LeftButton);
    auto* reminder = f.chip->menu()->findChild<QLabel*>(QStringLiteral("vmarkup-menu-place-reminder"));
    ASSERT_NE(reminder, nullptr);
    QTest::mouseClick(reminder, Qt::LeftButton);
    EXPECT_EQ(f.chosen.size(), 2);
    EXPECT_EQ(f.chosen.last(), QVariant(QStringLiteral("r")));
}

TEST(OneClickPopupMenuButton, DisabledChipsAndEntriesCannotBeChosen) {
    ChipFixture f;
    EXPECT_FALSE(f.chip->choose(QStringLiteral("off")));
    EXPECT_FALSE(f.chip->choose(QStringLiteral("missing")));
    EXPECT_TRUE(f.chosen.isEmpty());

    f.chip->setEnabled(false);
    QTest::mouseClick(f.chip->face(), Qt::LeftButton);
    EXPECT_EQ(f.chip->menu(), nullptr);
    EXPECT_EQ(f.opened, 0);
    EXPECT_FALSE(f.chip->choose(QStringLiteral("a")));
    EXPECT_TRUE(f.chosen.isEmpty());
}

// ---- TextEntryDialog.

struct TextEntryRun {
    std::optional<std::optional<QString>> answer;
};

QCoro::Task<> runTextEntry(QWidget* parent, QString initial, TextEntryRun* run) {
    run->answer = co_await TextEntryDialog::ask(parent, std::move(initial));
}

TextEntryDialog* openDialog(const QWidget& parent) {
    spin(2);
    return parent.findChild<TextEntryDialog*>();
}

TEST(TextEntryDialog, EnterPlacesTheTextOnceAndShiftEnterStartsANewLine) {
    QWidget parent;
    parent.show();
    TextEntryRun run;
    [[maybe_unused]] QCoro::Task<> task = runTextEntry(&parent, QStringLiteral("  Note"), &run);
    TextEntryDialog* dialog = openDialog(parent);
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* field = dialog->field();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("  Note"));
    EXPECT_EQ(field->textCursor().position(), 6) << "caret at the end";
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Annotation text"));

    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("two"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialog->closing());
    EXPECT_FALSE(run.answer.has_value()) << "closes after the frame";
    QTest::keyClicks(field, QStringLiteral("x"));  // ignored while closing
    QTest::keyClick(field, Qt::Key_Escape);
    spin();
    ASSERT_TRUE(run.answer.has_value());
    EXPECT_EQ(*run.answer, std::optional<QString>(QStringLiteral("  Note\ntwo"))) << "as typed, untrimmed";
}

TEST(TextEntryDialog, EscapeAndCancelAnswerNothing) {
    for (bool viaLink : {false, true}) {
        QWidget parent;
        parent.show();
        TextEntryRun run;
        [[maybe_unused]] QCoro::Task<> task = runTextEntry(&parent, QStringLiteral("keep"), &run);
        TextEntryDialog* dialog = openDialog(parent);
        ASSERT_NE(dialog, nullptr);
        if (viaLink)
            dialog->cancel();
        else
            QTest::keyClick(dialog->field(), Qt::Key_Escape);
        dialog->placeOntoImage();  // too late: the dialog answers once
        spin();
        ASSERT_TRUE(run.answer.has_value()) << viaLink;
        EXPECT_FALSE(run.answer->has_value()) << viaLink;
    }
}

TEST(TextEntryDialog, NewLineReplacesTheSelection) {
    TextEntryDialog dialog(QStringLiteral("one two"));
    QTextCursor cursor = dialog.field()->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    dialog.field()->setTextCursor(cursor);
    dialog.insertNewLine();
    EXPECT_EQ(dialog.field()->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(dialog.field()->textCursor().position(), 4);
    ASSERT_NE(dialog.findChild<QLabel*>(QStringLiteral("vmarkup-text-new-line")), nullptr);
    ASSERT_NE(dialog.findChild<QLabel*>(QStringLiteral("vmarkup-text-place")), nullptr);
    ASSERT_NE(dialog.findChild<QLabel*>(QStringLiteral("vmarkup-text-cancel")), nullptr);
}

// ---- Workspace.

TEST(MarkupWorkspace, FitsTheCanvasWithAMarginAndCentresIt) {
    const struct {
        QSizeF area;
        QSizeF canvas;
        double zoom;
        QPointF origin;
    } cases[] = {
        {{1000, 600}, {1920, 1080}, 0.5, {20, 30}},
        {{1960, 1120}, {1920, 1080}, 1.0, {20, 20}},
        {{1000, 1000}, {1080, 1920}, 0.5, {230, 20}},
        // Numerators of at least 1, and never below 0.01.
        {{40, 40}, {1920, 1080}, 0.01, {10.4, 14.6}},
        {{0, 0}, {50, 50}, 0.02, {0, 0}},
    };
    for (const auto& c : cases) {
        const WorkspaceFit fit = fitWorkspace(c.area, c.canvas);
        EXPECT_NEAR(fit.zoom, c.zoom, 1e-9) << c.area.width();
        EXPECT_NEAR(fit.origin.x(), c.origin.x(), 1e-9) << c.area.width();
        EXPECT_NEAR(fit.origin.y(), c.origin.y(), 1e-9) << c.area.width();
    }
    const WorkspaceFit fit = fitWorkspace({1000, 600}, {1920, 1080});
    EXPECT_EQ(fit.displayRect(QRectF(100, 200, 40, 20)), QRectF(70, 130, 20, 10));
    EXPECT_EQ(fit.toCanvas(QPointF(70, 130)), QPointF(100, 200));
    EXPECT_EQ(workspaceCaption({1920, 1080}),
              QStringLiteral("1920 × 1080 PNG canvas · outside border is not exported"));
}

TEST(MarkupWorkspace, DoneButtonSitsAboveTheTextUnlessItIsNearTheTop) {
    const QSizeF area(1000, 600);
    EXPECT_EQ(doneButtonPosition(QRectF(100, 200, 80, 30), area), QPointF(100, 162));
    EXPECT_EQ(doneButtonPosition(QRectF(100, 20, 80, 30), area), QPointF(100, 56)) << "below it near the top";
    EXPECT_EQ(doneButtonPosition(QRectF(-50, 590, 80, 30), area), QPointF(4, 552)) << "clamped inside";
    EXPECT_EQ(doneButtonPosition(QRectF(990, 100, 80, 30), area), QPointF(928, 62));
}

QImage render(QuickMarkupDialogState& state, QSize size) {
    MarkupWorkspaceView view(state);
    view.resize(size);
    view.layoutCanvas();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(MarkupWorkspace, PaintsTheCanvasAndCutsMarkupAtItsBorder) {
    QuickMarkupDialogState state;
    MarkupItem stroke = MarkupItem::drawn(MarkupType::pen, {1800, 540}, 0xFFFF0000, 40, 20, 1, std::nullopt,
                                          std::nullopt, std::nullopt);
    stroke.points.append(QPointF(2400, 540));  // runs off the right edge
    state.markupItems.append(stroke);
    const QImage image = render(state, {1000, 600});
    EXPECT_EQ(state.zoom, 0.5);
    EXPECT_EQ(state.canvasOrigin, QPointF(20, 30));
    EXPECT_EQ(image.pixelColor(200, 300), QColor(Qt::white)) << "white canvas";
    EXPECT_EQ(image.pixelColor(950, 300), QColor(Qt::red)) << "the stroke inside";
    EXPECT_EQ(image.pixelColor(990, 300).alpha(), 0) << "nothing beyond the canvas";

    // A transparent canvas shows the checkerboard; files dragged over tint everything green.
    QuickMarkupDialogState clear;
    clear.canvasBackground = CanvasBackground::transparent;
    const QImage checker = render(clear, {1000, 600});
    EXPECT_EQ(checker.pixel(25, 35), CheckerboardPainter::kLight);
    EXPECT_EQ(checker.pixel(25 + 16, 35), CheckerboardPainter::kDark);
    clear.dropHovering = true;
    const QImage tinted = render(clear, {1000, 600});
    EXPECT_NE(tinted.pixel(5, 5), checker.pixel(5, 5));
}

struct GestureLog {
    QStringList events;
    WorkspaceGestureSink sink() {
        const auto point = [this](const char* name) {
            return [this, name](QPointF p) {
                events.append(QStringLiteral("%1 %2,%3").arg(name).arg(p.x()).arg(p.y()));
            };
        };
        WorkspaceGestureSink s;
        s.tapDown = point("tapDown");
        s.tap = point("tap");
        s.doubleTap = point("doubleTap");
        s.panDown = point("panDown");
        s.panStart = point("panStart");
        s.panUpdate = point("panUpdate");
        s.panEnd = [this] { events.append(QStringLiteral("panEnd")); };
        return s;
    }
};

TEST(MarkupWorkspace, ReportsClicksDoubleClicksAndDragsInCanvasPixels) {
    vexa::test::ManualTimers timers;
    QuickMarkupDialogState state;
    MarkupWorkspaceView view(state, nullptr, timers.factory());
    GestureLog log;
    view.setGestureSink(log.sink());
    view.resize(1000, 600);  // zoom 0.5, origin (20, 30)
    view.show();

    // A click is held back until no second click can follow.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(120, 80));
    EXPECT_EQ(log.events, (QStringList{"tapDown 200,100", "panDown 200,100", "panEnd"}));
    timers.elapse();
    EXPECT_EQ(log.events.last(), QStringLiteral("tap 200,100"));
    timers.elapse();
    EXPECT_EQ(log.events.size(), 4) << "reported once";

    // A double click reports its second press, and the first click is no click.
    log.events.clear();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(120, 80));
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(120, 80));
    timers.elapse();
    EXPECT_FALSE(log.events.contains(QStringLiteral("tap 200,100")));
    EXPECT_TRUE(log.events.contains(QStringLiteral("doubleTap 200,100")));

    // A drag starts past the drag distance, then moves and ends; it is no click.
    log.events.clear();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(20, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 30), view.mapToGlobal(QPointF(70, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(70, 30));
    timers.elapse();
    EXPECT_EQ(log.events,
              (QStringList{"tapDown 0,0", "panDown 0,0", "panStart 0,0", "panUpdate 100,0", "panEnd"}));

    // While an image operation runs the workspace ignores the pointer.
    log.events.clear();
    state.busy = true;
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(120, 80));
    timers.elapse();
    EXPECT_TRUE(log.events.isEmpty());
}

TEST(MarkupWorkspace, WheelZoomKeepsThePointUnderThePointerWithinLimits) {
    QuickMarkupDialogState state;
    MarkupWorkspaceView view(state);
    view.resize(1000, 600);
    view.layoutCanvas();
    const QPointF pointer(520, 330);
    const QPointF before = view.toCanvas(pointer);
    view.zoomView(pointer, -200);  // e^1
    EXPECT_NEAR(state.viewTransform.m11(), std::exp(1.0), 1e-9);
    EXPECT_NEAR(view.toCanvas(pointer).x(), before.x(), 1e-6);
    EXPECT_NEAR(view.toCanvas(pointer).y(), before.y(), 1e-6);
    view.zoomView(pointer, -2000);
    EXPECT_EQ(state.viewTransform.m11(), 4);
    view.zoomView(pointer, 5000);
    EXPECT_EQ(state.viewTransform.m11(), 0.5);
    EXPECT_NEAR(view.toCanvas(pointer).x(), before.x(), 1e-6);

    // A pinch scales by its own step about the fingers.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer,
                              pointer, view.mapToGlobal(pointer), 0.5, QPointF());
    QApplication::sendEvent(&view, &pinch);
    EXPECT_NEAR(state.viewTransform.m11(), 0.75, 1e-9);
    EXPECT_NEAR(view.toCanvas(pointer).x(), before.x(), 1e-6);
}

TEST(MarkupWorkspace, ANewImageUndoesTheUsersZoomAgainAfterTheNextFrame) {
    QuickMarkupDialogState state;
    MarkupWorkspaceView view(state);
    view.resize(1000, 600);
    view.layoutCanvas();
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "png");
    view.zoomView({500, 300}, -200);

    state.replaceImage(bytes, QStringLiteral("shot.png"));
    EXPECT_TRUE(state.viewTransform.isIdentity());
    // A wheel turn that lands before the new image has been drawn.
    view.zoomView({500, 300}, -100);
    QImage frame(view.size(), QImage::Format_ARGB32);
    view.render(&frame);
    spin();
    EXPECT_TRUE(state.viewTransform.isIdentity()) << "reset again once the frame was drawn";

    // Only once: the user's zoom after that stays.
    view.zoomView({500, 300}, -100);
    view.render(&frame);
    spin();
    EXPECT_FALSE(state.viewTransform.isIdentity());
}

}  // namespace
