// The table editor with its real page on Qt WebEngine (offscreen): the protocol in both
// directions, hostile pasted HTML, links and windows, edits on both sides, and what a draft
// without tables costs. Every wait spins the event loop up to a deadline.
#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_hooks.h"
#include "app/draft/vdraft_html_export.h"
#include "app/draft/vdraft_paste.h"
#include "app/draft/vdraft_table_editor.h"
#include "app/kit/app_preferences.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <optional>

// Chromium inside the engine frees some of its objects with a size that differs from the one
// they were made with; that is the engine's affair, and it would stop every test here.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace vexa::app {
namespace {

using namespace std::chrono_literals;
using test::k;

// An engine under the sanitizers, on a machine busy with other tests, may take long to start.
constexpr std::chrono::milliseconds kDeadline = 120s;

template <typename Predicate> bool waitFor(Predicate predicate) {
    return QTest::qWaitFor(predicate, int(kDeadline.count()));
}

bool engineLoaded() {
    QFile maps(k("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The process's proportional set size in kB.
qint64 pssKb() {
    QFile rollup(k("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(k("^Pss:\\s+(\\d+) kB"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(rollup.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Helpers the tests run in the page, outside its policy (scripts run by the program are not
// the page's own).
const char kProbe[] = R"JS(
window.__probe = {
  editor: document.getElementById("vdraft-editor"),
  cell(text) {
    return Array.from(this.editor.querySelectorAll("td, th")).find((c) => c.textContent.includes(text));
  },
  select(text) {
    this.editor.focus();
    const cell = this.cell(text);
    const range = document.createRange();
    range.selectNodeContents(cell);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;
  },
  caretAtEnd(text) {
    this.editor.focus();
    const range = document.createRange();
    range.selectNodeContents(this.cell(text));
    range.collapse(false);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return true;
  },
  caretAt(row, column, table = 0) {
    this.editor.focus();
    const range = document.createRange();
    range.selectNodeContents(this.editor.querySelectorAll("table")[table].rows[row].cells[column]);
    range.collapse(false);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
    return true;
  },
  caretOutside() {
    const range = document.createRange();
    range.selectNodeContents(this.editor);
    range.collapse(false);
    this.editor.appendChild(document.createElement("p")).textContent = "after";
    range.selectNodeContents(this.editor.lastChild);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
    return true;
  },
  // The computed style of the innermost element holding `text`.
  style(text, property) {
    const walker = document.createTreeWalker(this.editor, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      if (walker.currentNode.data.includes(text))
        return getComputedStyle(walker.currentNode.parentElement).getPropertyValue(property);
    }
    return null;
  },
  backgroundsIn(text) {
    return Array.from(this.cell(text).querySelectorAll("*")).concat([this.cell(text)])
        .map((e) => getComputedStyle(e).backgroundColor);
  },
};
true;
)JS";

class VDraftTablePageTest : public ::testing::Test {
protected:
    VDraftTablePageTest() { AppPreferences::resetForTesting(); }
    ~VDraftTablePageTest() override {
        dialog.reset();
        test::spin();
        AppPreferences::resetForTesting();
    }

    ReadingViewDialog& open(const QString& text) {
        ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        env.hooks = standardReadingViewHooks();
        env.hooks.restoreVDraftRecovery = {};
        env.hooks.saveVDraftRecovery = {};
        env.hooks.scheduleVDraftRecoverySave = {};
        VDraftPasteEnvironment paste;
        paste.read = [this]() -> QCoro::Task<VDraftClipboardContent> { co_return clipboard; };
        addPasteHooks(env.hooks, paste);
        VDraftTableEditorEnvironment table;
        table.writeClipboard = [this](QString html, QString plain) -> QCoro::Task<bool> {
            written.append({html, plain});
            co_return true;
        };
        // Only the tests' own deadlines: a slow engine start is not a failure here.
        table.timers = timers.factory();
        addTableEditorHooks(env.hooks, table);
        env.menuRunner = [this](QWidget*, const QList<VDraftMenuEntry>&, VDraftMenuPosition, double) {
            return menuAnswer;
        };
        dialog = std::make_unique<ReadingViewDialog>(ReadingViewDialogArgs{text, k("English"), false, {}},
                                                     nullptr, env);
        QObject::connect(&dialog->state(), &ReadingViewDialogState::noticeRequested,
                         [this](const QString& notice) { notices.append(notice); });
        dialog->resize(900, 700);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        test::spin();
        return *dialog;
    }

    ReadingViewDialogState& state() { return dialog->state(); }
    VDraftTableEditorState* table() {
        auto* editor = dialog->findChild<VDraftTableEditor*>();
        return editor ? &editor->state() : nullptr;
    }

    // Pastes `html` (with `text`) from the clipboard and waits until the page has loaded it.
    void pasteTable(const QString& html, const QString& text) {
        clipboard = {html, text};
        state().hooks().paste(state(), false);
        ASSERT_TRUE(waitFor([this] { return table() && (table()->isReady() || table()->errorText()); }))
            << "the page never reported ready";
        ASSERT_TRUE(waitFor([this] { return state().tableEditorSettled(); })) << "the page never drew";
        ASSERT_FALSE(table()->errorText()) << table()->errorText()->toStdString();
        ASSERT_TRUE(eval(QString::fromUtf8(kProbe)).toBool());
    }

    // The value of `script` in the page.
    QVariant eval(const QString& script) {
        std::optional<QVariant> result;
        table()->surface()->runScript(script, [&result](const QVariant& value) { result = value; });
        EXPECT_TRUE(waitFor([&result] { return result.has_value(); })) << script.toStdString();
        return result.value_or(QVariant());
    }
    QString html() { return eval(k("__probe.editor.innerHTML")).toString(); }
    QString text() { return eval(k("__probe.editor.innerText")).toString(); }
    int count(const char* selector) {
        return eval(k("__probe.editor.querySelectorAll('%1').length").arg(k(selector))).toInt();
    }

    // Sends a command as the toolbar does and waits until the page has run it.
    void command(const QString& name, const QVariantList& arguments = {}) {
        bool done = false;
        [[maybe_unused]] QCoro::Task<> sending = [](VDraftTableEditorState* t, QString n, QVariantList a,
                                                    bool* flag) -> QCoro::Task<> {
            co_await t->command(n, a);
            *flag = true;
        }(table(), name, arguments, &done);
        ASSERT_TRUE(waitFor([&done] { return done; })) << name.toStdString();
    }

    // The draft's text and document are the page's, once its report has come in.
    void expectAgreement(const char* after) {
        const QString pageHtml = html();
        const QString pageText = text();
        EXPECT_TRUE(waitFor([&] { return state().tableHtml() == pageHtml; })) << after;
        EXPECT_EQ(state().controller().text(), pageText) << after;
    }

    test::TestHome home;
    test::ManualTimers timers;
    VDraftClipboardContent clipboard;
    QList<std::pair<QString, QString>> written;
    QStringList notices;
    std::optional<QString> menuAnswer;  // what the toolbar's menus answer
    std::unique_ptr<ReadingViewDialog> dialog;
};

const QString kTable =
    QStringLiteral("<table><tr><th>Name</th><th>Role</th></tr><tr><td>Alice</td><td>Engineer</td></tr>"
                   "<tr><td>Bob</td><td>Designer</td></tr></table>");
const QString kTableText = QStringLiteral("Name\tRole\nAlice\tEngineer\nBob\tDesigner");

// First in the file: the engine must not be in the process yet when it runs.
TEST_F(VDraftTablePageTest, ADraftWithoutTablesStartsNoEngine) {
    if (engineLoaded())
        GTEST_SKIP() << "an earlier test of this process started the engine";
    const qint64 before = pssKb();
    open(k("A draft without tables."));
    test::spin();
    const qint64 withEditor = pssKb();
    EXPECT_FALSE(engineLoaded());
    EXPECT_EQ(dialog->findChild<VDraftTableEditor*>(), nullptr);

    pasteTable(kTable, kTableText);
    const qint64 withTable = pssKb();
    EXPECT_TRUE(engineLoaded());
    // Measured, not asserted: the sanitizers' shadow memory inflates every figure here.
    std::printf("[ memory ] PSS before the editor %lld kB, editor open without a table %lld kB (+%lld kB), "
                "with a table %lld kB (+%lld kB)\n",
                before, withEditor, withEditor - before, withTable, withTable - withEditor);
}

TEST_F(VDraftTablePageTest, EveryMessageOfTheProtocolInBothDirections) {
    open(k("Intro"));
    pasteTable(kTable, kTableText);
    // ready → load: the document arrives and the page reports it back ("change").
    EXPECT_EQ(count("table"), 1);
    EXPECT_TRUE(waitFor([this] { return state().controller().text().contains(k("Alice\tEngineer")); }));
    expectAgreement("load");
    EXPECT_TRUE(state().canUndo()) << "undo leads back to the draft before the table";
    // theme and contrast.
    EXPECT_EQ(eval(k("getComputedStyle(document.body).backgroundColor")).toString(), k("rgb(208, 212, 216)"));
    EXPECT_EQ(eval(k("getComputedStyle(__probe.editor).fontSize")).toString(), k("20px"));
    EXPECT_EQ(eval(k("getComputedStyle(__probe.editor).color")).toString(), k("rgb(0, 0, 0)"));

    eval(k("__probe.select('Alice')"));
    command(k("format"), {k("fontName"), k("Noto Serif")});
    command(k("format"), {k("foreColor"), k("#ff3030")});
    command(k("format"), {k("size"), 31});
    command(k("format"), {k("style"), k("boldItalic")});
    EXPECT_TRUE(eval(k("__probe.style('Alice', 'font-family')")).toString().contains(k("Noto Serif")));
    EXPECT_EQ(eval(k("__probe.style('Alice', 'color')")).toString(), k("rgb(255, 48, 48)"));
    EXPECT_EQ(eval(k("__probe.style('Alice', 'font-size')")).toString(), k("31px"));
    EXPECT_EQ(eval(k("__probe.style('Alice', 'font-weight')")).toString(), k("700"));
    EXPECT_EQ(eval(k("__probe.style('Alice', 'font-style')")).toString(), k("italic"));
    command(k("format"), {k("style"), k("regular")});
    EXPECT_EQ(eval(k("__probe.style('Alice', 'font-weight')")).toString(), k("400"));
    EXPECT_EQ(eval(k("__probe.style('Alice', 'font-style')")).toString(), k("normal"));
    expectAgreement("format");

    eval(k("__probe.select('Engineer')"));
    command(k("textBackground"), {k("#102030"), k("#ffffff")});
    EXPECT_TRUE(eval(k("__probe.backgroundsIn('Engineer')")).toStringList().contains(k("rgb(16, 32, 48)")));
    EXPECT_EQ(eval(k("__probe.style('Engineer', 'color')")).toString(), k("rgb(255, 255, 255)"));
    eval(k("__probe.select('Designer')"));
    command(k("blockBackground"), {k("#203040"), k("#ffffff")});
    EXPECT_EQ(eval(k("getComputedStyle(__probe.cell('Designer')).backgroundColor")).toString(),
              k("rgb(32, 48, 64)"));
    expectAgreement("backgrounds");

    // Text BG and Block BG without a selection: the page's notices.
    eval(k("__probe.caretAtEnd('Bob')"));
    command(k("textBackground"), {k("#102030"), k("#ffffff")});
    command(k("blockBackground"), {k("#102030"), k("#ffffff")});
    EXPECT_TRUE(waitFor([this] { return notices.size() >= 2; }));
    EXPECT_EQ(notices.mid(0, 2), (QStringList{k("Select text before using Text BG."),
                                              k("Select an area before using Block BG.")}));

    command(k("canvasBackground"), {k("#000000"), k("#ffffff")});
    EXPECT_EQ(eval(k("getComputedStyle(document.body).backgroundColor")).toString(), k("rgb(0, 0, 0)"));
    EXPECT_EQ(eval(k("__probe.style('Alice', 'color')")).toString(), k("rgb(255, 255, 255)"));
    // Remove BG with no selection: the page clears every background, goes back to the default
    // canvas and says so ("canvasBackground").
    state().setCanvasColor(0xFF000000);
    command(k("removeBackground"), {k("#ffffff"), k("#d0d4d8"), k("#000000")});
    EXPECT_TRUE(waitFor([this] { return state().canvasColor() == 0xFFD0D4D8u; }));
    EXPECT_EQ(state().defaultTextColor(), 0xFF000000u);
    EXPECT_EQ(eval(k("getComputedStyle(__probe.cell('Designer')).backgroundColor")).toString(),
              k("rgba(0, 0, 0, 0)"));
    expectAgreement("canvas");

    // The Table menu.
    eval(k("__probe.caretAtEnd('Bob')"));
    command(k("table"), {k("row")});
    EXPECT_EQ(count("tr"), 4);
    command(k("table"), {k("column")});
    EXPECT_EQ(count("td, th"), 12);
    eval(k("__probe.caretAt(2, 1)"));
    command(k("table"), {k("deleteColumn")});
    EXPECT_EQ(count("td, th"), 8);
    EXPECT_TRUE(text().contains(k("Bob\tDesigner")));
    eval(k("__probe.caretAtEnd('Bob')"));
    command(k("table"), {k("deleteRow")});
    EXPECT_EQ(count("tr"), 3);
    EXPECT_FALSE(text().contains(k("Bob")));
    eval(k("__probe.caretOutside()"));
    command(k("table"), {k("row")});
    EXPECT_TRUE(waitFor([this] { return notices.contains(k("Place the cursor in a table cell first.")); }));
    command(k("table"), {k("new")});
    EXPECT_EQ(count("table"), 2);
    EXPECT_EQ(count("p table"), 0) << "a table never sits inside a paragraph";
    eval(k("__probe.caretAt(1, 1, 1)"));
    command(k("table"), {k("deleteTable")});
    EXPECT_EQ(count("table"), 1);
    EXPECT_TRUE(text().contains(k("Alice")));
    expectAgreement("table");

    // Paste in table mode: both formats, or the text alone.
    eval(k("__probe.caretOutside()"));
    command(k("insert"), {k("<b>bold paste</b>"), k("bold paste")});
    EXPECT_EQ(count("b"), 1);
    command(k("insertText"), {k(" plain <i>paste</i>")});
    EXPECT_TRUE(text().contains(k("plain <i>paste</i>")));
    EXPECT_EQ(count("i"), 0);
    expectAgreement("insert");

    const QString beforeUndo = html();
    command(k("undo"));
    EXPECT_FALSE(text().contains(k("plain")));
    EXPECT_TRUE(waitFor([this] { return state().canRedo(); }));
    command(k("redo"));
    EXPECT_EQ(html(), beforeUndo);
    EXPECT_TRUE(waitFor([this] { return !state().canRedo(); }));
    expectAgreement("undo and redo");

    command(k("selectAll"));
    EXPECT_EQ(eval(k("window.getSelection().toString().includes('Alice') && "
                     "window.getSelection().toString().includes('plain')"))
                  .toBool(),
              true);
    command(k("copyAll"));
    EXPECT_TRUE(waitFor([this] {
        return !written.isEmpty() && notices.contains(k("Vdraft copied with table formatting."));
    }));
    EXPECT_TRUE(written.first().first.contains(k("<table")));
    EXPECT_EQ(written.first().second, text());

    command(k("clear"));
    EXPECT_EQ(html(), QString());
    EXPECT_TRUE(waitFor([this] { return state().controller().text().isEmpty(); }));

    // "error": what the load script posts when the page's load throws.
    eval(k("window.chrome.webview.postMessage({type: 'error', text: 'TypeError: broken page'})"));
    EXPECT_TRUE(waitFor([this] { return table()->errorText().has_value(); }));
    EXPECT_EQ(*table()->errorText(), k("TypeError: broken page"));
}

TEST_F(VDraftTablePageTest, HostilePastedHtmlArrivesAsAPlainTableThatSendsNothing) {
    QFile fixture(QDir(test::sourceDir()).filePath(k("tests/app/draft_web/fixtures/hostile_table.html")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString hostile = QString::fromUtf8(fixture.readAll());
    open(k("Notes"));
    pasteTable(hostile, k("Name\tRole"));
    // And once more through the table mode's own paste.
    eval(k("__probe.caretOutside()"));
    command(k("insert"), {hostile, k("Name\tRole")});

    EXPECT_EQ(count("table"), 2);
    for (const char* name : {"Alice", "Engineer", "Bob", "Designer", "Carol", "Analyst", "Dan", "Manager"})
        EXPECT_TRUE(text().contains(k(name))) << name;
    EXPECT_EQ(count("script, style, iframe, object, embed, svg, math, form, input, button, details, base, "
                    "meta, link"),
              0);
    EXPECT_EQ(eval(k("Array.from(__probe.editor.querySelectorAll('*')).filter((e) => "
                     "Array.from(e.attributes).some((a) => /^on/i.test(a.name))).length"))
                  .toInt(),
              0);
    EXPECT_EQ(
        eval(k("Array.from(__probe.editor.querySelectorAll('[href], [src], [action], [data]')).map((e) => "
               "e.outerHTML).join(' ')"))
            .toString(),
        QString());
    EXPECT_FALSE(html().contains(k("url("))) << "no remote background";

    // The page's policy holds even for markup that got past the cleaning: inject the hostile
    // HTML straight into the document and wait until the engine has refused its handlers.
    eval(k("window.__refused = 0; document.addEventListener('securitypolicyviolation', () => "
           "++window.__refused);"
           "__probe.editor.insertAdjacentHTML('beforeend', '<img src=x "
           "onerror=\"window.chrome.webview.postMessage("
           "{type: \\'notice\\', text: \\'hostile: injected\\'})\">'); true"));
    EXPECT_TRUE(waitFor([this] { return eval(k("window.__refused")).toInt() > 0; }));
    // A round trip through the channel after it: anything the page had posted is here by now.
    eval(k("window.chrome.webview.postMessage({type: 'notice', text: 'probe done'}); true"));
    ASSERT_TRUE(waitFor([this] { return notices.contains(k("probe done")); }));

    EXPECT_EQ(notices, QStringList{k("probe done")});
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(state().canvasColor(), 0xFFD0D4D8u);
    EXPECT_FALSE(table()->errorText());
}

TEST_F(VDraftTablePageTest, LinksNeverLeaveThePageAndNoWindowOpens) {
    open(QString());
    pasteTable(k("<table><tr><td><a href=\"https://example.com/\">site</a></td></tr></table>"), k("site"));
    eval(k("window.__marker = 'still here'; true"));
    EXPECT_EQ(eval(k("window.open('https://example.com/') === null")).toBool(), true);
    eval(k("__probe.editor.querySelector('a').click(); true"));
    eval(k("location.href = 'https://example.com/'; true"));
    eval(k("location.reload(); true"));
    // Several round trips after the tries: a navigation that went ahead would have replaced
    // the document by now.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(eval(k("window.__marker")).toString(), k("still here"));
    EXPECT_EQ(eval(k("location.protocol")).toString(), k("data:"));
    EXPECT_TRUE(text().contains(k("site")));
}

// The paste of a table from the text field hands the keyboard to the table editor: the hidden
// field takes no key, so neither the draft's text nor its recovery changes behind the page.
TEST_F(VDraftTablePageTest, ATablePasteHandsTheKeyboardToTheTableEditor) {
    open(k("Intro"));
    dialog->textField()->setFocus();
    ASSERT_TRUE(dialog->textField()->hasFocus());
    pasteTable(kTable, kTableText);
    expectAgreement("paste");
    auto* editor = dialog->findChild<VDraftTableEditor*>();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused && (focused == editor || editor->isAncestorOf(focused)))
        << "focus: " << (focused ? qPrintable(focused->objectName()) : "none");
    const QString field = dialog->textField()->toPlainText();

    QTest::keyClicks(focused, k("xyz"));
    eval(k("true"));
    test::spin();
    // The keys went to the page, whose text the draft follows, once; the hidden field took none.
    QString after = dialog->textField()->toPlainText();
    EXPECT_EQ(after.count(k("xyz")), 1) << qPrintable(after);
    EXPECT_EQ(after.remove(k("xyz")), field);
    expectAgreement("typing");
}

// Until the page has the table, the draft stays on the screen as it was (the engine may take
// seconds to start); then the table editor takes its place.
TEST_F(VDraftTablePageTest, TheDraftStaysShownUntilTheTableEditorIsReady) {
    open(k("Intro before the table"));
    clipboard = {kTable, kTableText};
    state().hooks().paste(state(), false);
    ASSERT_TRUE(waitFor([this] { return table() != nullptr; }));
    auto* editor = dialog->findChild<VDraftTableEditor*>();
    const auto draftOnTop = [&] {
        const QObjectList layers = editor->parentWidget()->children();
        return dialog->textField()->isVisible() &&
               layers.indexOf(editor) < layers.indexOf(dialog->textField());
    };
    // The engine starts on the event loop: it cannot be ready yet.
    ASSERT_FALSE(table()->isReady());
    EXPECT_TRUE(draftOnTop());
    EXPECT_EQ(dialog->textField()->toPlainText(), k("Intro before the table"));
    ASSERT_TRUE(waitFor([this] { return table()->isReady(); }));
    // The page draws only while it is shown: under the draft, it does.
    EXPECT_TRUE(waitFor([this] { return table()->hasPainted(); }));
    EXPECT_TRUE(waitFor([this] { return !dialog->textField()->isVisible(); }));
    EXPECT_EQ(editor->parentWidget()->children().last(), editor);
}

// With the table editor loaded, Close and Esc typed in a cell still close the editor, and Clear
// All and Table → Delete table reach the page.
TEST_F(VDraftTablePageTest, CloseEscClearAllAndDeleteTableWorkWithATableLoaded) {
    open(k("Intro"));
    pasteTable(kTable, kTableText);
    QSignalSpy closes(dialog.get(), &ReadingViewDialog::closeRequested);
    qobject_cast<QToolButton*>(dialog->toolbarControl(k("vdraft-close")))->click();
    EXPECT_EQ(closes.count(), 1) << "Close";

    ASSERT_TRUE(eval(k("__probe.caretAtEnd('Alice')")).toBool());
    auto* view = table()->surface()->widget();
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    input->setFocus();
    const QString before = text();
    // As the window system delivers the key: with its control character as text.
    QTest::sendKeyEvent(QTest::Click, input, Qt::Key_Escape, QStringLiteral("\x1b"), Qt::NoModifier);
    EXPECT_TRUE(waitFor([&closes] { return closes.count() == 2; })) << "Esc in a cell";
    EXPECT_EQ(text(), before) << "the cell kept its text";
    EXPECT_EQ(closes.count(), 2) << "one close for one Esc";

    ASSERT_TRUE(eval(k("__probe.caretAt(1, 0)")).toBool());
    menuAnswer = k("deleteTable");
    qobject_cast<QToolButton*>(dialog->toolbarControl(k("vdraft-table")))->click();
    EXPECT_TRUE(waitFor([this] { return count("table") == 0; })) << "Delete table";
    EXPECT_TRUE(waitFor([this] { return !state().controller().text().contains(k("Alice")); }));

    command(k("undo"));
    ASSERT_EQ(count("table"), 1);
    qobject_cast<QToolButton*>(dialog->toolbarControl(k("vdraft-clear-all")))->click();
    EXPECT_TRUE(waitFor([this] { return text().trimmed().isEmpty(); })) << "Clear All";
    EXPECT_TRUE(waitFor([this] { return state().controller().text().trimmed().isEmpty(); }));
}

TEST_F(VDraftTablePageTest, TheDraftAndThePageAgreeAfterEditsOnBothSides) {
    open(k("Before"));
    pasteTable(kTable, kTableText);

    // The user types into a cell of the page.
    eval(k("__probe.caretAtEnd('Alice')"));
    auto* view = table()->surface()->widget();
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    input->setFocus();
    QTest::keyClicks(input, k("son"));
    ASSERT_TRUE(waitFor([this] { return state().controller().text().contains(k("Aliceson\tEngineer")); }))
        << state().controller().text().toStdString();
    expectAgreement("typing");

    // The program's edits: a paste, a new row, the toolbar's Undo.
    eval(k("__probe.caretAtEnd('Designer')"));
    command(k("insertText"), {k(" Lead")});
    command(k("table"), {k("row")});
    EXPECT_TRUE(waitFor([this] { return state().controller().text().contains(k("Designer Lead")); }));
    expectAgreement("insert and row");
    QTest::mouseClick(dialog->toolbarControl(k("vdraft-undo")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([this] { return state().canRedo(); }));
    EXPECT_EQ(count("tr"), 3);
    expectAgreement("undo");

    // Ctrl+Z in the page uses the same history.
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([this] { return !state().controller().text().contains(k("Lead")); }));
    expectAgreement("Ctrl+Z");
}

TEST_F(VDraftTablePageTest, TextInAFamilyTheDesktopLacksKeepsTheDraftsLookNotASerifFont) {
    const QString draftFamily = VDraftHtmlDefaults{}.fontFamily;
    if (QFontInfo(QFont(draftFamily)).family() == draftFamily)
        GTEST_SKIP() << "this desktop has the draft's own family";
    open(k("Intro line"));
    pasteTable(kTable, kTableText);
    // The widths of one line in the draft's family, in the one the desktop draws it in, and in serif.
    const QVariantList widths = eval(k("(() => { const m = (f) => { const s = document.createElement('span');"
                                       " s.style.fontFamily = f; s.style.fontSize = '20px'; s.textContent = "
                                       "'Hamburgefonstiv quick brown fox';"
                                       " document.body.appendChild(s); const w = "
                                       "s.getBoundingClientRect().width; s.remove(); return w; };"
                                       " return [m(%1), m(%2), m('serif')]; })()")
                                         .arg(k("'\"%1\"'").arg(draftFamily),
                                              k("'\"%1\"'").arg(QFontInfo(QFont(draftFamily)).family())))
                                    .toList();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_DOUBLE_EQ(widths[0].toDouble(), widths[1].toDouble());
    EXPECT_NE(widths[0].toDouble(), widths[2].toDouble()) << "the standard font is no longer the serif one";
}

}  // namespace
}  // namespace vexa::app
