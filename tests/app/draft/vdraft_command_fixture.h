#pragma once

// A shown draft editor with its real operations, scripted toolbar menus, an injected clipboard
// and hand-ticked timers; the text field is driven with key events.

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_hooks.h"
#include "app/draft/vdraft_paste.h"
#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vexa::app {

// Runs read in failures as offsets and attributes.
inline void PrintTo(const VviewFormatRun& run, std::ostream* os) {
    *os << "[" << run.start << "," << run.end << ")";
    const VviewTextFormat& f = run.format;
    if (f.fontWeight)
        *os << " w" << int(*f.fontWeight);
    if (f.fontStyle)
        *os << (*f.fontStyle == VviewFontStyle::Italic ? " italic" : " normal");
    if (f.textColor)
        *os << " #" << std::hex << *f.textColor << std::dec;
    if (f.backgroundColor)
        *os << " bg#" << std::hex << *f.backgroundColor << std::dec;
    if (f.blockBackgroundColor)
        *os << " block#" << std::hex << *f.blockBackgroundColor << std::dec;
    if (f.fontSize)
        *os << " " << *f.fontSize << "px";
    if (f.fontFamily)
        *os << " " << f.fontFamily->toStdString();
}

}  // namespace vexa::app

namespace vexa::test {

class VDraftCommandTest : public ::testing::Test {
public:
    static inline const app::VviewTextFormat kBold{.fontWeight = QFont::Bold};
    static inline const app::VviewTextFormat kItalic{.fontStyle = app::VviewFontStyle::Italic};
    static inline const app::VviewTextFormat kRed{.textColor = 0xFFFF3030};

    VDraftCommandTest() { app::AppPreferences::resetForTesting(); }
    ~VDraftCommandTest() override {
        dialog.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::AppPreferences::resetForTesting();
    }

    app::ReadingViewDialogEnvironment environment() {
        app::ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        env.hooks = app::standardReadingViewHooks();
        // Each test opens fresh editors: no draft of an earlier one comes back.
        env.hooks.restoreVDraftRecovery = {};
        env.hooks.saveVDraftRecovery = {};
        env.hooks.scheduleVDraftRecoverySave = {};
        // Table mode here records what the table page would be sent (mountTableEditor); the page
        // itself runs in its own suite, on the web engine.
        env.hooks.tableEditor = {};
        app::VDraftPasteEnvironment clipboard;
        clipboard.read = [this]() -> QCoro::Task<app::VDraftClipboardContent> {
            ++reads;
            if (clipboardBusy)
                throw app::StateError(app::VDraftClipboard::kBusyMessage);
            co_return clipboardContent;
        };
        clipboard.writeText = [this](const QString& text) { copied.append(text); };
        app::addPasteHooks(env.hooks, clipboard);
        env.menuRunner = [this](QWidget*, const QList<app::VDraftMenuEntry>& entries, app::VDraftMenuPosition,
                                double) -> std::optional<QString> {
            menus.append(entries);
            if (menuAnswers.empty())
                return std::nullopt;
            const std::optional<QString> answer = menuAnswers.front();
            menuAnswers.pop_front();
            return answer;
        };
        return env;
    }

    app::ReadingViewDialog& open(const QString& text = {}) {
        dialog.reset();
        dialog = std::make_unique<app::ReadingViewDialog>(
            app::ReadingViewDialogArgs{text, QStringLiteral("English"), false, std::nullopt}, nullptr, environment());
        dialog->resize(900, 700);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        field()->setFocus();
        QCoreApplication::processEvents();
        return *dialog;
    }

    app::ReadingViewDialogState& state() { return dialog->state(); }
    app::VviewRichTextController& controller() { return dialog->state().controller(); }
    app::VDraftTextField* field() { return dialog->textField(); }

    // Chooses `answers` in the menus that the toolbar control opens next.
    void choose(const char* control, std::initializer_list<std::optional<QString>> answers) {
        menuAnswers.assign(answers.begin(), answers.end());
        QWidget* button = dialog->toolbarControl(k(control));
        ASSERT_NE(button, nullptr) << control;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(menuAnswers.empty()) << control << ": a menu did not open";
    }

    // Moves the caret with keys: to the start of the text, right to `start`, then with Shift
    // to `end`.
    void select(int start, int end) {
        QTest::keyClick(field(), Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < start; ++i)
            QTest::keyClick(field(), Qt::Key_Right);
        for (int i = start; i < end; ++i)
            QTest::keyClick(field(), Qt::Key_Right, Qt::ShiftModifier);
        ASSERT_EQ(controller().selection(), (app::VviewTextSelection{start, end}));
    }
    void caret(int offset) { select(offset, offset); }
    void type(const QString& text) { QTest::keyClicks(field(), text); }

    // Formats [start, end) directly on the controller (set-up, not under test).
    void format(int start, int end, const app::VviewTextFormat& f) {
        const app::VviewTextSelection before = controller().selection();
        controller().setSelection({start, end});
        controller().applyToSelection([&f](const app::VviewTextFormat& old) { return old.copyWith(f); });
        controller().setSelection(before);
    }

    // The weight the text field paints at `offset`.
    int paintedWeight(int offset) {
        const QTextBlock block = field()->document()->findBlock(offset);
        const int inBlock = offset - block.position();
        int weight = field()->document()->defaultFont().weight();
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start <= inBlock && inBlock < range.start + range.length && range.format.hasProperty(QTextFormat::FontWeight))
                weight = range.format.fontWeight();
        return weight;
    }

    // Table mode with a table editor that records the commands it is sent.
    QList<std::pair<QString, QVariantList>> commands;
    void mountTableEditor() {
        state().setTableEditorCommand([this](const QString& name, const QVariantList& arguments) -> QCoro::Task<> {
            commands.append({name, arguments});
            co_return;
        });
        state().setTableHtml(k("<table><tr><td>a</td></tr></table>"), k("<p>a</p>"));
    }

    TestHome home;
    ManualTimers timers;
    std::deque<std::optional<QString>> menuAnswers;
    QList<QList<app::VDraftMenuEntry>> menus;
    app::VDraftClipboardContent clipboardContent;
    bool clipboardBusy = false;
    int reads = 0;
    QStringList copied;
    std::unique_ptr<app::ReadingViewDialog> dialog;
};

}  // namespace vexa::test
