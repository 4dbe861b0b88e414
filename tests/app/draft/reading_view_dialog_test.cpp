#include "app/draft/reading_view_dialog.h"

#include "app/draft/vdraft_text_field.h"
#include "app/kit/app_preferences.h"
#include "app/kit/ui_font_settings.h"
#include "app/ui/reading_view_route.h"
#include "app/ui/vexa_theme.h"
#include "tests/support/contrast.h"
#include "tests/support/file_work.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace vexa::app;
using vexa::test::k;

namespace {

struct Command {
    QString name;
    QVariantList arguments;
};

// A draft editor with hand-ticked timers and hooks that record what they were asked.
class ReadingViewDialogTest : public ::testing::Test {
protected:
    ReadingViewDialogTest() { AppPreferences::resetForTesting(); }
    ~ReadingViewDialogTest() override {
        dialog.reset();
        AppPreferences::resetForTesting();
    }

    ReadingViewDialogEnvironment environment() {
        ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        auto record = [this](const char* name) {
            return [this, name](ReadingViewDialogState&) { calls << k(name); };
        };
        env.hooks.trackVviewHistory = [this](ReadingViewDialogState& state) {
            calls << (state.applyingHistory() ? k("track(applying)") : k("track"));
        };
        env.hooks.scheduleVDraftRecoverySave = record("scheduleSave");
        env.hooks.restoreVDraftRecovery = record("restore");
        env.hooks.saveVDraftRecovery = record("save");
        env.hooks.startWritingAssist = record("startAssist");
        env.hooks.stopWritingAssist = record("stopAssist");
        env.hooks.paste = [this](ReadingViewDialogState&, bool plain) {
            calls << (plain ? k("paste(plain)") : k("paste"));
        };
        env.menuRunner = [this](QWidget*, const QList<VDraftMenuEntry>& entries, VDraftMenuPosition position,
                                double) -> std::optional<QString> {
            menus.append({entries, position});
            return menuAnswer;
        };
        return env;
    }

    ReadingViewDialog& open(const QString& text = {}, bool writingAssist = false,
                            const QString& language = k("English")) {
        dialog = std::make_unique<ReadingViewDialog>(ReadingViewDialogArgs{text, language, writingAssist, {}},
                                                     nullptr, environment());
        settleScale(*dialog);
        return *dialog;
    }
    // The toolbar's scale is read as file work; the window follows once it is back.
    static void settleScale(ReadingViewDialog& d) {
        ASSERT_TRUE(vexa::test::settleUntil([&] { return !d.state().uiSettingsBusy(); }));
    }

    // The table editor of table mode, recording its commands.
    void mountTableEditor(ReadingViewDialogState& state) {
        state.setTableEditorCommand(
            [this](const QString& name, const QVariantList& arguments) -> QCoro::Task<> {
                commands.append({name, arguments});
                co_return;
            });
        state.setTableHtml(k("<table><tr><td>a</td></tr></table>"), k("<p>a</p>"));
    }

    QToolButton* button(const char* name) const {
        return qobject_cast<QToolButton*>(dialog->toolbarControl(k(name)));
    }

