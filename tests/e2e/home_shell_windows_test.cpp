// The program's window processes as a user meets them, on a real (virtual) X display with
// openbox: the launcher opens a page window below itself and brings it forward when asked
// again, the ToolBox window runs the DOS app as its own process and a draft editor it ends keeps
// its draft, the launcher keeps its place across a restart, and Ctrl+Shift+R brings a misplaced
// window back.
#include "platform/input.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xtest_input.h"
#include "platform/preference_store.h"
#include "tests/e2e/desktop_user.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

using vexa::platform::Key;
using vexa::platform::WindowId;
using vexa::platform::WindowInfo;
using vexa::platform::linux_backend::X11WindowSystem;
using vexa::platform::linux_backend::XTestInput;
using vexa::test::grabScreen;
using vexa::test::kDeadlineMs;
using vexa::test::Pointer;
using vexa::test::waitUntil;
using vexa::test::XvfbSession;

namespace {

const QString kTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");
const QString kBinary = QStringLiteral(VEXA_AI_BINARY);
// The accents of two page-bar tiles; each colour is used by that tile's outline only.
const QColor kSettingsAccent(0xD9, 0xA5, 0x14);
const QColor kToolBoxAccent(0xD5, 0x9A, 0x24);
const QColor kHelpAccent(0x00, 0xD8, 0x44);

bool toolsPresent() {
    for (const char* tool : {"Xvfb", "openbox", "xwd"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

QString procText(qint64 pid, const char* file) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray raw = f.readAll();
    raw.replace('\0', ' ');
    return QString::fromUtf8(raw);
}

// Running (not ended, not a zombie).
bool alive(qint64 pid) {
    const QString stat = procText(pid, "stat");
    if (stat.isEmpty())
        return false;
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    return close > 0 && stat.mid(close + 2, 1) != QLatin1String("Z");
}

// The box around every pixel of exactly `colour` inside `area`; empty when there is none.
QRect boxOf(const QImage& image, const QColor& colour, const QRect& area) {
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int px = inside.left(); px <= inside.right(); ++px)
            if (image.pixel(px, y) == colour.rgb())
                box = box.united(QRect(px, y, 1, 1));
    return box;
}

// Clicks at `at` until `done` holds (at most `timeoutMs`): a click that lands while the
// launcher is still placing itself is lost; one that did reach its tile and comes again only
// brings the same window forward.
bool clickUntil(Pointer& pointer, QPoint at, const std::function<bool()>& done, int timeoutMs = kDeadlineMs) {
    return waitUntil(
        [&] {
            pointer.click(at);
            return waitUntil(done, 3000);
        },
        timeoutMs);
}

std::string describe(const std::optional<WindowInfo>& info) {
    if (!info)
        return "no window";
    const QRect& r = info->rect;
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// One desktop with a user whose HOME holds a project, and the program's processes on it.
class HomeShellDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!toolsPresent())
            GTEST_SKIP() << "Xvfb, openbox and xwd are needed for real windows";
        ASSERT_TRUE(x.start()) << x.error().toStdString();
        env = x.environment();
        home = env.value(QStringLiteral("HOME"));
        prepareHome(home);
        windows = std::make_unique<X11WindowSystem>(x.display());
        ASSERT_TRUE(windows->isConnected());
    }

    // What the project set-up leaves behind: the chosen project in the preferences.
    static void prepareHome(const QString& folder) {
        const QString project = QDir(folder).filePath(QStringLiteral("Projects/Alpha"));
        ASSERT_TRUE(QDir().mkpath(project));
        vexa::platform::PreferenceStore prefs(
            QDir(folder).filePath(QStringLiteral(".config/VexaAI/preferences.json")));
        ASSERT_TRUE(prefs.setString(QStringLiteral("vexaHomePath"), project));
        ASSERT_TRUE(prefs.setString(QStringLiteral("currentProjectName"), QStringLiteral("Alpha")));
        ASSERT_TRUE(prefs.setString(QStringLiteral("assistantName"), QStringLiteral("Vexa")));
    }

