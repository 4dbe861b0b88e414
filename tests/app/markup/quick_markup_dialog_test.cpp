#include "app/markup/quick_markup_dialog.h"

#include "app/markup/markup_workspace_view.h"
#include "app/markup/one_click_popup_menu_button.h"
#include "app/ui/vexa_theme.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace vexa::app;
using vexa::test::spin;

namespace {

QString chipText(const QuickMarkupDialog& dialog, MarkupChip chip) {
    auto* label = dialog.chip(chip)->findChild<QLabel*>(QStringLiteral("vmarkup-chip-text"));
    return label ? label->text().trimmed() : QString();
}

QPushButton* button(const QuickMarkupDialog& dialog, const QString& name) {
    return dialog.findChild<QPushButton*>(name);
}

// Records the keys that reach it, as the route around the editor would see them.
class KeyWatcher : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

TEST(QuickMarkupDialog, OnlyTheCloseLabelFollowsTheLanguage) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("English"), QStringLiteral("Close")},
        {QStringLiteral("繁體中文"), QStringLiteral("關閉")},
        {QStringLiteral("简体中文"), QStringLiteral("关闭")},
        {QStringLiteral("Español"), QStringLiteral("Cerrar")},
        {QStringLiteral("हिन्दी"), QStringLiteral("बंद करें")},
        {QStringLiteral("العربية"), QStringLiteral("إغلاق")},
        {QStringLiteral("اردو"), QStringLiteral("بند کریں")},
        {QStringLiteral("Deutsch"), QStringLiteral("Close")},
    };
    for (const auto& [language, label] : cases) {
        QuickMarkupDialog dialog({language});
        EXPECT_EQ(dialog.closeButton()->text(), label) << language.toStdString();
        EXPECT_EQ(button(dialog, QStringLiteral("vmarkup-open-images"))->text(),
                  QStringLiteral("Open Image"));
    }
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.setArgs({QStringLiteral("Español")});
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Cerrar"));
}

TEST(QuickMarkupDialog, ANewEditorShowsItsDefaultsAndTheBannerFollowsTrim) {
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.resize(1280, 720);
    dialog.show();
    EXPECT_EQ(chipText(dialog, MarkupChip::thickness), QStringLiteral("Thickness 2"));
    EXPECT_EQ(chipText(dialog, MarkupChip::size), QStringLiteral("Size 18"));
    EXPECT_EQ(chipText(dialog, MarkupChip::marker), QStringLiteral("① Marker"));
    EXPECT_EQ(button(dialog, QStringLiteral("vmarkup-divider-thickness"))->text(),
              QStringLiteral("Divider: 0"));
    EXPECT_EQ(button(dialog, QStringLiteral("vmarkup-fit-fill"))->text(), QStringLiteral("Fit"));
    EXPECT_EQ(button(dialog, QStringLiteral("vmarkup-arrange-images"))->size(), QSize(166, 44));
    EXPECT_EQ(button(dialog, QStringLiteral("vmarkup-fit-fill"))->size(), QSize(88, 44));
    EXPECT_EQ(button(dialog, QStringLiteral("vmarkup-save-png"))->size(), QSize(144, 44));
    EXPECT_TRUE(dialog.chip(MarkupChip::lineArrow)->property("selected").toBool());
    EXPECT_FALSE(dialog.trimBanner()->isVisible());

    QuickMarkupDialogState& s = dialog.state();
    s.update([&s] {
        s.trimMode = true;
        s.trimShared = true;
    });
    EXPECT_TRUE(dialog.trimBanner()->isVisible());
    EXPECT_TRUE(dialog.trimBanner()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) != nullptr);
    bool sharedText = false;
    for (QLabel* label : dialog.trimBanner()->findChildren<QLabel*>())
        sharedText |=
            label->text().startsWith(QStringLiteral("Trim Shared — adjustments apply to all grid images."));
    EXPECT_TRUE(sharedText);

    s.chipSelected(MarkupChip::penBrush, QStringLiteral("pen2"));
    EXPECT_EQ(s.currentTool, QuickMarkupTool::arrow) << "no tool change in trim mode";
    s.update([&s] { s.trimMode = false; });
    s.chipSelected(MarkupChip::penBrush, QStringLiteral("pen2"));
    EXPECT_EQ(chipText(dialog, MarkupChip::thickness), QStringLiteral("Thickness 3"));
    EXPECT_TRUE(dialog.chip(MarkupChip::penBrush)->property("selected").toBool());
    EXPECT_FALSE(dialog.chip(MarkupChip::lineArrow)->property("selected").toBool());
}

