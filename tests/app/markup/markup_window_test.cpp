// The markup editor as the only page of its window: closing the window asks as Close does, and
// the header stays readable in every appearance.

#include "app/markup/quick_markup_dialog.h"

#include "app/ui/vexa_theme.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace vexa::app;
using vexa::test::spin;

namespace {

// A ToolBox app window holding the editor. The editor's leave request closes the window, as
// the home shell does through the window channel.
struct ToolBoxWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QuickMarkupDialog* editor = nullptr;

    ToolBoxWindow() {
        auto* layout = new QVBoxLayout(window.get());
        editor = new QuickMarkupDialog({QStringLiteral("English")}, window.get());
        layout->addWidget(editor);
        editor->guardWindowClose();
        QObject::connect(editor, &QuickMarkupDialog::closeRequested, window.get(),
                         [this] { window->close(); });
        window->resize(1280, 720);
        window->show();
        spin();
    }

    void addWork() {
        QuickMarkupDialogState& s = editor->state();
        s.recordEdit();
        s.markupItems.append(MarkupItem::number(0xFFFF334D, MarkerStyle::number, {50, 50}, 1, 24, 2, 1));
    }
    // The frame's close button: a close request from the window system.
    bool closeFromFrame() {
        const bool closed = window->windowHandle()->close();
        spin();
        return closed;
    }
    QList<QDialog*> questions() const {
        QList<QDialog*> shown;
        for (QDialog* d : editor->findChildren<QDialog*>(QStringLiteral("vmarkup-close-prompt")))
            if (d->isVisible())
                shown.append(d);
        return shown;
    }
    void answer(const QString& label) {
        ASSERT_EQ(questions().size(), 1);
        for (QPushButton* b : questions().first()->findChildren<QPushButton*>())
            if (b->text() == label) {
                b->click();
                spin();
                return;
            }
        FAIL() << "no " << label.toStdString();
    }
};

TEST(MarkupWindow, TheFramesCloseAsksBeforeUnsavedWorkIsLost) {
    ToolBoxWindow clean;
    EXPECT_TRUE(clean.closeFromFrame()) << "nothing to lose: closes at once";
    EXPECT_TRUE(clean.questions().isEmpty());
    EXPECT_FALSE(clean.window->isVisible());

    ToolBoxWindow w;
    w.addWork();
    EXPECT_FALSE(w.closeFromFrame());
    EXPECT_TRUE(w.window->isVisible());
    ASSERT_EQ(w.questions().size(), 1);
    EXPECT_FALSE(w.closeFromFrame()) << "a second close waits for the same answer";
    EXPECT_EQ(w.questions().size(), 1);

    w.answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(w.editor->state().markupItems.size(), 1);

    EXPECT_FALSE(w.closeFromFrame());
    w.answer(QStringLiteral("Don't Save"));
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_TRUE(w.questions().isEmpty());
}

TEST(MarkupWindow, EscapeNeverClosesTheWindowAroundTheQuestion) {
    ToolBoxWindow w;
    w.addWork();
    w.addWork();
    EXPECT_FALSE(w.closeFromFrame());
    ASSERT_EQ(w.questions().size(), 1);
    QTest::keyClick(w.questions().first(), Qt::Key_Escape);
    spin();
    EXPECT_TRUE(w.questions().isEmpty()) << "Escape answers Cancel";
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(w.editor->state().markupItems.size(), 2);

    // Escape in the editor takes back a step; the window stays.
    QTest::keyClick(w.editor, Qt::Key_Escape);
    spin();
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(w.editor->state().markupItems.size(), 1);
    EXPECT_FALSE(w.closeFromFrame()) << "work left: still asks";
    w.answer(QStringLiteral("Cancel"));
    EXPECT_TRUE(w.window->isVisible());
}

// How far the icon's ink stands out from `ground` when drawn on it, in grey levels.
int contrastOn(const QPixmap& icon, QColor ground) {
    QImage image(icon.size(), QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, icon);
    painter.end();
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(ground.rgb())));
    return most;
}

TEST(MarkupWindow, HeaderIconsStandOutInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        const VexaTheme theme = vexaThemeFor(appearance);
        QWidget host;
        applyVexaTheme(&host, theme);
        auto* layout = new QVBoxLayout(&host);
        auto* editor = new QuickMarkupDialog({QStringLiteral("English")}, &host);
        layout->addWidget(editor);
        host.resize(1280, 720);
        host.show();
        spin();
        for (const char* name : {"vmarkup-open-images", "vmarkup-close"}) {
            auto* button = editor->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // The button's ground as shown: its own fill over the page's.
            const QImage shot = host.grab().toImage();
            const QColor ground = shot.pixelColor(button->mapTo(&host, QPoint(6, button->height() / 2)));
            EXPECT_GT(contrastOn(button->icon().pixmap(18), ground), 120)
                << appearance.toStdString() << " " << name;
        }
        auto* title = editor->findChild<QLabel*>(QStringLiteral("vmarkup-title-icon"));
        ASSERT_NE(title, nullptr);
        EXPECT_GT(contrastOn(title->pixmap(), theme.background), 120) << appearance.toStdString();
    }
}

}  // namespace