    void TearDown() override {
        // Every process of the program on this desktop: the ones started here and the
        // windows they started in turn.
        for (auto& p : started) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        for (const QString& folder : homes())
            for (qint64 pid : programProcesses(folder))
                ::kill(pid_t(pid), SIGKILL);
        waitUntil(
            [this] {
                for (const QString& folder : homes())
                    if (!programProcesses(folder).empty())
                        return false;
                return true;
            },
            5000);
    }

    // The homes that programs were started with here.
    std::set<QString> homes() const {
        std::set<QString> all{home};
        for (const QString& log : logs)
            all.insert(QFileInfo(log).absolutePath());
        return all;
    }

    QString preferencesPath() const {
        return QDir(home).filePath(QStringLiteral(".config/VexaAI/preferences.json"));
    }
    std::optional<double> storedNumber(const QString& key) const {
        vexa::platform::PreferenceStore prefs(preferencesPath());
        return prefs.getDouble(key);
    }

    // The program with `arguments`, in this desktop's environment unless given another.
    QProcess& start(const QStringList& arguments = {}, std::optional<QProcessEnvironment> in = std::nullopt) {
        const QProcessEnvironment environment = in.value_or(env);
        started.push_back(std::make_unique<QProcess>());
        QProcess& p = *started.back();
        p.setProcessEnvironment(environment);
        p.setStandardOutputFile(QProcess::nullDevice());
        logs.push_back(QDir(environment.value(QStringLiteral("HOME")))
                           .filePath(QStringLiteral("vexa-%1.log").arg(started.size())));
        p.setStandardErrorFile(logs.back());
        p.start(kBinary, arguments);
        p.waitForStarted(5000);
        return p;
    }

