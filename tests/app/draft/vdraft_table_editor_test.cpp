// The table editor's side of the page protocol over a scripted web view: the scripts it runs,
// the order of start-up, the messages it takes and refuses, its failures and its wiring into
// the draft editor. The real page on the web engine is app_draft_web_tests'.
#include "app/draft/vdraft_table_editor.h"

#include "app/draft/vdraft_hooks.h"
#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace vexa::app {
namespace {

using test::k;
using test::spin;

// A web view that records what it is asked and answers each script on the next turn of the
// event loop, as the engine does.
class ScriptedSurface final : public QWidget, public VDraftWebSurface {
public:
    explicit ScriptedSurface(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    void setPageContent(const QString& html) override { page = html; }
    void runScript(const QString& script, std::function<void(const QVariant&)> done) override {
        scripts.append(script);
        QTimer::singleShot(0, this, [done = std::move(done)] { done(QVariant()); });
    }
    void setMessageHandler(std::function<void(const QString&)> handler) override {
        post = std::move(handler);
    }

    // The page posts `message`.
    void send(const QJsonObject& message) const {
        if (post)
            post(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    QString page;
    QStringList scripts;
    std::function<void(const QString&)> post;
};

class VDraftTableEditorTest : public ::testing::Test {
protected:
    VDraftTableEditorTest() { AppPreferences::resetForTesting(); }
    ~VDraftTableEditorTest() override {
        editor.reset();
        dialog.reset();
        spin();
        AppPreferences::resetForTesting();
    }

    VDraftTableEditorEnvironment environment() {
        VDraftTableEditorEnvironment env;
        env.createSurface = [this](QWidget* parent) -> VDraftWebSurface* {
            if (!engineInstalled)
                throw StateError(VDraftTableEditorState::kRuntimeMissing);
            surface = new ScriptedSurface(parent);
            return surface.data();
        };
        env.writeClipboard = [this](QString html, QString text) -> QCoro::Task<bool> {
            written.append({html, text});
            co_return clipboardFree;
        };
        env.timers = timers.factory();
        return env;
    }

    // A draft editor whose table editor gets its web view from environment(); no recovery.
    ReadingViewDialogEnvironment draftEnvironment() {
        ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        env.hooks = standardReadingViewHooks();
        env.hooks.restoreVDraftRecovery = {};
        env.hooks.saveVDraftRecovery = {};
        env.hooks.scheduleVDraftRecoverySave = {};
        addTableEditorHooks(env.hooks, environment());
        return env;
    }

    VDraftTableEditorInputs inputs() {
        VDraftTableEditorInputs in;
        in.html = k("<table><tr><td>a</td></tr></table>");
        in.baselineHtml = k("<p>before</p>");
        in.onChanged = [this](const QString& html, const QString& text, bool canUndo, bool canRedo) {
            changes.append({html, text, canUndo, canRedo});
        };
        in.onMessage = [this](const QString& text) { notices.append(text); };
        in.onCanvasBackground = [this](QRgb color) { canvas.append(color); };
        return in;
    }

    VDraftTableEditor& open() {
        editor = std::make_unique<VDraftTableEditor>(inputs(), environment());
        return *editor;
    }
    VDraftTableEditorState& state() { return editor->state(); }

    // The page reports ready and receives load, theme and contrast.
    void ready() {
        surface->send({{k("type"), k("ready")}});
        spin();
        ASSERT_TRUE(state().isReady());
    }

    // A command that nobody awaits, as the toolbar sends them.
    void post(const QString& name, const QVariantList& arguments = {}) {
        [[maybe_unused]] QCoro::Task<> sending = state().command(name, arguments);
    }

    struct Change {
        QString html;
        QString text;
        bool canUndo;
        bool canRedo;
    };

    test::TestHome home;
    test::ManualTimers timers;
    bool engineInstalled = true;
    bool clipboardFree = true;
    QPointer<ScriptedSurface> surface;
    QList<std::pair<QString, QString>> written;
    QList<Change> changes;
    QStringList notices;
    QList<QRgb> canvas;
    std::unique_ptr<VDraftTableEditor> editor;
    std::unique_ptr<ReadingViewDialog> dialog;
};

TEST_F(VDraftTableEditorTest, ScriptsEmbedTheirValuesAsJson) {
    EXPECT_EQ(VDraftTableEditorState::loadScript(k("<p class=\"x\">a\\b\n</p>"), QString()),
              k("try { vdraft.load(\"<p class=\\\"x\\\">a\\\\b\\n</p>\",\"\"); } catch(e) { "
                "window.chrome.webview.postMessage({type: \"error\", text: String(e)}); }"));
    EXPECT_EQ(VDraftTableEditorState::themeScript(0xFF12AB9F, 0x80FFFFFF, k("Segoe \"UI\""), 20),
              k("vdraft.theme(\"#12ab9f\",\"#ffffff\",\"Segoe \\\"UI\\\"\",20.0);"));
    EXPECT_EQ(VDraftTableEditorState::themeScript(0xFF000000, 0xFF000000, k("Noto Sans"), 13.5),
              k("vdraft.theme(\"#000000\",\"#000000\",\"Noto Sans\",13.5);"));
    EXPECT_EQ(VDraftTableEditorState::contrastScript(0xFF0A0B0C), k("vdraft.contrast(\"#0a0b0c\", false);"));
    EXPECT_EQ(VDraftTableEditorState::commandScript(k("format"), {k("size"), 14.5}),
              k("vdraft[\"format\"](...[\"size\",14.5]);"));
    EXPECT_EQ(VDraftTableEditorState::commandScript(k("undo"), {}), k("vdraft[\"undo\"](...[]);"));
}

TEST_F(VDraftTableEditorTest, ACommandSentWhileThePageLoadsRunsAfterLoadThemeAndContrast) {
    open();
    ASSERT_TRUE(surface);
    // The page carries a fresh nonce in its policy and on its script.
    EXPECT_FALSE(surface->page.contains(VDraftTableEditorState::kNoncePlaceholder));
    EXPECT_TRUE(surface->page.contains(k("script-src 'nonce-")));
    EXPECT_TRUE(state().isLoaded());
    EXPECT_FALSE(state().errorText());

    post(k("format"), {k("style"), k("bold")});
    spin();
    EXPECT_TRUE(surface->scripts.isEmpty());

    ready();
    EXPECT_EQ(surface->scripts,
              (QStringList{VDraftTableEditorState::loadScript(k("<table><tr><td>a</td></tr></table>"),
                                                              k("<p>before</p>")),
                           VDraftTableEditorState::themeScript(0xFFD0D4D8, 0xFF000000, k("Segoe UI"), 20),
                           VDraftTableEditorState::contrastScript(0xFF000000),
                           k("vdraft[\"format\"](...[\"style\",\"bold\"]);")}));
    EXPECT_TRUE(notices.isEmpty());

    // A later ready (the page reloading itself) loads the current inputs again.
    VDraftTableEditorInputs next = inputs();
    next.html = k("<p>now</p>");
    state().setInputs(next);
    surface->scripts.clear();
    ready();
    EXPECT_EQ(surface->scripts.value(0),
              VDraftTableEditorState::loadScript(k("<p>now</p>"), k("<p>before</p>")));
    EXPECT_EQ(surface->scripts.size(), 3);
}

TEST_F(VDraftTableEditorTest, TakesTheMessagesOfThePageAndRefusesMalformedOnes) {
    open();
    ready();
    const auto send = [this](const QJsonObject& message) {
        surface->send(message);
        spin();
    };
    send({{k("type"), k("change")},
          {k("html"), k("<b>x</b>")},
          {k("text"), k("x")},
          {k("canUndo"), true},
          {k("canRedo"), false}});
    send({{k("type"), k("change")},
          {k("html"), k("<i>y</i>")},
          {k("text"), k("y")},
          {k("canUndo"), k("true")},
          {k("canRedo"), 1}});
    send({{k("type"), k("change")}, {k("html"), 5}, {k("text"), k("z")}});
    send({{k("type"), k("change")}, {k("html"), k("<p>z</p>")}});
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].html, k("<b>x</b>"));
    EXPECT_EQ(changes[0].text, k("x"));
    EXPECT_TRUE(changes[0].canUndo);
    EXPECT_FALSE(changes[0].canRedo);
    EXPECT_FALSE(changes[1].canUndo) << "the string true is not true";
    EXPECT_FALSE(changes[1].canRedo);

    for (const char* colour : {"#12ab9F", "red", "#fff", "#12ab9f0", " #12ab9f"})
        send({{k("type"), k("canvasBackground")}, {k("color"), k(colour)}});
    send({{k("type"), k("canvasBackground")}});
    EXPECT_EQ(canvas, (QList<QRgb>{0xFF12AB9F}));

    send({{k("type"), k("notice")}, {k("text"), k("Place the cursor in a table cell first.")}});
    send({{k("type"), k("notice")}, {k("text"), 7}});
    send({{k("type"), k("notice")}});
    send({{k("type"), k("unknown")}, {k("text"), k("ignored")}});
    surface->post(k("[\"notice\"]"));
    surface->post(k("not json"));
    spin();
    EXPECT_EQ(notices, (QStringList{k("Place the cursor in a table cell first."), k("7"), k("null")}));

    send({{k("type"), k("copy")}, {k("html"), k("<table></table>")}, {k("text"), k("a\tb")}});
    clipboardFree = false;
    send({{k("type"), k("copy")}, {k("html"), k("<table></table>")}, {k("text"), k("a\tb")}});
    send({{k("type"), k("copy")}, {k("html"), k("<table></table>")}});
    EXPECT_EQ(written.size(), 2);
    EXPECT_EQ(written.value(0), (std::pair{k("<table></table>"), k("a\tb")}));
    EXPECT_EQ(notices.mid(3), (QStringList{k("Vdraft copied with table formatting."),
                                           k("Clipboard busy; please copy again.")}));

    // A load that threw: its text replaces the web view and every later command reports it.
    send({{k("type"), k("error")}, {k("text"), k("TypeError: boom")}});
    auto* error = editor->findChild<QLabel*>(k("vdraft-table-error"));
    EXPECT_EQ(state().errorText(), k("TypeError: boom"));
    EXPECT_EQ(error->text(), k("TypeError: boom"));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    const qsizetype scripts = surface->scripts.size();
    post(k("undo"));
    spin();
    EXPECT_EQ(surface->scripts.size(), scripts);
    EXPECT_EQ(notices.last(), k("Table editor: Bad state: TypeError: boom"));
}

TEST_F(VDraftTableEditorTest, WithoutTheEngineTheDraftStaysAndCommandsSayWhy) {
    engineInstalled = false;
    dialog = std::make_unique<ReadingViewDialog>(
        ReadingViewDialogArgs{k("my draft"), k("English"), false, {}}, nullptr, draftEnvironment());
    QStringList shown;
    QObject::connect(&dialog->state(), &ReadingViewDialogState::noticeRequested,
                     [&shown](const QString& text) { shown.append(text); });
    dialog->resize(800, 600);
    dialog->show();
    dialog->state().setTableHtml(k("<table><tr><td>a</td></tr></table>"), k("<p>my draft</p>"));
    spin();

    auto* label = dialog->findChild<QLabel*>(k("vdraft-table-error"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), k("Bad state: Editable tables require Qt WebEngine. Your draft is retained."));
    EXPECT_EQ(dialog->state().controller().text(), k("my draft"));

    dialog->state().postRichCommand(k("undo"));
    spin();
    EXPECT_EQ(shown,
              QStringList{k("Table editor: Bad state: Bad state: Editable tables require Qt WebEngine. "
                            "Your draft is retained.")});
}

TEST_F(VDraftTableEditorTest, APageThatNeverAnswersTimesOutAndSoDoCommandsWaitingForIt) {
    open();
    post(k("undo"));
    spin();
    timers.elapse();
    spin();
    EXPECT_EQ(timers.made.front()->interval, std::chrono::milliseconds(15000));
    EXPECT_EQ(state().errorText(), k("Timed out after 15 seconds."));
    EXPECT_EQ(notices, QStringList{k("Table editor: Timed out after 15 seconds.")});
    EXPECT_TRUE(editor->findChild<QLabel*>(k("vdraft-table-error"))->isVisibleTo(editor.get()));
    EXPECT_TRUE(surface->scripts.isEmpty());
}

TEST_F(VDraftTableEditorTest, OnlyANewBackgroundAfterReadySendsTheThemeAgain) {
    open();
    VDraftTableEditorInputs next = inputs();
    next.backgroundColor = 0xFF102030;
    state().setInputs(next);
    spin();
    EXPECT_TRUE(surface->scripts.isEmpty()) << "nothing before ready";

    ready();
    surface->scripts.clear();
    next.fontSize = 30;
    next.fontFamily = k("Noto Serif");
    next.textColor = 0xFFFFFFFF;
    state().setInputs(next);
    spin();
    EXPECT_TRUE(surface->scripts.isEmpty()) << "size, family and colour travel as format commands";

    next.backgroundColor = 0xFF000000;
    state().setInputs(next);
    spin();
    EXPECT_EQ(surface->scripts,
              QStringList{VDraftTableEditorState::themeScript(0xFF000000, 0xFFFFFFFF, k("Noto Serif"), 30)});
}

TEST_F(VDraftTableEditorTest, AGoneEditorTakesNoLateMessageAndEndsItsWaits) {
    open();
    post(k("undo"));
    const std::function<void(const QString&)> late = surface->post;
    editor.reset();
    spin();
    EXPECT_TRUE(surface.isNull());
    late(k("{\"type\":\"notice\",\"text\":\"late\"}"));
    timers.elapse();
    spin();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(VDraftTableEditorTest, TheDraftEditorDrivesItsTableEditor) {
    dialog = std::make_unique<ReadingViewDialog>(ReadingViewDialogArgs{k("before"), k("English"), false, {}},
                                                 nullptr, draftEnvironment());
    dialog->resize(800, 600);
    dialog->show();
    ReadingViewDialogState& s = dialog->state();
    EXPECT_TRUE(surface.isNull()) << "no web view before the first table";

    s.setTableHtml(k("<table><tr><td>a</td></tr></table>"), k("<p>before</p>"));
    spin();
    ASSERT_TRUE(surface);
    // The engine may take seconds to start: until the page has the document the draft stays
    // on the screen as it was, and takes no typing that the table's text would then replace.
    auto* editor = dialog->findChild<VDraftTableEditor*>();
    ASSERT_NE(editor, nullptr);
    const auto draftInSight = [&] {
        const QObjectList layers = editor->parentWidget()->children();
        return dialog->textField()->isVisible() &&
               layers.indexOf(editor) < layers.indexOf(dialog->findChild<QWidget*>(k("vdraft-canvas")));
    };
    EXPECT_TRUE(draftInSight());
    EXPECT_EQ(dialog->textField()->toPlainText(), k("before"));
    EXPECT_TRUE(dialog->textField()->isReadOnly());
    surface->send({{k("type"), k("ready")}});
    spin();
    EXPECT_TRUE(draftInSight()) << "ready, but nothing drawn yet";
    surface->send({{k("type"), k("painted")}});
    spin();
    EXPECT_TRUE(surface->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->textField()->isVisible());
    const QObjectList layers = editor->parentWidget()->children();
    EXPECT_EQ(layers.last(), editor) << "on top";
    EXPECT_EQ(surface->scripts.value(0), VDraftTableEditorState::loadScript(
                                             k("<table><tr><td>a</td></tr></table>"), k("<p>before</p>")));

    // The page's report becomes the draft's text, with no step of the local history.
    surface->send({{k("type"), k("change")},
                   {k("html"), k("<table><tr><td>b</td></tr></table>")},
                   {k("text"), k("b")},
                   {k("canUndo"), true},
                   {k("canRedo"), false}});
    spin();
    EXPECT_EQ(s.controller().text(), k("b"));
    EXPECT_EQ(s.tableHtml(), k("<table><tr><td>b</td></tr></table>"));
    EXPECT_TRUE(s.canUndo());
    EXPECT_TRUE(s.undoStack().isEmpty());

    // The page's canvas colour becomes the editor's, with text that reads on it, and the
    // theme follows.
    surface->scripts.clear();
    surface->send({{k("type"), k("canvasBackground")}, {k("color"), k("#101820")}});
    spin();
    EXPECT_EQ(s.canvasColor(), 0xFF101820u);
    EXPECT_EQ(s.defaultTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(surface->scripts,
              QStringList{VDraftTableEditorState::themeScript(0xFF101820, 0xFFFFFFFF, k("Segoe UI"), 20)});

    surface->scripts.clear();
    QCoro::Task<> command = s.richCommand(k("table"), {k("row")});
    spin();
    EXPECT_EQ(surface->scripts, QStringList{k("vdraft[\"table\"](...[\"row\"]);")});
}

}  // namespace
}  // namespace vexa::app