TEST(QuickMarkupDialog, WhileBusyTheHeaderAndTheWorkspaceRefuseInput) {
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.show();
    QuickMarkupDialogState& s = dialog.state();
    s.update([&s] { s.busy = true; });
    for (const char* name :
         {"vmarkup-arrange-images", "vmarkup-open-images", "vmarkup-snip-image", "vmarkup-divider-thickness",
          "vmarkup-fit-fill", "vmarkup-save-png", "vmarkup-close"})
        EXPECT_FALSE(button(dialog, QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(dialog.workspace()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(dialog.chip(MarkupChip::trim)->isEnabled());
    EXPECT_FALSE(dialog.chip(MarkupChip::crop)->isEnabled());
    // The other chips still change tool settings.
    EXPECT_TRUE(dialog.chip(MarkupChip::thickness)->isEnabled());
    dialog.chip(MarkupChip::thickness)->choose(5.0);
    EXPECT_EQ(chipText(dialog, MarkupChip::thickness), QStringLiteral("Thickness 5"));

    s.update([&s] { s.busy = false; });
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
    EXPECT_FALSE(dialog.workspace()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(QuickMarkupDialog, EscapeTakesBackAStepAndNeverReachesTheHost) {
    KeyWatcher host;
    auto* layout = new QVBoxLayout(&host);
    auto* dialog = new QuickMarkupDialog({QStringLiteral("English")}, &host);
    layout->addWidget(dialog);
    host.show();
    QuickMarkupDialogState& s = dialog->state();
    s.recordEdit();
    s.markupItems.append(MarkupItem::number(0xFFFF334D, MarkerStyle::number, {50, 50}, 1, 24, 2, 1));

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(s.markupItems.isEmpty());
    QTest::keyClick(dialog, Qt::Key_Escape);  // nothing left: no change, still open
    EXPECT_TRUE(host.keys.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST(QuickMarkupDialog, GridButtonsWithoutCellsShowTheImageNotice) {
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.resize(1280, 720);
    dialog.show();
    QTest::mouseClick(button(dialog, QStringLiteral("vmarkup-divider-thickness")), Qt::LeftButton);
    EXPECT_TRUE(dialog.noticeLabel()->isVisible());
    EXPECT_EQ(dialog.noticeLabel()->text(),
              QStringLiteral("VMarkup image operation failed: Choose Arrange Images first."));
}

TEST(QuickMarkupDialog, CloseLeavesAtOnceWhenThereIsNothingToLoseAndAsksOtherwise) {
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.show();
    QSignalSpy closing(&dialog, &QuickMarkupDialog::closeRequested);
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    spin();
    EXPECT_EQ(closing.size(), 1);

    QuickMarkupDialog edited({QStringLiteral("English")});
    edited.show();
    QSignalSpy editedClosing(&edited, &QuickMarkupDialog::closeRequested);
    edited.state().recordEdit();
    QTest::mouseClick(edited.closeButton(), Qt::LeftButton);
    spin();
    auto* prompt = edited.findChild<QDialog*>(QStringLiteral("vmarkup-close-prompt"));
    ASSERT_NE(prompt, nullptr);
    QPushButton* dontSave = nullptr;
    for (QPushButton* b : prompt->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Don't Save"))
            dontSave = b;
    ASSERT_NE(dontSave, nullptr);
    dontSave->click();
    spin();
    EXPECT_EQ(editedClosing.size(), 1);
}

}  // namespace

namespace {

TEST(QuickMarkupDialog, ChipLabelsStayDarkOnTheirLightFacesInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        QuickMarkupDialog dialog({QStringLiteral("English")});
        applyVexaTheme(&dialog, vexaThemeFor(appearance));
        dialog.resize(1280, 720);
        dialog.show();
        spin();
        const QImage face = dialog.chip(MarkupChip::thickness)->face()->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                darkest = std::min(darkest, qGray(face.pixel(x, y)));
        EXPECT_LT(darkest, 100) << appearance.toStdString() << ": the label shows dark ink";
        EXPECT_GT(qGray(face.pixel(face.width() - 4, face.height() / 2)), 200) << appearance.toStdString() << ": on a light face";
    }
}

TEST(QuickMarkupDialog, ClearEntireImageAsksFirst) {
    for (const bool confirm : {false, true}) {
        QuickMarkupDialog dialog({QStringLiteral("English")});
        dialog.show();
        QuickMarkupDialogState& s = dialog.state();
        s.markupItems.append(MarkupItem::number(0xFF000000, MarkerStyle::number, {5, 5}, 1, 18, 2, 1));
        s.chooseClearErase(QStringLiteral("clear"));
        spin();
        auto* prompt = dialog.findChild<QDialog*>(QStringLiteral("vmarkup-clear-prompt"));
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Clear Entire Image?"));
        if (confirm)
            prompt->findChild<QPushButton*>(QStringLiteral("vmarkup-clear-confirm"))->click();
        else
            prompt->reject();
        spin();
        EXPECT_EQ(s.markupItems.isEmpty(), confirm);
    }
}

TEST(QuickMarkupDialog, TheTextDoneButtonFollowsTheUsersZoomAndPan) {
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.resize(1280, 720);
    dialog.show();
    spin();
    QuickMarkupDialogState& s = dialog.state();
    s.update([&s] {
        s.markupItems.append(MarkupItem::textItem({700, 500}, 0xFF000000, QStringLiteral("Look here"), 40, 400,
                                                  MarkupFontStyle::normal, std::nullopt));
        s.currentTool = QuickMarkupTool::select;
        s.beginMarkupAdjustment(0);
    });
    auto* done = button(dialog, QStringLiteral("vmarkup-text-done"));
    ASSERT_TRUE(done && done->isVisible());
    MarkupWorkspaceView* workspace = dialog.workspace();
    const auto shownText = [&s] {
        WorkspaceFit fit;
        fit.zoom = s.zoom;
        fit.origin = s.canvasOrigin;
        return s.viewTransform.mapRect(fit.displayRect(QuickMarkupDialogState::markupBounds(s.markupItems[0])));
    };
    const auto expectOverTheText = [&](const char* when) {
        const QRectF text = shownText();
        EXPECT_NEAR(done->x(), text.left(), 1.5) << when;
        EXPECT_LT(done->geometry().bottom(), text.top()) << when << ": above the text, not over it";
    };
    expectOverTheText("at the fitted view");

    // One wheel notch towards the user zooms in about the pointer.
    const QPointF pointer(300, 200);
    QWheelEvent wheel(pointer, workspace->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(workspace, &wheel);
    ASSERT_FALSE(s.viewTransform.isIdentity());
    expectOverTheText("after a wheel notch");
    EXPECT_NEAR(done->width(), 64 * s.viewTransform.m11(), 1.5) << "scaled with the content";

    // A pan with the middle button.
    QTest::mousePress(workspace, Qt::MiddleButton, {}, QPoint(400, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(460, 340), workspace->mapToGlobal(QPointF(460, 340)),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(workspace, &move);
    QTest::mouseRelease(workspace, Qt::MiddleButton, {}, QPoint(460, 340));
    expectOverTheText("after a pan");
}

// The questions are windows of their own over the editor: they take its appearance.
TEST(QuickMarkupDialog, ItsQuestionsAreReadableInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        for (const char* prompt : {"vmarkup-close-prompt", "vmarkup-clear-prompt"}) {
            QuickMarkupDialog dialog({QStringLiteral("English")});
            applyVexaTheme(&dialog, vexaThemeFor(appearance));
            dialog.resize(1280, 720);
            dialog.show();
            dialog.state().markupItems.append(
                MarkupItem::number(0xFF000000, MarkerStyle::number, {5, 5}, 1, 18, 2, 1));
            if (QByteArray(prompt) == "vmarkup-close-prompt")
                QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
            else
                dialog.state().chooseClearErase(QStringLiteral("clear"));
            spin();
            auto* question = dialog.findChild<QDialog*>(QString::fromLatin1(prompt));
            ASSERT_NE(question, nullptr) << prompt;
            question->resize(520, question->sizeHint().height());
            spin();
            QList<QWidget*> texts;
            for (QLabel* label : question->findChildren<QLabel*>())
                texts << label;
            for (QPushButton* b : question->findChildren<QPushButton*>())
                texts << b;
            ASSERT_GE(texts.size(), 4) << prompt;
            for (QWidget* text : texts) {
                const auto measured = vexa::test::textContrast(text);
                EXPECT_GE(measured.ratio, vexa::test::kReadableText)
                    << appearance.toStdString() << " " << prompt << " \""
                    << text->property("text").toString().toStdString() << "\" " << measured;
            }
            question->reject();
            spin();
        }
    }
}

}  // namespace