    // Running processes of the program with this desktop's HOME, or with `withHome`.
    std::set<qint64> programProcesses(const QString& withHome = {}) const {
        std::set<qint64> found;
        const QString marker =
            QStringLiteral(" HOME=") + (withHome.isEmpty() ? home : withHome) + QLatin1Char(' ');
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || !alive(pid))
                continue;
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() !=
                QFileInfo(kBinary).canonicalFilePath())
                continue;
            if ((QLatin1Char(' ') + procText(pid, "environ") + QLatin1Char(' ')).contains(marker))
                found.insert(pid);
        }
        return found;
    }
    QString commandLine(qint64 pid) const { return procText(pid, "cmdline").trimmed(); }
    // What ran, for a failure's message.
    std::string processReport() const {
        QString text;
        for (qint64 pid : programProcesses())
            text += QStringLiteral("\n  %1: %2 %3")
                        .arg(pid)
                        .arg(commandLine(pid), QString::fromStdString(describe(mainWindow(pid))));
        for (const QString& path : logs) {
            QFile log(path);
            if (log.open(QIODevice::ReadOnly))
                text +=
                    QStringLiteral("\n  log %1: ").arg(path) + QString::fromUtf8(log.readAll().right(2000));
        }
        return text.toStdString();
    }

    // The program's main window of a process, shown on the desktop (or on `on`).
    std::optional<WindowInfo> mainWindow(qint64 pid, const X11WindowSystem* on = nullptr) const {
        const X11WindowSystem& desk = on ? *on : *windows;
        for (const WindowId w : desk.topLevelWindows()) {
            const auto info = desk.windowInfo(w);
            if (info && info->processId == pid && info->visible && info->title == kTitle)
                return info;
        }
        return std::nullopt;
    }
    // Main windows by process, for processes other than `except`.
    std::map<qint64, WindowInfo> otherMainWindows(qint64 except) const {
        std::map<qint64, WindowInfo> all;
        for (const WindowId w : windows->topLevelWindows()) {
            const auto info = windows->windowInfo(w);
            if (info && info->processId != except && info->visible && info->title == kTitle)
                all[info->processId] = *info;
        }
        return all;
    }

    // The launcher's bar once it is placed and drawn: the box of a tile's outline in it. The
    // notices of the project set-up cover the middle of the bar for a few seconds; the bar is
    // clear once the last tile (Help) shows.
    QRect tileOnScreen(const WindowInfo& window, const QColor& accent, const XvfbSession* on = nullptr) {
        QRect box;
        waitUntil(
            [&] {
                const QImage screen = grabScreen(on ? *on : x);
                box = boxOf(screen, accent, window.clientRect());
                const QRect help = boxOf(screen, kHelpAccent, window.clientRect());
                return box.width() > 20 && box.height() > 10 && help.width() > 20 && help.height() > 10;
            },
            12000);
        return box;
    }

    // A launcher placed at the top of the work area, of this desktop's session or of the one
    // `in` describes, on the display `on` shows.
    std::optional<WindowInfo> startLauncher(QProcess*& process,
                                            std::optional<QProcessEnvironment> in = std::nullopt,
                                            const X11WindowSystem* on = nullptr) {
        process = &start({}, in);
        const qint64 pid = process->processId();
        std::optional<WindowInfo> info;
        // Placed once it is the short bar across the top.
        waitUntil(
            [&] {
                info = mainWindow(pid, on);
                return info && info->rect.height() < 120 && info->rect.width() >= 900 && info->rect.y() < 40;
            },
            kDeadlineMs);
        return info;
    }

    // The ToolBox window, opened from a launcher's ToolBox tile below the launcher.
    struct ToolBox {
        qint64 pid = 0;
        WindowInfo window;
    };
    std::optional<ToolBox> openToolBox(QProcess*& launcher) {
        const std::optional<WindowInfo> bar = startLauncher(launcher);
        if (!bar)
            return std::nullopt;
        const QRect toolBoxTile = tileOnScreen(*bar, kToolBoxAccent);
        if (toolBoxTile.isEmpty())
            return std::nullopt;
        Pointer pointer(x.display());
        std::map<qint64, WindowInfo> others;
        if (!clickUntil(pointer, toolBoxTile.center(), [&] {
                others = otherMainWindows(launcher->processId());
                return others.size() == 1 && others.begin()->second.rect.y() >= bar->rect.bottom();
            }))
            return std::nullopt;
        return ToolBox{others.begin()->first, others.begin()->second};
    }

    // The centre of the ToolBox page's card `index` (0 the first). The cards fill the page's
    // column from its left, one below the other: each card's top edge is a one-pixel line that
    // runs 300 pixels across the column (text and the bar's tiles do not), and its bottom edge
    // another.
    std::optional<QPoint> toolBoxCard(const ToolBox& toolBox, int index) {
        const QRect client = toolBox.window.clientRect();
        std::optional<QPoint> card;
        waitUntil(
            [&] {
                const QImage screen = grabScreen(x);
                const int left = client.x() + 40;
                const auto lineOf = [&](int y) -> std::optional<QRgb> {
                    const QRgb colour = screen.pixel(left, y);
                    for (int px = left; px < left + 300; ++px)
                        if (screen.pixel(px, y) != colour)
                            return std::nullopt;
                    return colour;
                };
                std::vector<int> edges;
                for (int y = client.y() + 60; y < client.bottom() - 40; ++y) {
                    const std::optional<QRgb> line = lineOf(y);
                    if (line && lineOf(y - 1) != line && lineOf(y + 1) != line)
                        edges.push_back(y);
                }
                if (edges.size() < size_t(2 * index + 2))
                    return false;
                card = QPoint(left + 150, (edges[size_t(2 * index)] + edges[size_t(2 * index + 1)]) / 2);
                return true;
            },
            kDeadlineMs);
        return card;
    }

    // Opens the ToolBox app of card `index`: the process started for `appId`, once its window
    // shows; 0 when none.
    qint64 openToolBoxApp(const ToolBox& toolBox, int index, const QString& appId) {
        const std::optional<QPoint> card = toolBoxCard(toolBox, index);
        if (!card)
            return 0;
        Pointer pointer(x.display());
        qint64 pid = 0;
        clickUntil(pointer, *card, [&] {
            for (qint64 candidate : programProcesses())
                if (commandLine(candidate).contains(QStringLiteral("--vexa-toolbox-child=") + appId))
                    pid = candidate;
            return pid != 0 && mainWindow(pid).has_value();
        });
        return pid != 0 && mainWindow(pid) ? pid : 0;
    }

    XvfbSession x;
    QProcessEnvironment env;
    QString home;
    std::unique_ptr<X11WindowSystem> windows;
    std::vector<std::unique_ptr<QProcess>> started;
    // The error log of each start, in its HOME.
    std::vector<QString> logs;
    // Another session's home and display, for a test that needs them; they outlive its processes.
    QTemporaryDir otherHome;
    std::unique_ptr<XvfbSession> otherDisplay;
};

