// The draft editor holding a table, in a window of its own on a real display: the window's native
// handle changes when the table's web engine starts, and the editor's controls and keys must go on
// working after it. Driven as a user drives it: the table pasted from the clipboard with Ctrl+V,
// clicks on the buttons the accessibility tree shows, and keys from the keyboard (XTest).
#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/input.h"
#include "platform/linux/xtest_input.h"
#include "tests/e2e/desktop_user.h"
#include "tests/e2e/real_browser_desktop.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>
#include <optional>
#include <vector>

namespace vexa::test {
namespace {

using platform::AutomationCondition;
using platform::Key;
using platform::linux_backend::XTestInput;

const QString kTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");
const QByteArray kTableHtml = "<table><tr><th>Name</th><th>Role</th></tr>"
                              "<tr><td>Alice</td><td>Engineer</td></tr></table>";

// The screen position inside the second row's first cell of the one table drawn on the page:
// the canvas around the empty point `empty`. The table's borders are the only long dark lines
// there.
std::optional<QPoint> firstCellOfSecondRow(const QImage& screen, QPoint empty) {
    const QRgb canvas = screen.pixel(empty);
    const auto reach = [&](QPoint step) {
        QPoint p = empty;
        while (screen.rect().contains(p + step) && screen.pixel(p + step) == canvas)
            p += step;
        return p;
    };
    const QRect page(QPoint(reach({-1, 0}).x(), reach({0, -1}).y()), QPoint(reach({1, 0}).x(), empty.y()));
    std::vector<std::pair<int, int>> lines;  // row, left end
    for (int y = page.top(); y <= page.bottom(); ++y) {
        int run = 0;
        for (int x = page.left(); x <= page.right(); ++x) {
            run = qGray(screen.pixel(x, y)) < 100 ? run + 1 : 0;
            if (run == 80) {
                // A border drawn two pixels wide is one line.
                if (lines.empty() || y - lines.back().first > 3)
                    lines.emplace_back(y, x - run + 1);
                break;
            }
        }
    }
    if (lines.size() < 3)
        return std::nullopt;
    return QPoint(lines[1].second + 12, (lines[1].first + lines[2].first) / 2);
}

enum class Step { CloseButton, Escape, ClearAll, DeleteTable };

struct TableWindowCase {
    const char* label;
    Step step;
    bool closes;   // the editor's window closes
    QString kept;  // else: what the draft keeps once the table's text is gone ("" for nothing)
};

void PrintTo(const TableWindowCase& c, std::ostream* os) { *os << c.label; }

class DraftTableWindow : public ::testing::Test {
protected:
    void SetUp() override {
        bool skip = false;
        if (const QString problem = shared.start(skip); !problem.isEmpty()) {
            if (skip)
                GTEST_SKIP() << problem.toStdString();
            FAIL() << problem.toStdString();
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "xclip is needed to put a table on the clipboard";
        const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
        ASSERT_TRUE(QDir().mkpath(project));
        // The preference store of this test's home, not of an earlier test's.
        app::AppPreferences::resetForTesting();
        app::VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
        app::AppPreferences::resetForTesting();
    }

    void TearDown() override {
        for (QProcess* p : {program.get(), clipboardOwner.get(), beneath.get()}) {
            if (!p || p->state() == QProcess::NotRunning)
                continue;
            p->kill();
            p->waitForFinished(10000);
        }
    }

    platform::WindowSystem& windows() { return shared.desktop->windowSystem(); }

    QString log() const { return QDir(home.path()).filePath(QStringLiteral("vexa.log")); }
    QString logTail() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(3000)) : QString();
    }

