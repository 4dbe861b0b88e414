#include "app/chat/chat_center_page.h"
#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_spelling_controller.h"
#include "app/chat/chat_writing_controller.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/general_vocabulary_service.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"
#include "platform/clock.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/manual_timers.h"
#include "tests/support/openpyxl_reader.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::test::k;
using vexa::test::spin;

namespace {

// Words the scripted spell checker reports as misspelled, with its suggestions.
const QHash<QString, QStringList> kMisspelled{
    {k("wnat"), {k("want"), k("what")}},  {k("teh"), {k("the"), k("tea"), k("ten")}},
    {k("helo"), {k("hello"), k("help")}}, {k("shw"), {k("sew"), k("saw"), k("show")}},
    {k("shwo"), {k("show"), k("shoe")}},
};

// The Chat Center page as a user meets it: typed into with key events, its timers driven by
// hand, a spell checker that knows a few misspellings, and AIs that take every prompt.
class ChatWritingPageTest : public ::testing::Test {
protected:
    ChatWritingPageTest() {
        AppPreferences::resetForTesting();
        GeneralVocabularyService::setAssetPath(vexa::test::sourceDir() +
                                               QStringLiteral("/assets/dict/en_general_30k.tsv"));
        VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
        window.answer = [this](const MethodCall& call, MethodResult& result) {
            if (call.method == QStringLiteral("checkSpellingBatch")) {
                QStringList words;
                EncodableList flags;
                for (const EncodableValue& word : *call.arguments.find(k("words"))->asList()) {
                    words << *word.asString();
                    flags.push_back(EncodableValue(kMisspelled.contains(words.last())));
                }
                batches << words;
                result.success(EncodableMap{{k("supported"), true}, {k("misspelled"), flags}});
                return;
            }
            if (call.method != QStringLiteral("checkSpelling")) {
                result.success(EncodableMap{{k("success"), true}});
                return;
            }
            const QString word = *call.arguments.find(k("word"))->asString();
            checked << word;
            EncodableList suggestions;
            for (const QString& s : kMisspelled.value(word))
                suggestions.push_back(EncodableValue(s));
            result.success(EncodableMap{{k("supported"), true},
                                        {k("misspelled"), kMisspelled.contains(word)},
                                        {k("suggestions"), suggestions}});
        };
        browser.answer = [](const MethodCall& call, MethodResult& result) {
            if (call.method == QStringLiteral("activateProvider"))
                result.success(EncodableMap{{k("success"), true},
                                            {k("windowHandle"), std::int64_t{101}},
                                            {k("selectedTitle"), "Conversation"},
                                            {k("logs"), EncodableList{}}});
            else
                result.success(
                    EncodableMap{{k("success"), true}, {k("message"), "PASS"}, {k("logs"), EncodableList{}}});
        };
    }
    ~ChatWritingPageTest() override {
        // Every spell check's time limit runs out, so no waiting work outlives the test.
        clock.advance(10s);
        spin();
        AppPreferences::resetForTesting();
    }