    vexa::test::TestHome home;
    vexa::test::ManualTimers timers;
    QStringList calls;
    QList<std::pair<QList<VDraftMenuEntry>, VDraftMenuPosition>> menus;
    std::optional<QString> menuAnswer;
    QList<Command> commands;
    std::unique_ptr<ReadingViewDialog> dialog;
};

TEST_F(ReadingViewDialogTest, OpensWithItsTextExceptThePlaceholderSentence) {
    const struct {
        QString given;
        QString shown;
    } cases[] = {
        {k("Nothing to display yet."), QString()},
        {k("Nothing to display yet. "), k("Nothing to display yet. ")},
        {k("Draft\nline two"), k("Draft\nline two")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        ReadingViewDialog& d = open(c.given);
        EXPECT_EQ(d.state().controller().text(), c.shown) << c.given.toStdString();
        EXPECT_EQ(d.textField()->toPlainText(), c.shown) << c.given.toStdString();
        EXPECT_EQ(d.textField()->placeholderText(), k("Paste text here from any application or website…"));
        EXPECT_EQ(d.state().lastHistoryValue(), d.state().controller().value());
    }
}

TEST_F(ReadingViewDialogTest, FreshWindowHasNothingToUndoAndStartsWithDefaults) {
    ReadingViewDialog& d = open(k("Text"));
    const ReadingViewDialogState& s = d.state();
    EXPECT_FALSE(button("vdraft-undo")->isEnabled());
    EXPECT_FALSE(button("vdraft-redo")->isEnabled());
    EXPECT_TRUE(button("vdraft-clear-all")->isEnabled());
    EXPECT_TRUE(button("vdraft-table")->isHidden()) << "the Table button exists only in table mode";
    EXPECT_EQ(s.defaultFontFamily(), k("Segoe UI"));
    EXPECT_EQ(s.defaultFontSize(), 20);
    EXPECT_EQ(s.fontSizeText(), k("20"));
    EXPECT_EQ(s.canvasColor(), 0xFFD0D4D8u);
    EXPECT_EQ(s.backgroundMode(), k("block"));
    EXPECT_EQ(button("vdraft-bg")->toolTip(), k("Block BG"));
    EXPECT_EQ(button("vdraft-style")->text(), k("Regular ▾"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.toolbarControl(k("vdraft-size-input")))->text(), k("20"));
    // Start-up asked for the draft's recovery; the writing assistance stayed off.
    EXPECT_EQ(calls, QStringList{k("restore")});

    // A step on the history enables Undo at the next change.
    d.state().undoStack().append(VviewHistoryStep{});
    d.textField()->insertPlainText(k("!"));
    EXPECT_TRUE(button("vdraft-undo")->isEnabled());
}

TEST_F(ReadingViewDialogTest, ToolbarScaleComesFromTheFileElseTheClampedPreference) {
    const struct {
        std::optional<double> file;
        std::optional<double> preference;
        double expected;
    } cases[] = {
        {std::nullopt, 2.0, 1.2}, {std::nullopt, 0.5, 0.85}, {std::nullopt, std::nullopt, 1.0},
        {std::nullopt, 1.1, 1.1}, {0.9, 1.15, 0.9},
    };
    for (const auto& c : cases) {
        QFile::remove(UiFontSettings::filePath());
        if (c.file)
            UiFontSettings::write(*c.file);
        AppPreferences::reload();
        if (c.preference)
            AppPreferences::instance().setDouble(k("fontScale"), *c.preference);
        else
            AppPreferences::instance().remove(k("fontScale"));
        ReadingViewDialog& d = open();
        ASSERT_TRUE(d.state().toolbarFontScale().has_value());
        EXPECT_DOUBLE_EQ(*d.state().toolbarFontScale(), c.expected);
        EXPECT_EQ(button("vdraft-paste")->height(), qRound(32 * c.expected));
        EXPECT_GE(d.toolbarControl(k("vdraft-size"))->width(), qRound(70 * c.expected));
    }
}

TEST_F(ReadingViewDialogTest, TheSizeBoxShowsItsWordAndNumberWholeUnderTheAppTheme) {
    for (const double scale : {1.0, 1.2}) {
        AppPreferences::instance().setDouble(k("fontScale"), scale);
        // As in a window: the theme's style sheet (which pads input fields) sits above the editor.
        QWidget host;
        applyVexaTheme(&host, vexaThemeFor(k("Black")));
        auto* layout = new QVBoxLayout(&host);
        auto* d = new ReadingViewDialog(ReadingViewDialogArgs{k("Text"), k("English"), false, {}}, &host,
                                        environment());
        layout->addWidget(d);
        host.resize(1200, 700);
        host.show();
        settleScale(*d);
        vexa::test::spin();
        auto* word = d->toolbarControl(k("vdraft-size"))->findChild<QLabel*>();
        auto* number = qobject_cast<QLineEdit*>(d->toolbarControl(k("vdraft-size-input")));
        ASSERT_NE(word, nullptr);
        ASSERT_EQ(number->text(), k("20"));
        EXPECT_GE(word->width(), word->fontMetrics().horizontalAdvance(k("Size")))
            << scale << ": not \"Siz\"";
        const QRect room = number->contentsRect().marginsRemoved(number->textMargins());
        EXPECT_GE(room.width(), number->fontMetrics().horizontalAdvance(k("20.5"))) << scale;
        EXPECT_GE(room.height(), number->fontMetrics().height()) << scale << ": the number is not cut off";
    }
}

TEST_F(ReadingViewDialogTest, ScaleChangedElsewhereReachesTheToolbarOnTheNextTickButNotTheText) {
    ReadingViewDialog& d = open(k("Body"));
    ASSERT_EQ(timers.made.size(), 1u);
    EXPECT_EQ(timers.last().interval, std::chrono::milliseconds(1000));
    const double fieldSize = d.textField()->baseStyle().fontSize;
    EXPECT_EQ(button("vdraft-undo")->height(), 32);

    UiFontSettings::write(1.2);
    timers.elapse();
    settleScale(d);
    EXPECT_DOUBLE_EQ(*d.state().toolbarFontScale(), 1.2);
    EXPECT_EQ(button("vdraft-undo")->height(), qRound(32 * 1.2));
    EXPECT_EQ(d.textField()->baseStyle().fontSize, fieldSize);

    dialog.reset();
    EXPECT_FALSE(timers.last().active) << "the settings timer ends with the window";
}

TEST_F(ReadingViewDialogTest, TableModeFollowsTheTableEditor) {
    ReadingViewDialog& d = open(k("plain"));
    ReadingViewDialogState& s = d.state();
    s.undoStack().append(VviewHistoryStep{});  // local history that table mode must ignore
    mountTableEditor(s);
    EXPECT_FALSE(button("vdraft-table")->isHidden());
    EXPECT_FALSE(button("vdraft-undo")->isEnabled());

    calls.clear();
    s.richChanged(k("<table>b</table>"), k("b"), true, false);
    EXPECT_EQ(s.controller().text(), k("b"));
    EXPECT_EQ(s.controller().selection(), VviewTextSelection::collapsed(1));
    EXPECT_EQ(s.tableHtml(), k("<table>b</table>"));
    EXPECT_EQ(s.tableBaselineHtml(), k("<p>a</p>"));
    EXPECT_TRUE(button("vdraft-undo")->isEnabled());
    EXPECT_FALSE(button("vdraft-redo")->isEnabled());
    // The table's text is no history step of ours, and the draft is saved afterwards.
    EXPECT_EQ(calls, (QStringList{k("track(applying)"), k("scheduleSave"), k("scheduleSave")}));

    // Clear All and the table menu go to the table editor.
    button("vdraft-clear-all")->click();
    menuAnswer = k("deleteRow");
    button("vdraft-table")->click();
    menuAnswer.reset();
    button("vdraft-table")->click();  // dismissed: nothing sent
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].name, k("clear"));
    EXPECT_TRUE(commands[0].arguments.isEmpty());
    EXPECT_EQ(commands[1].name, k("table"));
    EXPECT_EQ(commands[1].arguments, QVariantList{k("deleteRow")});
    ASSERT_EQ(menus.size(), 2);
    QStringList values;
    for (const VDraftMenuEntry& entry : menus[0].first)
        values << entry.value;
    EXPECT_EQ(values, (QStringList{k("new"), k("row"), k("column"), k("deleteRow"), k("deleteColumn"),
                                   k("deleteTable")}));
    EXPECT_EQ(d.state().controller().text(), k("b")) << "the local text is left to the table editor";