    // The draft's recovery file of `key` ("" when there is none).
    QString recovery(const char* key) const {
        QFile file(QDir(home.dataHome())
                       .filePath(QStringLiteral("VexaAI/Recovery/%1.txt").arg(QString::fromLatin1(key))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The draft editor as a ToolBox app window, placed on the screen and in front.
    bool startEditor(QString& problem) {
        QProcessEnvironment env = shared.a11y.environment();
        for (const char* var :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.insert(QString::fromLatin1(var), qEnvironmentVariable(var));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardOutputFile(QProcess::nullDevice());
        program->setStandardErrorFile(log());
        program->start(QStringLiteral(VEXA_AI_BINARY), {QStringLiteral("--vexa-toolbox-child=vdraft")});
        if (!program->waitForStarted(10000)) {
            problem = QStringLiteral("vexa_ai did not start");
            return false;
        }
        const qint64 pid = program->processId();
        if (!waitUntil([&] { return (window = shownWindowOf(windows(), pid, kTitle)) != 0; }, kDeadlineMs)) {
            problem = QStringLiteral("the editor showed no window\n") + logTail();
            return false;
        }
        const QRect place(100, 40, 1200, 900);
        windows().setGeometry(window, place);
        windows().activate(window, {.forceInput = true, .raise = true, .setActive = true, .setFocus = true});
        if (!waitUntil([&] { return windows().foregroundWindow() == window; }, kDeadlineMs)) {
            problem = QStringLiteral("the editor's window did not come to the front");
            return false;
        }
        // The window opens on a loading view; a user types once the editor shows.
        if (!waitUntil(
                [&] {
                    return element(AutomationCondition::nameEquals(QStringLiteral("Clear All"))) != nullptr;
                },
                kDeadlineMs)) {
            problem = QStringLiteral("the editor did not replace the loading view\n") + logTail();
            return false;
        }
        return true;
    }

    // The first element of the program's windows that `condition` matches; null when none.
    platform::ElementPtr element(const AutomationCondition& condition) {
        for (platform::WindowId id : windows().topLevelWindows()) {
            const auto info = windows().windowInfo(id);
            if (!info || info->processId != program->processId())
                continue;
            const auto frame = shared.desktop->platform().automation.elementFromWindow(id);
            if (!frame.ok())
                continue;
            const auto found = frame.value->findFirst(condition);
            if (found.ok() && found.value)
                return found.value;
        }
        return nullptr;
    }

    bool clickOn(const platform::ElementPtr& found) {
        const auto rect = found ? found->boundingRectangle() : std::nullopt;
        if (!rect || rect->isEmpty())
            return false;
        Pointer pointer(shared.xvfb.display());
        return pointer.click(rect->center());
    }

    // xclip holds the clipboard with the table as HTML until the test ends.
    bool offerTable() {
        clipboardOwner = std::make_unique<QProcess>();
        clipboardOwner->setProcessEnvironment(shared.xvfb.environment());
        clipboardOwner->start(QStringLiteral("xclip"),
                              {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                               QStringLiteral("-quiet"), QStringLiteral("-t"), QStringLiteral("text/html"),
                               QStringLiteral("-i")});
        if (!clipboardOwner->waitForStarted(10000))
            return false;
        clipboardOwner->write(kTableHtml);
        clipboardOwner->waitForBytesWritten(10000);
        clipboardOwner->closeWriteChannel();
        // Owned once another client can read the table from it.
        return waitUntil(
            [this] {
                const QString targets = shared.xvfb.runClient(
                    QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                     QStringLiteral("-t"), QStringLiteral("TARGETS")});
                return targets.contains(QStringLiteral("text/html"));
            },
            kDeadlineMs, 100);
    }

    // The editor's client area, the caret put there, and the table pasted with Ctrl+V.
    void pasteTable(QRect& client) {
        ASSERT_TRUE(offerTable()) << "xclip did not take the clipboard";
        const std::optional<platform::WindowInfo> info = windows().windowInfo(window);
        ASSERT_TRUE(info);
        client = info->clientRect();
        XTestInput keys(shared.xvfb.display());
        Pointer pointer(shared.xvfb.display());
        ASSERT_TRUE(pointer.click(client.center()));
        ASSERT_TRUE(keys.typeText(QStringLiteral("Intro")));
        keys.sendKeys(platform::chordEvents({Key::Return}));
        keys.sendKeys(platform::chordEvents({Key::Control, Key::V}));
    }

    // A window of one known colour over the whole screen, for the editor to be put in front of.
    bool coverScreen(QRgb colour) {
        const QString name = QColor(colour).name();
        beneath = std::make_unique<QProcess>();
        beneath->setProcessEnvironment(shared.xvfb.environment());
        beneath->start(QStringLiteral("xlogo"), {QStringLiteral("-bg"), name, QStringLiteral("-fg"), name});
        if (!beneath->waitForStarted(10000))
            return false;
        // xlogo does not name its process on its window: found by its title, the only one.
        platform::WindowId id = 0;
        const auto find = [&] {
            for (platform::WindowId each : windows().topLevelWindows()) {
                const auto info = windows().windowInfo(each);
                if (info && info->visible && info->title == QStringLiteral("xlogo"))
                    id = each;
            }
            return id != 0;
        };
        if (!waitUntil(find, kDeadlineMs))
            return false;
        const QRect screen(0, 0, 1600, 1000);
        windows().setGeometry(id, screen);
        return waitUntil([&] { return grabScreen(shared.xvfb).pixel(screen.center()) == colour; },
                         kDeadlineMs);
    }

    SharedBrowserDesktop& shared = SharedBrowserDesktop::instance();
    TestHome home;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<QProcess> clipboardOwner;
    std::unique_ptr<QProcess> beneath;
    platform::WindowId window = 0;
};

class DraftTableWindowTest : public DraftTableWindow,
                             public ::testing::WithParamInterface<TableWindowCase> {};

// The table's web engine needs another kind of window surface than plain widgets: while it starts,
// the editor's window must keep covering what is beneath it, all the way until the table shows.
TEST_F(DraftTableWindow, NeverShowsTheWindowBeneathWhileTheTableLoads) {
    if (QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
        GTEST_SKIP() << "xlogo is needed for a window of a known colour";
    const QRgb magenta = qRgb(255, 0, 255);
    ASSERT_TRUE(coverScreen(magenta)) << "the window beneath did not show";
    QString problem;
    ASSERT_TRUE(startEditor(problem)) << problem.toStdString();
    QRect client;
    pasteTable(client);
    if (HasFatalFailure())
        return;

    int grabs = 0;
    int seeThrough = 0;  // the grabs where the colour beneath showed inside the editor
    const bool tableShown = waitUntil(
        [&] {
            const QImage screen = grabScreen(shared.xvfb);
            ++grabs;
            bool shows = false;
            for (int y = client.top() + 4; y < client.bottom() - 4 && !shows; y += 16)
                for (int x = client.left() + 4; x < client.right() - 4 && !shows; x += 16)
                    shows = screen.pixel(x, y) == magenta;
            seeThrough += shows ? 1 : 0;
            return firstCellOfSecondRow(screen, {client.center().x(), client.bottom() - 80}).has_value();
        },
        kDeadlineMs, 0);
    EXPECT_TRUE(tableShown) << "the table never showed\n" << logTail().toStdString();
    EXPECT_EQ(seeThrough, 0) << "the window beneath showed through in " << seeThrough << " of " << grabs
                             << " screenshots";
}

// Each control on a table loaded and being edited: the caret in a cell, where the user's keys go
// to the page.
TEST_P(DraftTableWindowTest, EachControlDoesItsJobWithATableLoaded) {
    QString problem;
    ASSERT_TRUE(startEditor(problem)) << problem.toStdString();
    QRect client;
    pasteTable(client);
    if (HasFatalFailure())
        return;
    XTestInput keys(shared.xvfb.display());
    Pointer pointer(shared.xvfb.display());
    ASSERT_TRUE(waitUntil([&] { return recovery("vdraft_rich_html").contains(QStringLiteral("<table")); },
                          kDeadlineMs))
        << "the table was not pasted; draft: " << recovery("vdraft_latest").toStdString()
        << logTail().toStdString();

    // Into a cell, once the table editor shows the table: typed there, the keys reach the page.
    static const QRegularExpression typedInACell(QStringLiteral("<td>[^<]*Zed"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The canvas is empty in the middle, under the table.
            const std::optional<QPoint> cell =
                firstCellOfSecondRow(grabScreen(shared.xvfb), {client.center().x(), client.bottom() - 80});
            if (!cell || !pointer.click(*cell) || !keys.typeText(QStringLiteral("Zed")))
                return false;
            return waitUntil([&] { return recovery("vdraft_rich_html").contains(typedInACell); }, 3000);
        },
        kDeadlineMs))
        << "no key reached a cell: " << recovery("vdraft_rich_html").toStdString();

    const QString draft = recovery("vdraft_latest");
    switch (GetParam().step) {
    case Step::CloseButton:
        ASSERT_TRUE(clickOn(element(AutomationCondition::nameEquals(QStringLiteral("Close")))));
        break;
    case Step::Escape:
        keys.sendKeys(platform::chordEvents({Key::Escape}));
        break;
    case Step::ClearAll:
        ASSERT_TRUE(clickOn(element(AutomationCondition::nameEquals(QStringLiteral("Clear All")))));
        break;
    case Step::DeleteTable: {
        const platform::ElementPtr button =
            element(AutomationCondition::nameEquals(QStringLiteral("Table ▾")));
        const std::optional<QRect> at = button ? button->boundingRectangle() : std::nullopt;
        ASSERT_TRUE(at);
        // The menu opens below the button.
        const QRect below(at->left(), at->bottom() + 4, 120, 120);
        const QImage before = grabScreen(shared.xvfb).copy(below);
        ASSERT_TRUE(clickOn(button));
        ASSERT_TRUE(waitUntil([&] { return grabScreen(shared.xvfb).copy(below) != before; }, kDeadlineMs))
            << "no menu opened";
        // Its last entry, from the keyboard.
        keys.sendKeys(platform::chordEvents({Key::Up}));
        keys.sendKeys(platform::chordEvents({Key::Return}));
        break;
    }
    }

    if (GetParam().closes) {
        // The ToolBox app window closes, keeping the draft.
        EXPECT_TRUE(program->waitForFinished(kDeadlineMs)) << "the editor did not close";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(recovery("vdraft_latest").contains(QStringLiteral("Zed"))) << draft.toStdString();
        return;
    }
    const auto done = [&] {
        const QString now = recovery("vdraft_latest");
        return !now.contains(QStringLiteral("Alice")) &&
               (GetParam().kept.isEmpty() ? now.trimmed().isEmpty() : now.contains(GetParam().kept));
    };
    EXPECT_TRUE(waitUntil(done, kDeadlineMs))
        << "before: " << draft.toStdString() << "\nafter: " << recovery("vdraft_latest").toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Steps, DraftTableWindowTest,
                         ::testing::Values(TableWindowCase{"CloseButton", Step::CloseButton, true, {}},
                                           TableWindowCase{"Escape", Step::Escape, true, {}},
                                           TableWindowCase{"ClearAll", Step::ClearAll, false, {}},
                                           TableWindowCase{"DeleteTable", Step::DeleteTable, false,
                                                           QStringLiteral("Intro")}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexa::test