TEST_F(HomeShellDesktop, ASettingsWindowOpensBelowTheLauncherAndComesForwardWhenAskedAgain) {
    QProcess* launcher = nullptr;
    const std::optional<WindowInfo> bar = startLauncher(launcher);
    ASSERT_TRUE(bar) << describe(mainWindow(launcher->processId()));
    const QRect settingsTile = tileOnScreen(*bar, kSettingsAccent);
    ASSERT_FALSE(settingsTile.isEmpty());

    Pointer pointer(x.display());
    std::map<qint64, WindowInfo> others;
    ASSERT_TRUE(clickUntil(pointer, settingsTile.center(), [&] {
        others = otherMainWindows(launcher->processId());
        return others.size() == 1 && others.begin()->second.rect.y() >= bar->rect.bottom();
    })) << processReport();
    const qint64 settingsPid = others.begin()->first;
    const WindowInfo page = others.begin()->second;
    // Told its place when it started: the frame's top-left corner where it now is.
    const QString told = QStringLiteral("--vexa-content-page=2 --vexa-window-geometry=%1,%2,")
                             .arg(page.rect.x())
                             .arg(page.rect.y());
    EXPECT_TRUE(commandLine(settingsPid).contains(told)) << commandLine(settingsPid).toStdString();
    // Below the bar, at its left edge, inside the work area.
    EXPECT_GT(page.rect.y(), bar->rect.bottom()) << describe(page);
    EXPECT_LE(page.rect.y(), bar->rect.bottom() + 40) << describe(page);
    EXPECT_EQ(page.rect.x(), bar->rect.x()) << describe(page);
    const std::optional<QRect> work = windows->workArea(bar->rect);
    ASSERT_TRUE(work);
    EXPECT_TRUE(work->contains(page.rect)) << describe(page);

    // The launcher comes forward; the second press brings the same window forward.
    windows->activate(bar->id);
    ASSERT_TRUE(waitUntil([&] { return windows->foregroundWindow() == bar->id; }, kDeadlineMs));
    EXPECT_TRUE(
        clickUntil(pointer, settingsTile.center(), [&] { return windows->foregroundWindow() == page.id; }));
    EXPECT_EQ(programProcesses().size(), 2u) << "no second Settings process";
    EXPECT_EQ(otherMainWindows(launcher->processId()).size(), 1u);
}

