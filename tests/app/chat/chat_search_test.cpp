#include "app/chat/chat_answers_view.h"
#include "app/chat/chat_center_page.h"
#include "app/chat/chat_center_view.h"
#include "app/chat/chat_search_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

using namespace vexa::app;
using vexa::test::spin;

namespace {

// Two projects with kept turns and answers, the first of them current.
class ChatSearch : public ::testing::Test {
protected:
    ChatSearch() {
        AppPreferences::resetForTesting();
        givenAnswer("Alpha", 3, "Claude", "Tomatoes want a sunny corner and deep watering.", day(2));
        givenAnswer("Beta", 7, "ChatGPT", "Slice the tomatoes thinly; salt them first.", day(4));
        VexaHomeService home;
        home.setHomePath(folder("Alpha"), QStringLiteral("Alpha"), false);
        home.saveProjectRootPath(root());
    }
    ~ChatSearch() override { AppPreferences::resetForTesting(); }

    static QDateTime day(int d) { return QDateTime(QDate(2025, 5, d), QTime(10, 0)); }
    QString root() const { return m_home.path() + QStringLiteral("/projects"); }
    QString folder(const QString& project) const { return root() + u'/' + project; }
    QString workbook(const QString& project) const {
        return folder(project) + QStringLiteral("/VexaAI/Bridge.xlsx");
    }
    void givenAnswer(const QString& project, qint64 turn, const QString& ai, const QString& text,
                     const QDateTime& at) {
        QDir().mkpath(folder(project) + QStringLiteral("/VexaAI"));
        const ExcelRepository::Target target{workbook(project), project, at};
        ExcelRepository::saveSessionTo(
            target, {}, QStringLiteral("s"), QString(),
            {ConversationTurn(QStringLiteral("About the garden"), ai, QString(), {.threadNumber = turn})});
        TurnAnswer answer;
        answer.threadNumber = turn;
        answer.provider = ai;
        answer.text = text;
        ExcelRepository::saveAnswerTo(target, answer);
    }
    void givenDamaged(const QString& project) {
        QFile file(workbook(project));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("damaged");
    }
    ChatSearchState::Scope scope() const { return {folder("Alpha"), QStringLiteral("Alpha"), root()}; }
    static QStringList shown(const ChatSearchDialog& dialog) {
        QStringList lines;
        for (int i = 0; i < dialog.results()->count(); ++i) {
            auto* label = qobject_cast<QLabel*>(dialog.results()->itemWidget(dialog.results()->item(i)));
            lines.append(label ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString());
        }
        return lines;
    }

    vexa::test::TestHome m_home;
};

TEST_F(ChatSearch, HitsComeAsTheUserTypesAndEnterOpensTheOneChosen) {
    ChatSearchState state(FileWork::OnCallerThread, AnswerSearchIndex::defaultPath());
    ChatSearchDialog dialog(state, QStringLiteral("English"));
    state.refresh(scope());
    spin();
    QSignalSpy opened(&dialog, &ChatSearchDialog::openRequested);
    QTest::keyClicks(dialog.field(), QStringLiteral("tomato*"));
    spin();
    EXPECT_EQ(shown(dialog),
              (QStringList{
                  "Beta · 2025-05-04 · ChatGPT · Chat# 7\nSlice the tomatoes thinly; salt them first.",
                  "Alpha · 2025-05-02 · Claude · Chat# 3\nTomatoes want a sunny corner and deep watering."}));
    QTest::keyClick(dialog.field(), Qt::Key_Down);
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    const SearchHit hit = opened[0][0].value<SearchHit>();
    EXPECT_EQ(hit.project, QStringLiteral("Alpha"));
    EXPECT_EQ(hit.turn, 3);
    EXPECT_EQ(hit.firstMark, QStringLiteral("Tomatoes"));

    // The AI filter narrows the hits; the list of AIs came from the index.
    auto* ai = dialog.findChild<QComboBox*>(QStringLiteral("chat-search-ai"));
    ASSERT_EQ(ai->count(), 3);
    ai->setCurrentIndex(ai->findText(QStringLiteral("ChatGPT")));
    spin();
    EXPECT_EQ(shown(dialog).size(), 1);

    QTest::keyClicks(dialog.field(), QStringLiteral(" cucumber"));
    spin();
    EXPECT_TRUE(shown(dialog).isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("chat-search-empty"))->isVisibleTo(&dialog));
}

// Hits come with the first letters of a word, and an answer kept while the search stays open is found
// without opening it again.
TEST_F(ChatSearch, AWordPartlyTypedFindsAndAnAnswerKeptMeanwhileIsFound) {
    ChatSearchState state(FileWork::OnCallerThread, AnswerSearchIndex::defaultPath());
    ChatSearchDialog dialog(state, QStringLiteral("English"));
    state.refresh(scope());
    spin();
    QTest::keyClicks(dialog.field(), QStringLiteral("Tomat"));
    spin();
    EXPECT_EQ(shown(dialog).size(), 2);

    givenAnswer("Beta", 8, "Claude", "Zucchini like the same sun as tomatoes.", day(5));
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("zucch"));
    spin();
    EXPECT_EQ(shown(dialog),
              QStringList{"Beta · 2025-05-05 · Claude · Chat# 8\nZucchini like the same sun as tomatoes."});
}