    std::unique_ptr<ChatCenterPage> make() {
        ChatCenterPageArgs a;
        a.userName = QStringLiteral("Ada");
        a.language = QStringLiteral("English");
        a.projectDirectory = project;
        ChatCenterEnvironment e;
        e.clock = &clock;
        e.timerFactory = timers.factory();
        e.browserChannel = &browser.app;
        e.windowChannel = &window.app;
        e.shell = nullptr;
        e.fileWork = FileWork::OnCallerThread;
        auto page = std::make_unique<ChatCenterPage>(std::move(a), nullptr, e);
        page->resize(1100, 900);
        page->show();
        settle();
        input(*page)->setFocus();
        return page;
    }
    static SmartTextEditingController* input(const ChatCenterPage& page) {
        return page.state()->chatInputController();
    }
    static ChatWritingController& writing(const ChatCenterPage& page) {
        return page.state()->writingController();
    }
    // Lets the posted channel calls and replies go round.
    static void settle() { spin(60); }
    // Fires the hand-driven timer last started with this interval.
    void fire(std::chrono::milliseconds interval) {
        for (auto it = timers.made.rbegin(); it != timers.made.rend(); ++it) {
            if ((*it)->active && (*it)->interval == interval) {
                (*it)->fire();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no running timer of " << interval.count() << " ms";
    }
    bool running(std::chrono::milliseconds interval) const {
        for (const auto& slot : timers.made)
            if (slot->active && slot->interval == interval)
                return true;
        return false;
    }
    static QList<TextRange> marks(const ChatCenterPage& page) { return input(page)->misspelledRanges(); }
    static QStringList menuLabels(const ChatCenterPage& page) {
        QStringList labels;
        if (QWidget* menu = writing(page).focusedWordOverlay())
            for (const QPushButton* button : menu->findChildren<QPushButton*>())
                labels << button->text();
        return labels;
    }
    // Clicks the middle of the text range with the left button.
    void clickOn(const ChatCenterPage& page, TextRange range) {
        SmartTextEditingController* in = input(page);
        QTextCursor cursor(in->document());
        cursor.setPosition((range.start + range.end) / 2);
        QTest::mouseClick(in->viewport(), Qt::LeftButton, {}, in->cursorRect(cursor).center());
        settle();
    }
    // Cells of a sheet's data rows (below the heading) as text, each row joined by "|".
    static QStringList rowsOf(const QJsonObject& book, const QString& sheet) {
        QStringList rows;
        const QJsonArray all = book.value(sheet).toArray();
        for (qsizetype r = 1; r < all.size(); ++r) {
            QStringList cells;
            for (const QJsonValue& cell : all[r].toArray()) {
                const QJsonObject c = cell.toObject();
                cells << (c.contains(k("s")) ? c.value(k("s")).toString()
                                             : QString::number(c.value(k("i")).toInt()));
            }
            rows << cells.join(u'|');
        }
        return rows;
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    vexa::test::ScriptedRunner window{vexa::engine::kWindowChannel};
    vexa::test::ScriptedRunner browser{vexa::engine::kBrowserChannel};
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QStringList checked;         // words asked one at a time, with their suggestions
    QList<QStringList> batches;  // the words of each scan's batch call
};

TEST_F(ChatWritingPageTest, AMisspellingIsMarkedAfterTheScanDelayAndItsMenuAddsItToTheDictionary) {
    auto page = make();
    QTest::keyClicks(input(*page), QStringLiteral("I wnat tea"));
    settle();
    EXPECT_TRUE(marks(*page).isEmpty()) << "nothing is marked before the delay";

    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(marks(*page), (QList<TextRange>{{2, 6}}));
    EXPECT_TRUE(std::none_of(batches.begin(), batches.end(), [](const QStringList& words) {
        return words.contains(k("tea"));
    })) << "the word being typed at the end waits";
    EXPECT_TRUE(page->state()->fields().trace.statusLines.last().endsWith(
        k(" | Spelling | Ready | 1 possible error(s)")));

    // A click on the marked word opens its menu a moment later.
    clickOn(*page, {2, 6});
    EXPECT_TRUE(menuLabels(*page).isEmpty());
    fire(ChatSpellingController::kWordMenuDelay);
    QStringList labels = menuLabels(*page);
    ASSERT_EQ(labels.size(), 4);
    std::sort(labels.begin(), labels.begin() + 2);  // the vocabulary ranks the suggestions
    EXPECT_EQ(labels, (QStringList{k("want"), k("what"), k("Ignore All"), k("Add to Dictionary")}));

    QPushButton* add = nullptr;
    for (QPushButton* button : writing(*page).focusedWordOverlay()->findChildren<QPushButton*>())
        if (button->text() == k("Add to Dictionary"))
            add = button;
    ASSERT_NE(add, nullptr);
    add->click();
    settle();
    EXPECT_EQ(writing(*page).focusedWordOverlay(), nullptr);
    auto* question = page->findChild<QDialog*>(ChatSpellingController::kAddDialogName);
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(k("add-to-dictionary-add"))->click();
    settle();

    EXPECT_EQ(page->state()->fields().trace.statusLines.last().section(k(" | "), 1),
              k("Spelling | Added \"wnat\" to Personal Dictionary"));
    fire(ChatSpellingController::kScanDelay);
    EXPECT_TRUE(marks(*page).isEmpty()) << "a dictionary word is no longer marked";

    const std::optional<QString> file = CustomWordService(clock).ensureFile(project);
    ASSERT_TRUE(file);
    const std::optional<QJsonObject> book = vexa::test::readWithOpenpyxl(*file);
    ASSERT_TRUE(book);
    bool stored = false;
    for (const QString& row : rowsOf(*book, CustomWordService::kSheetName))
        stored = stored || row.startsWith(k("wnat|Special|"));
    EXPECT_TRUE(stored) << "the workbook holds the word as Special";

    // Its menu now only offers to take it out again.
    clickOn(*page, {2, 6});
    fire(ChatSpellingController::kWordMenuDelay);
    EXPECT_EQ(menuLabels(*page), QStringList{k("Remove")});
}

TEST_F(ChatWritingPageTest, AScanAsksOnceForItsWordsAndAMenuAsksForTheSuggestionsItShows) {
    ASSERT_TRUE(CustomWordService(clock).add(project, k("zorp")));
    auto page = make();
    checked.clear();  // the warm-up's word
    page->state()->fields().writing.ignoredWords.insert(k("qux"));
    // Pasted, not typed: typing would check each word as it is learned.
    input(*page)->setPlainText(QStringLiteral("teh wnat Qux zorp good teh helo "));
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(batches, (QList<QStringList>{{k("teh"), k("wnat"), k("good"), k("helo")}}))
        << "one call, each word once, without ignored or dictionary words";
    EXPECT_EQ(marks(*page), (QList<TextRange>{{0, 3}, {4, 8}, {23, 26}, {27, 31}}));
    EXPECT_TRUE(checked.isEmpty()) << "no suggestions asked for while scanning";

    // The menu of a marked word asks for its suggestions once; the chips show them too.
    clickOn(*page, {4, 8});
    fire(ChatSpellingController::kWordMenuDelay);
    EXPECT_EQ(checked, QStringList{k("wnat")});
    QStringList labels = menuLabels(*page);
    ASSERT_EQ(labels.size(), 4);
    std::sort(labels.begin(), labels.begin() + 2);
    EXPECT_EQ(labels.mid(0, 2), (QStringList{k("want"), k("what")}));
    QStringList chips = page->state()->fields().writing.smartSuggestions;
    std::sort(chips.begin(), chips.end());
    EXPECT_EQ(chips, (QStringList{k("want"), k("what")}));
    writing(*page).spelling().dismissFocusedWordMenus();

    // The next scan finds every word in the cache, and the menu its suggestions.
    input(*page)->moveCursor(QTextCursor::End);
    QTest::keyClicks(input(*page), QStringLiteral("x"));
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(batches.size(), 1);
    EXPECT_EQ(marks(*page).size(), 4);
    clickOn(*page, {4, 8});
    fire(ChatSpellingController::kWordMenuDelay);
    EXPECT_EQ(checked, QStringList{k("wnat")});
    EXPECT_EQ(menuLabels(*page).size(), 4);
}

// Every scan offers the marked words' suggestions again; a word is compared with the whole
// personal vocabulary only when it is new, or when a word close to it joins the vocabulary.
TEST_F(ChatWritingPageTest, AKeyRanksOnlyTheWordItTouchedAndANewVocabularyWordJoinsTheSuggestions) {
    auto page = make();
    ChatWritingFields& fields = page->state()->fields().writing;
    CustomWordService& vocabulary = page->state()->services().customWordService;
    input(*page)->setPlainText(QStringLiteral("teh wnat helo teh shw ok "));
    fire(ChatSpellingController::kScanDelay);
    for (const TextRange range : QList<TextRange>{{0, 3}, {4, 8}, {9, 13}, {18, 21}}) {
        clickOn(*page, range);
        fire(ChatSpellingController::kWordMenuDelay);
        writing(*page).spelling().dismissFocusedWordMenus();
    }
    const int passes = vocabulary.vocabularyPasses();
    EXPECT_EQ(passes, 4);

    input(*page)->moveCursor(QTextCursor::End);
    QTest::keyClicks(input(*page), QStringLiteral("x"));
    fire(ChatSpellingController::kScanDelay);
    const QHash<QString, QStringList> offered = fields.spellingSuggestions;
    EXPECT_EQ(offered.keys().size(), 4);
    EXPECT_EQ(offered.value(k("shw")), (QStringList{k("show"), k("sew"), k("saw")}));
    EXPECT_EQ(vocabulary.vocabularyPasses(), passes) << "nothing changed, nothing is compared again";

    // "shw" becomes "shwo": the check of the word at the caret ranks it, the scan ranks nothing new.
    QTextCursor caret = input(*page)->textCursor();
    caret.setPosition(21);
    input(*page)->setTextCursor(caret);
    QTest::keyClicks(input(*page), QStringLiteral("o"));
    fire(ChatWritingController::kCheckDelay);
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(vocabulary.vocabularyPasses(), passes + 1);
    QHash<QString, QStringList> expected = offered;
    expected.remove(k("shw"));
    expected.insert(k("shwo"), {k("show"), k("shoe")});
    EXPECT_EQ(fields.spellingSuggestions, expected);

    // A vocabulary word close to "wnat" joins its suggestions at the next scan.
    vocabulary.recordUsage(project, k("wnats"));
    QTest::keyClicks(input(*page), QStringLiteral("w"));
    fire(ChatSpellingController::kScanDelay);
    EXPECT_TRUE(fields.spellingSuggestions.value(k("wnat")).contains(k("wnats")));
    EXPECT_EQ(fields.spellingSuggestions.value(k("teh")), expected.value(k("teh")));
}

TEST_F(ChatWritingPageTest, ABatchThatComesTooLateIsNotCachedAndIsAskedAgain) {
    auto page = make();
    window.holdReplies = true;
    input(*page)->setPlainText(QStringLiteral("teh wnat "));
    fire(ChatSpellingController::kScanDelay);
    ASSERT_EQ(window.held.size(), 1u);
    clock.advance(SpellingService::kReplyLimit);
    settle();
    EXPECT_TRUE(marks(*page).isEmpty());
    EXPECT_TRUE(page->state()->fields().trace.statusLines.last().endsWith(
        k(" | Spelling | Unavailable | 0 possible error(s)")));
    EXPECT_EQ(page->state()->fields().writing.spellingCache.keys(), QStringList{k("en-US:welcome")})
        << "only the warm-up's answer is kept";
    window.held.front()->success(
        EncodableMap{{k("supported"), true}, {k("misspelled"), EncodableList{true, true}}});
    settle();
    EXPECT_TRUE(marks(*page).isEmpty()) << "the late answer changes nothing";

    window.holdReplies = false;
    input(*page)->moveCursor(QTextCursor::End);
    QTest::keyClicks(input(*page), QStringLiteral("x"));
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(batches.last(), (QStringList{k("teh"), k("wnat")}));
    EXPECT_EQ(marks(*page), (QList<TextRange>{{0, 3}, {4, 8}}));
    EXPECT_EQ(clock.pendingDelays(), 0) << "every time limit ended with its reply";
}

TEST_F(ChatWritingPageTest, IgnoreAllAndAReplacementFromTheMenu) {
    auto page = make();
    QTest::keyClicks(input(*page), QStringLiteral("teh wnat helo "));
    fire(ChatSpellingController::kScanDelay);
    ASSERT_EQ(marks(*page).size(), 3);

    clickOn(*page, {0, 3});
    fire(ChatSpellingController::kWordMenuDelay);
    for (QPushButton* button : writing(*page).focusedWordOverlay()->findChildren<QPushButton*>())
        if (button->text() == k("Ignore All"))
            button->click();
    settle();
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(marks(*page), (QList<TextRange>{{4, 8}, {9, 13}}));

    clickOn(*page, {9, 13});
    fire(ChatSpellingController::kWordMenuDelay);
    for (QPushButton* button : writing(*page).focusedWordOverlay()->findChildren<QPushButton*>())
        if (button->text() == k("hello"))
            button->click();
    settle();
    EXPECT_EQ(input(*page)->text(), k("teh wnat hello "));
    EXPECT_EQ(input(*page)->textCursor().position(), 14);
}

TEST_F(ChatWritingPageTest, APredictionIsAcceptedWithTabAndWithEnterAndEnterSendsWhenNothingIsShown) {
    auto page = make();
    ChatCenterPageState& s = *page->state();
    s.fields().recipients.selectedProviderNames = {k("Gemini")};
    PredictionOverlayController* popup = writing(*page).predictionOverlay();

    QTest::keyClicks(input(*page), QStringLiteral("Please expl"));
    ASSERT_TRUE(popup->isShown());
    const QString first = popup->state()->items.first();
    ASSERT_TRUE(first.startsWith(k("expl")));
    QTest::keyClick(input(*page), Qt::Key_Tab);
    EXPECT_EQ(input(*page)->text(), k("Please ") + first);
    EXPECT_FALSE(popup->isShown());

    QTest::keyClicks(input(*page), QStringLiteral(" the resu"));
    ASSERT_TRUE(popup->isShown());
    const QString second = popup->state()->items.first();
    QTest::keyPress(input(*page), Qt::Key_Return);
    QTest::keyRelease(input(*page), Qt::Key_Return);
    EXPECT_EQ(input(*page)->text(), k("Please ") + first + k(" the ") + second) << "no line break, no send";

    // Esc drops the popup and the prepared completion; then Enter sends.
    QTest::keyClicks(input(*page), QStringLiteral(" qu"));
    ASSERT_TRUE(popup->isShown());
    QTest::keyClick(input(*page), Qt::Key_Escape);
    EXPECT_FALSE(popup->isShown());
    EXPECT_TRUE(s.fields().writing.inlineCompletion.isEmpty());
    QTest::keyClick(input(*page), Qt::Key_Return);
    for (int i = 0; i < 200 && !input(*page)->text().isEmpty(); ++i) {
        settle();
        clock.advanceToNextDeadline();
    }
    EXPECT_TRUE(input(*page)->text().isEmpty()) << "the prompt went out";
    EXPECT_FALSE(browser.calls.empty());
}

// Counts the Esc presses that reach the page past the chat input.
class EscapeWatcher : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++seen;
        return false;
    }
};

TEST_F(ChatWritingPageTest, EscDismissesOnlyWhatIsOfferedAndOtherwiseReachesTheWindow) {
    auto page = make();
    ChatWritingFields& w = page->state()->fields().writing;
    EscapeWatcher watcher;
    page->installEventFilter(&watcher);
    const auto dismissals = [&] {
        return std::count_if(page->state()->fields().trace.statusLines.begin(),
                             page->state()->fields().trace.statusLines.end(), [](const QString& line) {
                                 return line.endsWith(k(" | Smart Input | Suggestion dismissed"));
                             });
    };

    // A click into a correctly spelled word records its range and offers nothing.
    QTest::keyClicks(input(*page), QStringLiteral("good tea "));
    clickOn(*page, {0, 4});
    fire(ChatWritingController::kTapCheckDelay);
    ASSERT_EQ(w.suggestionRange, (TextRange{0, 4}));
    ASSERT_TRUE(w.smartSuggestions.isEmpty());
    ASSERT_TRUE(w.inlineCompletion.isEmpty());
    ASSERT_FALSE(writing(*page).predictionOverlay()->isShown());
    QTest::keyClick(input(*page), Qt::Key_Escape);
    EXPECT_EQ(watcher.seen, 1) << "Esc passes on to the window";
    EXPECT_EQ(dismissals(), 0);

    // With chips shown Esc dismisses them and stops there.
    w.smartSuggestions = {k("a"), k("b"), k("c"), k("d"), k("e"), k("f"), k("g"), k("h")};
    page->state()->rebuild();
    ASSERT_FALSE(writing(*page).chipIndices().isEmpty());
    QTest::keyClick(input(*page), Qt::Key_Escape);
    EXPECT_EQ(watcher.seen, 1) << "consumed by the chat input";
    EXPECT_EQ(dismissals(), 1);
    EXPECT_TRUE(w.smartSuggestions.isEmpty());
    EXPECT_FALSE(w.suggestionRange);
}

TEST_F(ChatWritingPageTest, ACommandAtTheStartGetsNoPredictionNoChipsAndNoMark) {
    auto page = make();
    ChatWritingFields& w = page->state()->fields().writing;
    PredictionOverlayController* popup = writing(*page).predictionOverlay();

    // "help" would complete to "helps", and Enter would take that instead of running \help.
    QTest::keyClicks(input(*page), QStringLiteral("\\help"));
    EXPECT_FALSE(popup->isShown());
    fire(ChatWritingController::kCheckDelay);
    EXPECT_TRUE(w.inlineCompletion.isEmpty());
    EXPECT_TRUE(w.smartSuggestions.isEmpty());
    QTest::keyClick(input(*page), Qt::Key_Return);
    settle();
    EXPECT_EQ(input(*page)->text(), k("\\help"));
    auto* commands = page->findChild<QDialog*>(ChatCommandsController::kCommandsDialog);
    ASSERT_NE(commands, nullptr) << "Enter ran the command";
    commands->findChild<QPushButton*>(ChatCommandsController::kCommandsDialog + k("-0"))->click();
    settle();

    // A misspelled-looking command gets no chips and no mark; the words after it still do.
    input(*page)->clear();
    input(*page)->setPlainText(QStringLiteral("  \\shw teh"));
    QTextCursor caret = input(*page)->textCursor();
    caret.setPosition(5);
    input(*page)->setTextCursor(caret);
    fire(ChatWritingController::kCheckDelay);
    EXPECT_TRUE(w.smartSuggestions.isEmpty());
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(marks(*page), (QList<TextRange>{{7, 10}}));
    EXPECT_TRUE(std::none_of(batches.begin(), batches.end(),
                             [](const QStringList& words) { return words.contains(k("shw")); }));

    // The same word later in the text is prose again.
    input(*page)->setPlainText(QStringLiteral("see \\shw now"));
    fire(ChatSpellingController::kScanDelay);
    EXPECT_EQ(marks(*page), (QList<TextRange>{{5, 8}}));
}

TEST_F(ChatWritingPageTest, LearnedWordsAndPhrasesReachTheirWorkbooks) {
    if (!vexa::test::haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    auto page = make();
    ChatCenterPageState& s = *page->state();
    s.fields().recipients.selectedProviderNames = {k("Gemini")};
    // The popup stays closed so that Enter sends.
    QTest::keyClicks(input(*page), QStringLiteral("Summarise teh, notes twice "));
    settle();
    QTest::keyClick(input(*page), Qt::Key_Escape);
    QTest::keyClick(input(*page), Qt::Key_Return);
    for (int i = 0; i < 200 && !input(*page)->text().isEmpty(); ++i) {
        settle();
        clock.advanceToNextDeadline();
    }
    ASSERT_TRUE(input(*page)->text().isEmpty());
    clock.advance(CustomWordService::kSaveDelay);
    settle();

    const std::optional<QString> words = CustomWordService(clock).ensureFile(project);
    ASSERT_TRUE(words);
    const std::optional<QJsonObject> vocabulary = vexa::test::readWithOpenpyxl(*words);
    ASSERT_TRUE(vocabulary);
    QStringList personal;
    for (const QString& row : rowsOf(*vocabulary, CustomWordService::kSheetName))
        if (row.section(u'|', 1, 1) == VocabularyEntry::kPersonal)
            personal << row.section(u'|', 0, 0) + u'=' + row.section(u'|', 2, 2);
    // "teh" is misspelled and followed by a comma; the others end at a blank.
    personal.sort();
    EXPECT_EQ(personal, (QStringList{k("Summarise=1"), k("notes=1"), k("twice=1")}));

    const std::optional<QJsonObject> phrases = vexa::test::readWithOpenpyxl(
        QDir(home.dataHome()).filePath(k("VexaAI/VexaAI_Phrase_Frequency.xlsx")));
    ASSERT_TRUE(phrases);
    const QStringList learned = rowsOf(*phrases, VSmartInputService::kSheetName);
    ASSERT_FALSE(learned.isEmpty());
    EXPECT_TRUE(learned.first().startsWith(k("Summarise teh|1|"))) << learned.first().toStdString();
}

TEST_F(ChatWritingPageTest, TheModeIsKeptAcrossARestartForEachStoredValue) {
    const struct {
        const char* stored;  // null: nothing stored yet
        bool movedOnce;      // the one-time move to General + Personal has run
        VSmartInputMode expected;
        const char* storedAfter;
    } cases[] = {
        {nullptr, false, VSmartInputMode::generalPersonal, "generalPersonal"},
        {"general", false, VSmartInputMode::generalPersonal, "generalPersonal"},
        {"off", true, VSmartInputMode::off, "off"},
        {"general", true, VSmartInputMode::general, "general"},
        {"generalPersonal", true, VSmartInputMode::generalPersonal, "generalPersonal"},
    };
    for (const auto& c : cases) {
        vexa::platform::PreferenceStore& preferences = AppPreferences::instance();
        preferences.remove(VSmartInputModeX::kModeKey);
        preferences.remove(VSmartInputModeX::kGeneralPersonalDefaultKey);
        if (c.stored)
            preferences.setString(VSmartInputModeX::kModeKey, k(c.stored));
        if (c.movedOnce)
            preferences.setBool(VSmartInputModeX::kGeneralPersonalDefaultKey, true);
        auto page = make();
        EXPECT_EQ(page->state()->fields().writing.smartInputMode, c.expected) << c.stored;
        EXPECT_EQ(preferences.getString(VSmartInputModeX::kModeKey), k(c.storedAfter)) << c.stored;
        EXPECT_EQ(preferences.getBool(VSmartInputModeX::kGeneralPersonalDefaultKey), true) << c.stored;
    }

    // Chosen on the Smart Input row, each mode comes back after a restart.
    for (const char* key : {"smart-input-off", "smart-input-general", "smart-input-general-personal"}) {
        VSmartInputMode chosen{};
        {
            auto page = make();
            page->findChild<QToolButton*>(k(key))->click();
            chosen = page->state()->fields().writing.smartInputMode;
        }
        auto restarted = make();
        EXPECT_EQ(restarted->state()->fields().writing.smartInputMode, chosen) << key;
        EXPECT_TRUE(restarted->findChild<QToolButton*>(k(key))->isChecked()) << key;
    }
}

TEST_F(ChatWritingPageTest, OffClearsEveryMarkAndChipAndStopsTheScans) {
    auto page = make();
    QTest::keyClicks(input(*page), QStringLiteral("wnat wnat "));
    fire(ChatSpellingController::kScanDelay);
    ASSERT_FALSE(marks(*page).isEmpty());
    page->findChild<QToolButton*>(k("smart-input-off"))->click();
    settle();
    EXPECT_TRUE(marks(*page).isEmpty());
    EXPECT_EQ(page->findChild<QLabel*>(k("vwrite-spell-chip-idle"))->text(),
              ChatWritingController::kSpellOffText);
    EXPECT_EQ(page->findChild<QLabel*>(k("vwrite-phrase-chip-idle"))->text(),
              ChatWritingController::kPhraseIdleText);
    QTest::keyClicks(input(*page), QStringLiteral("wnat "));
    EXPECT_FALSE(running(ChatSpellingController::kScanDelay));
    EXPECT_FALSE(writing(*page).predictionOverlay()->isShown());
}

}  // namespace