// Another home on this display and another display with this home run the same program with the
// same page windows: each launcher opens and brings forward its own, never another session's, and
// closing one launcher closes only its own windows.
TEST_F(HomeShellDesktop, EachSessionOpensItsOwnPageWindowAndNeverAnothers) {
    // The page window of `withHome` showing Settings, once its window shows on `on`.
    const auto settingsWindow =
        [this](const QString& withHome,
               const X11WindowSystem& on) -> std::optional<std::pair<qint64, WindowInfo>> {
        for (qint64 pid : programProcesses(withHome))
            if (commandLine(pid).contains(QLatin1String("--vexa-content-page=2")))
                if (const std::optional<WindowInfo> shown = mainWindow(pid, &on))
                    return std::pair(pid, *shown);
        return std::nullopt;
    };
    // Clicks the Settings tile of a launcher until its session's Settings window is in front.
    const auto openSettings = [&](const WindowInfo& bar, const QString& withHome, const XvfbSession& display,
                                  X11WindowSystem& on) -> std::optional<std::pair<qint64, WindowInfo>> {
        on.activate(bar.id);
        if (!waitUntil([&] { return on.foregroundWindow() == bar.id; }, kDeadlineMs))
            return std::nullopt;
        const QRect tile = tileOnScreen(bar, kSettingsAccent, &display);
        if (tile.isEmpty())
            return std::nullopt;
        Pointer pointer(display.display());
        std::optional<std::pair<qint64, WindowInfo>> opened;
        clickUntil(pointer, tile.center(), [&] {
            opened = settingsWindow(withHome, on);
            return opened && on.foregroundWindow() == opened->second.id;
        });
        return opened && on.foregroundWindow() == opened->second.id ? opened : std::nullopt;
    };

    // Ann's session: her launcher and her Settings window.
    QProcess* annLauncher = nullptr;
    const std::optional<WindowInfo> annBar = startLauncher(annLauncher);
    ASSERT_TRUE(annBar) << processReport();
    const auto annSettings = openSettings(*annBar, home, x, *windows);
    ASSERT_TRUE(annSettings) << processReport();

    // Another home on the same display: its own Settings window, Ann's stays where it was.
    QTemporaryDir& bobHome = otherHome;
    ASSERT_TRUE(bobHome.isValid());
    prepareHome(bobHome.path());
    QProcessEnvironment bob = env;
    bob.insert(QStringLiteral("HOME"), bobHome.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        bob.remove(QString::fromLatin1(name));
    QProcess* bobLauncher = nullptr;
    const std::optional<WindowInfo> bobBar = startLauncher(bobLauncher, bob);
    ASSERT_TRUE(bobBar) << processReport();
    const auto bobSettings = openSettings(*bobBar, bobHome.path(), x, *windows);
    ASSERT_TRUE(bobSettings) << "Bob's click found no Settings window of his own" << processReport();
    EXPECT_NE(bobSettings->first, annSettings->first);
    EXPECT_TRUE(alive(annSettings->first));

    // Ann's home on another display (a second login, a remote desktop): its own window there.
    otherDisplay = std::make_unique<XvfbSession>();
    XvfbSession& far = *otherDisplay;
    ASSERT_TRUE(far.start()) << far.error().toStdString();
    X11WindowSystem farWindows(far.display());
    ASSERT_TRUE(farWindows.isConnected());
    QProcessEnvironment annFar = env;
    annFar.insert(QStringLiteral("DISPLAY"), far.display());
    QProcess* farLauncher = nullptr;
    const std::optional<WindowInfo> farBar = startLauncher(farLauncher, annFar, &farWindows);
    ASSERT_TRUE(farBar) << processReport();
    std::optional<std::pair<qint64, WindowInfo>> farSettings = openSettings(*farBar, home, far, farWindows);
    ASSERT_TRUE(farSettings) << "no Settings window of its own on the other display" << processReport();
    EXPECT_NE(farSettings->first, annSettings->first);
    EXPECT_NE(farSettings->first, bobSettings->first);

    // Ann's launcher, asked again, brings her own window forward.
    const auto annAgain = openSettings(*annBar, home, x, *windows);
    ASSERT_TRUE(annAgain);
    EXPECT_EQ(annAgain->first, annSettings->first);

    // Bob closes his launcher: his Settings window closes with it, Ann's windows stay.
    windows->close(bobBar->id);
    EXPECT_TRUE(waitUntil([&] { return !alive(bobSettings->first); }, kDeadlineMs)) << processReport();
    EXPECT_TRUE(waitUntil([&] { return !alive(bobLauncher->processId()); }, kDeadlineMs));
    EXPECT_TRUE(mainWindow(annSettings->first).has_value()) << "Bob's launcher closed Ann's window";
    EXPECT_TRUE(mainWindow(farSettings->first, &farWindows).has_value());
}

TEST_F(HomeShellDesktop, TheToolBoxWindowRunsTheDosAppAsItsOwnProcessAndEndsItWhenClosed) {
    QProcess* launcher = nullptr;
    const std::optional<ToolBox> toolBox = openToolBox(launcher);
    ASSERT_TRUE(toolBox) << processReport();
    EXPECT_TRUE(
        commandLine(toolBox->pid).contains(QLatin1String("--vexa-open-toolbox --vexa-window-geometry=")))
        << commandLine(toolBox->pid).toStdString();

    // The DOS Mode card is the first card of the ToolBox page.
    const qint64 dosPid = openToolBoxApp(*toolBox, 0, QStringLiteral("dos"));
    ASSERT_NE(dosPid, 0) << "no DOS app process";
    EXPECT_EQ(programProcesses().size(), 3u) << "one DOS app";
    EXPECT_TRUE(commandLine(dosPid).contains(QStringLiteral("--vexa-parent-pid=%1").arg(toolBox->pid)));

    // Closing the ToolBox window ends it and the app it started; the launcher goes on.
    windows->close(toolBox->window.id);
    EXPECT_TRUE(waitUntil([&] { return !alive(toolBox->pid); }, kDeadlineMs));
    EXPECT_TRUE(waitUntil([&] { return !alive(dosPid); }, kDeadlineMs))
        << "the DOS app outlived its ToolBox window";
    EXPECT_TRUE(alive(launcher->processId()));
}

// A ToolBox app ended from its ToolBox window is told to end rather than killed: the draft editor
// keeps what it had not saved yet, and no dialog holds it up.
TEST_F(HomeShellDesktop, ADraftEditorEndedFromTheToolBoxKeepsItsDraft) {
    QProcess* launcher = nullptr;
    const std::optional<ToolBox> toolBox = openToolBox(launcher);
    ASSERT_TRUE(toolBox) << processReport();
    // Quick Draft (Vdraft) is the third card.
    const qint64 draftPid = openToolBoxApp(*toolBox, 2, QStringLiteral("vdraft"));
    ASSERT_NE(draftPid, 0) << "no draft editor process" << processReport();
    const std::optional<WindowInfo> editor = mainWindow(draftPid);
    ASSERT_TRUE(editor);

    const QString draftFile =
        QDir(home).filePath(QStringLiteral(".local/share/VexaAI/Recovery/vdraft_latest.txt"));
    const auto draft = [&draftFile] {
        QFile file(draftFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    Pointer pointer(x.display());
    XTestInput keys(x.display());
    // Typed into the editor and kept by its save shortly after.
    ASSERT_TRUE(waitUntil(
        [&] {
            pointer.click(editor->clientRect().center());
            return keys.typeText(QStringLiteral("Draft A")) &&
                   waitUntil([&] { return draft().endsWith(QStringLiteral("Draft A")); }, 3000);
        },
        kDeadlineMs))
        << draft().toStdString();
    const QString saved = draft();

    // The next save cannot be written (a folder stands where the draft file goes): what is typed
    // now is held by the editor alone, as it is between a keystroke and its save.
    ASSERT_TRUE(QFile::remove(draftFile));
    ASSERT_TRUE(QDir().mkdir(draftFile));
    const QString log = QDir(home).filePath(QStringLiteral("vexa-1.log"));
    const auto failedSaves = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("Draft editor: recovery not saved") : 0;
    };
    const qsizetype failedBefore = failedSaves();
    ASSERT_TRUE(keys.typeText(QStringLiteral(" B")));
    ASSERT_TRUE(waitUntil([&] { return failedSaves() > failedBefore; }, kDeadlineMs)) << "the save was tried";
    ASSERT_TRUE(QDir().rmdir(draftFile));

    windows->close(toolBox->window.id);
    EXPECT_TRUE(waitUntil([&] { return !alive(draftPid); }, kDeadlineMs))
        << "the draft editor outlived its ToolBox window";
    EXPECT_TRUE(waitUntil([&] { return !alive(toolBox->pid); }, kDeadlineMs));
    EXPECT_EQ(draft(), saved + QStringLiteral(" B")) << "what the editor held when it was ended";
    EXPECT_TRUE(alive(launcher->processId()));
}

TEST_F(HomeShellDesktop, TheLauncherKeepsItsBoundsAcrossARestart) {
    QProcess* launcher = nullptr;
    std::optional<WindowInfo> bar = startLauncher(launcher);
    ASSERT_TRUE(bar);
    const QRect moved(150, 300, 1000, bar->rect.height());
    windows->setGeometry(bar->id, moved);
    ASSERT_TRUE(waitUntil([&] {
        const auto now = mainWindow(launcher->processId());
        return now && now->rect == moved;
    })) << describe(mainWindow(launcher->processId()));
    // The launcher notes where it is once a second, after its first placement is done (the
    // last of its three marks written: a launcher ended before it places itself anew).
    const auto stored = [this](const char* key, double value) {
        return std::abs(storedNumber(QString::fromLatin1(key)).value_or(-1e9) - value) < 1;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            vexa::platform::PreferenceStore prefs(preferencesPath());
            return prefs.getBool(QStringLiteral("launcherUpperLeftRC335")) == true &&
                   prefs.getBool(QStringLiteral("launcherLeftRC343")) == true &&
                   prefs.getBool(QStringLiteral("horizontalTopLeftDefaultRc326Applied")) == true &&
                   stored("developerHorizontalLauncherX", moved.x()) &&
                   stored("developerHorizontalLauncherY", moved.y()) &&
                   stored("developerHorizontalLauncherWidth", moved.width());
        },
        kDeadlineMs));

    launcher->terminate();
    ASSERT_TRUE(launcher->waitForFinished(kDeadlineMs));
    QProcess& again = start();
    std::optional<WindowInfo> restarted;
    EXPECT_TRUE(waitUntil(
        [&] {
            restarted = mainWindow(again.processId());
            // The bar's height is its own; where it is and how wide are remembered.
            return restarted && restarted->rect.topLeft() == moved.topLeft() &&
                   restarted->rect.width() == moved.width() && restarted->rect.height() < 120;
        },
        kDeadlineMs))
        << describe(restarted);
}