TEST_F(ChatSearch, TheFirstBuildShowsItsProgressOnAWorker) {
    ChatSearchState state(FileWork::OnWorkerThread, AnswerSearchIndex::defaultPath());
    ChatSearchDialog dialog(state, QStringLiteral("English"));
    std::vector<int> seen;
    QObject::connect(&state, &ChatSearchState::progressChanged,
                     [&] { seen.push_back(state.progress().value_or(-1)); });
    state.refresh(scope());
    ASSERT_TRUE(waitForQueuedFileWork(QDeadlineTimer(30000)));
    spin();
    EXPECT_EQ(seen, (std::vector<int>{0, 50, 100, -1}))
        << state.footer().toStdString() << " projects " << state.projects().join(u',').toStdString();
    EXPECT_FALSE(
        dialog.findChild<QProgressBar*>(QStringLiteral("chat-search-progress"))->isVisibleTo(&dialog));
    // Built: the next refresh shows no progress.
    seen.clear();
    state.refresh(scope());
    ASSERT_TRUE(waitForQueuedFileWork(QDeadlineTimer(30000)));
    spin();
    EXPECT_EQ(seen, std::vector<int>());
}

TEST_F(ChatSearch, TheFooterNamesAWorkbookThatCannotBeReadAndTheOthersAreSearched) {
    ChatSearchState state(FileWork::OnCallerThread, AnswerSearchIndex::defaultPath());
    ChatSearchDialog dialog(state, QStringLiteral("English"));
    givenDamaged("Beta");
    state.refresh(scope());
    spin();
    QTest::keyClicks(dialog.field(), QStringLiteral("tomatoes"));
    spin();
    EXPECT_EQ(shown(dialog).size(), 1);
    auto* footer = dialog.findChild<QLabel*>(QStringLiteral("chat-search-footer"));
    EXPECT_TRUE(footer->isVisibleTo(&dialog));
    EXPECT_TRUE(footer->text().startsWith(QStringLiteral("Not read, searched as last indexed: ")));
    EXPECT_TRUE(footer->text().contains(QDir::toNativeSeparators(workbook("Beta"))))
        << footer->text().toStdString();
}

// A link where the index belongs is said once in the footer, refresh after refresh, and the
// index is not built again behind it.
TEST_F(ChatSearch, TheFooterSaysOnceThatALinkAtTheIndexIsRefused) {
    const QString path = AnswerSearchIndex::defaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(m_home.path() + QStringLiteral("/elsewhere"), path));
    ChatSearchState state(FileWork::OnCallerThread, path);
    for (int refresh = 0; refresh < 2; ++refresh) {
        state.refresh(scope());
        spin();
    }
    EXPECT_EQ(state.footer(), AnswerSearchIndex::linkRefusal(path));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
}

// The dialog speaks each UI language, the footer too, and turns when the language does; English stays
// as written.
TEST_F(ChatSearch, TheDialogSpeaksTheUiLanguage) {
    ChatSearchState state(FileWork::OnCallerThread, AnswerSearchIndex::defaultPath());
    givenDamaged("Beta");
    state.refresh(scope());
    spin();
    ChatSearchDialog dialog(state, QStringLiteral("English"));
    auto* ai = dialog.findChild<QComboBox*>(QStringLiteral("chat-search-ai"));
    auto* project = dialog.findChild<QComboBox*>(QStringLiteral("chat-search-project"));
    auto* from = dialog.findChild<QDateEdit*>(QStringLiteral("chat-search-from"));
    auto* empty = dialog.findChild<QLabel*>(QStringLiteral("chat-search-empty"));
    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("chat-search-progress"));
    const auto words = [&] {
        return QStringList{dialog.windowTitle(), dialog.field()->placeholderText(), ai->itemText(0),
                           project->itemText(0), from->specialValueText(),          progress->format(),
                           empty->text(),        state.footer().section(u':', 0, 0)};
    };
    EXPECT_EQ(words(), (QStringList{"Search all chats", "Search every prompt and answer", "All AIs",
                                    "All projects", "Any day", "Building the search index… %p%",
                                    "Nothing found.", "Not read, searched as last indexed"}));
    const struct {
        const char* language;
        const char* title;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"繁體中文", "搜尋所有對話", Qt::LeftToRight},
        {"简体中文", "搜索所有对话", Qt::LeftToRight},
        {"Español", "Buscar en todos los chats", Qt::LeftToRight},
        {"हिन्दी", "सभी चैट में खोजें", Qt::LeftToRight},
        {"العربية", "البحث في كل المحادثات", Qt::RightToLeft},
        {"اردو", "تمام چیٹس میں تلاش کریں", Qt::RightToLeft},
    };
    const QStringList english = words();
    for (const auto& c : cases) {
        dialog.setLanguage(QString::fromUtf8(c.language));
        const QStringList shown = words();
        EXPECT_EQ(shown[0], QString::fromUtf8(c.title)) << c.language;
        EXPECT_EQ(dialog.layoutDirection(), c.direction) << c.language;
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_NE(shown[i], english[i]) << c.language << " " << english[i].toStdString();
        EXPECT_TRUE(progress->format().endsWith(QStringLiteral("%p%"))) << c.language;
        EXPECT_TRUE(state.footer().contains(QDir::toNativeSeparators(workbook("Beta")))) << c.language;
    }
}