    // Gone: later reports are ignored.
    s.dispose();
    s.richChanged(k("<table>c</table>"), k("c"), false, false);
    EXPECT_EQ(s.controller().text(), k("b"));
}

TEST_F(ReadingViewDialogTest, TableCommandsWithoutATableEditorDoNothing) {
    ReadingViewDialog& d = open(k("x"));
    bool finished = false;
    auto run = [](ReadingViewDialogState& s, bool& done) -> QCoro::Task<> {
        co_await s.richCommand(k("clear"));
        done = true;
    };
    run(d.state(), finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(d.state().controller().text(), k("x"));
}

TEST_F(ReadingViewDialogTest, ClearAllInPlainModeIsOneOrdinaryEdit) {
    ReadingViewDialog& d = open(k("Some text"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    calls.clear();
    button("vdraft-clear-all")->click();
    EXPECT_EQ(d.state().controller().text(), QString());
    EXPECT_EQ(d.textField()->toPlainText(), QString());
    EXPECT_EQ(calls, (QStringList{k("track"), k("scheduleSave")}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.textField()->hasFocus());
}

TEST_F(ReadingViewDialogTest, FieldAndControllerFollowEachOtherAndRunsShowInTheField) {
    ReadingViewDialog& d = open(k("alpha beta"));
    VviewRichTextController& c = d.state().controller();
    VDraftTextField* field = d.textField();

    // Typing in the field reaches the controller with its caret.
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(5);
    field->setTextCursor(cursor);
    QTest::keyClicks(field, k("X"));
    EXPECT_EQ(c.text(), k("alphaX beta"));
    EXPECT_EQ(c.selection(), VviewTextSelection::collapsed(6));

    // A value set on the controller shows in the field, no-break spaces kept.
    c.setValue({k("one\u00A0two\nthree"), {0, 3}, {-1, -1}});
    EXPECT_EQ(field->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
              k("one\u00A0two\nthree"));
    EXPECT_EQ(field->textCursor().selectionStart(), 0);
    EXPECT_EQ(field->textCursor().selectionEnd(), 3);

    // A bold run is drawn bold, on the second line as well.
    c.setSelection({8, 13});
    ASSERT_TRUE(
        c.applyToSelection([](const VviewTextFormat& f) { return f.copyWith({.fontWeight = QFont::Bold}); }));
    const QTextBlock second = field->document()->findBlockByNumber(1);
    const QList<QTextLayout::FormatRange> formats = second.layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 0);
    EXPECT_EQ(formats[0].length, 5);
    EXPECT_EQ(formats[0].format.fontWeight(), QFont::Bold);

    // Ctrl+V asks for the editor's own paste and inserts nothing by itself.
    QApplication::clipboard()->setText(k("clipboard"));
    calls.clear();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{k("paste")});
    EXPECT_EQ(c.text(), k("one\u00A0two\nthree"));

    // The toolbar's two pastes.
    calls.clear();
    button("vdraft-paste")->click();
    button("vdraft-paste-text")->click();
    EXPECT_EQ(calls, (QStringList{k("paste"), k("paste(plain)")}));
}

TEST_F(ReadingViewDialogTest, BlockBackgroundsRefreshOnlyWhileTheyExist) {
    ReadingViewDialog& d = open(k("one two"));
    ReadingViewDialogState& s = d.state();
    int refreshes = 0;
    QObject::connect(&s, &ReadingViewDialogState::changed, [&refreshes] { ++refreshes; });
    s.controller().setValue({k("one two!"), VviewTextSelection::collapsed(8), {-1, -1}});
    EXPECT_EQ(refreshes, 0);
    s.controller().setSelection({0, 3});
    s.controller().applyToSelection([](const VviewTextFormat& f) {
        return f.withoutBackground().copyWith({.blockBackgroundColor = 0xFFFFEE00});
    });
    refreshes = 0;
    s.controller().setSelection(VviewTextSelection::collapsed(2));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ReadingViewDialogTest, MenusOpenAtTheirControlOrNearTheTopLeft) {
    ReadingViewDialog& d = open();
    // Not laid out yet.
    EXPECT_EQ(d.state().vviewMenuPosition(ReadingViewDialogState::fontFamilyAnchor),
              (VDraftMenuPosition{20, 80, 20, 20}));
    EXPECT_EQ(d.state().vviewMenuPosition(k("unknownAnchor")), (VDraftMenuPosition{20, 80, 20, 20}));

    d.resize(1000, 600);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QWidget* font = d.toolbarControl(k("vdraft-font"));
    const QPoint at = font->mapTo(&d, QPoint(0, 0));
    EXPECT_EQ(
        d.state().vviewMenuPosition(ReadingViewDialogState::fontFamilyAnchor),
        (VDraftMenuPosition{at.x(), at.y(), 1000 - at.x() - font->width(), 600 - at.y() - font->height()}));
}

TEST_F(ReadingViewDialogTest, ToolbarWrapsAndScrollsBeyondItsLimit) {
    const struct {
        int height;
        int limit;
    } limits[] = {{100, 84}, {400, 140}, {1000, 210}};
    for (const auto& c : limits)
        EXPECT_EQ(ReadingViewDialog::toolbarMaximumHeight(c.height), c.limit) << c.height;

    ReadingViewDialog& d = open();
    d.resize(1600, 700);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* scroll = d.findChild<QScrollArea*>(k("vdraft-toolbar-scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->height(), 32) << "one line when everything fits";

    d.resize(260, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->height(), 105) << "clamped to 0.35 × the window height";
    QWidget* paste = d.toolbarControl(k("vdraft-paste"));
    QWidget* more = d.toolbarControl(k("vdraft-more"));
    EXPECT_GT(more->y(), paste->y()) << "wrapped onto later lines";
}

TEST_F(ReadingViewDialogTest, CloseLabelIsTheOnlyTranslatedText) {
    const struct {
        const char* language;
        const char* label;
    } cases[] = {
        {"English", "Close"}, {"繁體中文", "關閉"}, {"简体中文", "关闭"}, {"Español", "Cerrar"},
        {"हिन्दी", "बंद करें"},   {"العربية", "إغلاق"}, {"اردو", "بند کریں"},
    };
    for (const auto& c : cases) {
        open({}, false, QString::fromUtf8(c.language));
        EXPECT_EQ(button("vdraft-close")->text(), QString::fromUtf8(c.label)) << c.language;
        EXPECT_EQ(button("vdraft-paste-text")->text(), k("Paste Text"));
        EXPECT_EQ(button("vdraft-select-all")->text(), k("Select All"));
    }
    dialog->setArgs({QString(), k("Español"), false, {}});
    EXPECT_EQ(button("vdraft-close")->text(), k("Cerrar"));
}

TEST_F(ReadingViewDialogTest, CloseOnARoutePopsItAndElsewhereAsksTheHost) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<ReadingViewDialog> shown;
    bool closed = false;
    auto builder = [&](QWidget* parent) {
        shown = new ReadingViewDialog({k("routed"), k("English"), false, {}}, parent, environment());
        return shown.data();
    };
    auto waitForClose = [](QCoro::Task<> route, bool& done) -> QCoro::Task<> {
        co_await std::move(route);
        done = true;
    };
    waitForClose(showReadingViewRoute(builder, &window, Level3Apps::kDraftApp, nullptr,
                                      Level3Apps::kChatCenterMenu,
                                      [](QWidget*, std::function<void()> done) { done(); }),
                 closed);
    ASSERT_NE(shown, nullptr);
    shown->findChild<QToolButton*>(k("vdraft-close"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown, nullptr);
    EXPECT_TRUE(calls.contains(k("save"))) << "the draft is saved as the window goes";

    ReadingViewDialog& body = open();
    int asked = 0;
    QObject::connect(&body, &ReadingViewDialog::closeRequested, [&asked] { ++asked; });
    button("vdraft-close")->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(ReadingViewDialogTest, WritingAssistanceIsWiredOnlyWhenOnAndTearDownSavesOnce) {
    for (const bool assist : {false, true}) {
        calls.clear();
        open(k("t"), assist);
        dialog.reset();
        const QStringList expected =
            assist ? QStringList{k("restore"), k("startAssist"), k("save"), k("stopAssist")}
                   : QStringList{k("restore"), k("save")};
        EXPECT_EQ(calls, expected) << assist;
    }
}

TEST_F(ReadingViewDialogTest, NoticesShowAtTheBottomWhileShown) {
    ReadingViewDialog& d = open();
    d.resize(800, 500);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.state().showUrlMessage(k("Could not open the page."));
    auto* notice = d.findChild<QLabel*>(k("vdraft-notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), k("Could not open the page."));
    EXPECT_GT(notice->y(), 400);

    notice->hide();
    d.state().dispose();
    d.state().showUrlMessage(k("late"));
    EXPECT_FALSE(notice->isVisible());
}

}  // namespace

// The hint of an empty draft reads on the canvas in every appearance, on the default canvas and
// on a white one.
TEST_F(ReadingViewDialogTest, TheHintReadsOnEveryCanvasInEveryAppearance) {
    for (const QString& appearance : vexaAppearanceNames()) {
        QWidget host;
        applyVexaTheme(&host, vexaThemeFor(appearance));
        auto* layout = new QVBoxLayout(&host);
        auto* d =
            new ReadingViewDialog(ReadingViewDialogArgs{{}, k("English"), false, {}}, &host, environment());
        layout->addWidget(d);
        host.resize(1000, 600);
        host.show();
        vexa::test::spin();
        for (const QRgb canvas : {d->state().canvasColor(), QRgb(0xFFFFFFFF)}) {
            d->state().setCanvasColor(canvas);
            vexa::test::spin();
            auto* field = d->findChild<QTextEdit*>(k("vdraft-text-field"));
            ASSERT_NE(field, nullptr);
            ASSERT_FALSE(field->placeholderText().isEmpty());
            const auto measured = vexa::test::placeholderContrast(field);
            EXPECT_GE(measured.ratio, vexa::test::kReadableText)
                << appearance.toStdString() << " canvas " << QColor(canvas).name().toStdString() << " "
                << measured;
        }
    }
}