TEST_F(HomeShellDesktop, CtrlShiftRBringsAMisplacedWindowBack) {
    // A page window as the launcher starts it; started alone, nothing places it, so it stays
    // where the runner creates it, off the screen.
    QProcess& files = start({QStringLiteral("--vexa-content-page=3")});
    std::optional<WindowInfo> page;
    ASSERT_TRUE(waitUntil([&] { return (page = mainWindow(files.processId())).has_value(); }, kDeadlineMs));
    const std::optional<QRect> work = windows->workArea(QRect(0, 0, 10, 10));
    ASSERT_TRUE(work);
    // The window manager keeps a corner of it on the screen at most.
    EXPECT_FALSE(work->contains(page->rect)) << describe(page);

    windows->activate(page->id);
    ASSERT_TRUE(waitUntil([&] { return windows->foregroundWindow() == page->id; }, kDeadlineMs));
    XTestInput keys(x.display());
    // The shell may still be building its pages: the chord goes again until it is heard.
    EXPECT_TRUE(waitUntil(
        [&] {
            keys.sendKeys(vexa::platform::chordEvents({Key::Control, Key::Shift, Key::R}));
            return waitUntil(
                [&] {
                    const auto now = mainWindow(files.processId());
                    return now && work->contains(now->rect);
                },
                1000);
        },
        kDeadlineMs))
        << describe(mainWindow(files.processId())) << processReport();
}

}  // namespace