// Ctrl+Shift+F in the Chat Center, a word, and a hit of another project: the project is switched the
// usual way, and the Chat Center built for it opens the turn with its Answers view at the word.
TEST_F(ChatSearch, AHitOfAnotherProjectSwitchesProjectAndOpensItsTurnThere) {
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    QStringList switches;
    ChatCenterPageArgs args;
    args.language = QStringLiteral("English");
    args.projectDirectory = folder("Alpha");
    args.onHomePathChanged = [&](const QString& to) { switches.append(to); };
    auto page =
        std::make_unique<ChatCenterPage>(args, nullptr, vexa::test::offlinePageEnvironment(clock, timers));
    page->resize(1100, 900);
    page->show();
    spin();
    QTest::keyClick(page.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    spin();
    auto* dialog = page->findChild<ChatSearchDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->focusWidget(), dialog->field());
    QTest::keyClicks(dialog->field(), QStringLiteral("SLICE"));
    spin();
    ASSERT_EQ(dialog->results()->count(), 1);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_EQ(switches, QStringList{folder("Beta")});

    // What the shell does on a switch: the project changes and the Chat Center is built anew.
    page.reset();
    VexaHomeService().setHomePath(folder("Beta"), QStringLiteral("Beta"), false);
    args.projectDirectory = folder("Beta");
    page = std::make_unique<ChatCenterPage>(args, nullptr, vexa::test::offlinePageEnvironment(clock, timers));
    page->resize(1100, 900);
    page->show();
    spin();
    spin();
    auto* number = page->findChild<QLineEdit*>(QStringLiteral("chat-center-number"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), QStringLiteral("7"));
    auto* answers = page->findChild<ChatAnswersView*>();
    ASSERT_NE(answers, nullptr);
    QStringList selected;
    for (auto* text : answers->findChildren<QPlainTextEdit*>())
        selected.append(text->textCursor().selectedText());
    EXPECT_TRUE(selected.contains(QStringLiteral("Slice"))) << selected.join(u'|').toStdString();
    EXPECT_FALSE(ChatSearchState::takeKeptFor(folder("Beta")).has_value()) << "opened once";
}

// The results in each look, saved for a person to look at when VEXA_SEARCH_SHOTS names a folder;
// the marked words stay readable in every one.
TEST_F(ChatSearch, ResultsInEachLook) {
    givenAnswer("Gamma", 2, "Gemini", "مَكْتَبَةٌ كَبِيرَةٌ في المدينة، والطماطم في الحديقة", day(6));
    ChatSearchState state(FileWork::OnCallerThread, AnswerSearchIndex::defaultPath());
    state.refresh(scope());
    spin();
    const QString shots = qEnvironmentVariable("VEXA_SEARCH_SHOTS");
    for (const QString& look : {QStringLiteral("White"), QStringLiteral("Black"),
                                QStringLiteral("Deep Green"), QStringLiteral("Arabic")}) {
        const bool arabic = look == QStringLiteral("Arabic");
        QWidget window;
        window.resize(760, 520);
        applyVexaTheme(&window, vexaThemeFor(arabic ? QStringLiteral("Deep Green") : look));
        if (arabic)
            window.setLayoutDirection(Qt::RightToLeft);
        const QString language = arabic ? QStringLiteral("العربية") : QStringLiteral("English");
        auto* dialog = new ChatSearchDialog(state, language, &window);
        dialog->setWindowFlags(Qt::Widget);
        dialog->resize(760, 520);
        dialog->show();
        window.show();
        state.setQuery(QString());
        dialog->field()->setText(arabic ? QStringLiteral("مكتبة") : QStringLiteral("tomato*"));
        spin();
        EXPECT_GE(dialog->results()->count(), 1) << look.toStdString();
        const QPalette palette = dialog->palette();
        const VexaTheme theme = vexaThemeOf(dialog);
        EXPECT_GE(vexaContrastRatio(theme.textColor, theme.inputFill), 4.5) << look.toStdString();
        EXPECT_GE(
            vexaContrastRatio(palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText)),
            4.5)
            << look.toStdString();
        if (arabic) {
            EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
            EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("ابحث في كل طلب وإجابة"));
        }
        if (!shots.isEmpty())
            window.grab().save(
                QDir(shots).filePath(QStringLiteral("search_%1.png").arg(look).replace(u' ', u'_')));
    }
}

}  // namespace
