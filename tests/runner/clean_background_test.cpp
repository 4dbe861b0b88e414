// The Clean Background window: its pure rules as tables, and the window itself on the
// offscreen platform with the main window and the other windows on a simulated desktop.
#include "runner/clean_background.h"

#include "engine/standard_codec.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"
#include "runner/runner_window.h"
#include "runner/window_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

using namespace vexa::runner;
using namespace vexa::engine;
using vexa::platform::ManualClock;
using vexa::platform::WindowId;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimWindow;

namespace {

// ---- Pure rules -------------------------------------------------------------------------

TEST(CleanBackgroundRules, ColourFollowsTheAppearanceExactly) {
    const struct {
        const char* appearance;
        QColor colour;
    } cases[] = {
        {"Deep Green", QColor(3, 20, 15)},   {"Deep Blue", QColor(6, 20, 38)},
        {"White", QColor(255, 255, 255)},    {"white", QColor(25, 28, 31)},
        {"Black", QColor(25, 28, 31)},       {"", QColor(25, 28, 31)},
        {"Deep Green ", QColor(25, 28, 31)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanBackgroundColor(QString::fromUtf8(c.appearance)), c.colour) << c.appearance;
}

TEST(CleanBackgroundRules, MinimumSizeAndFallbackFrameScaleWithDpi) {
    EXPECT_EQ(CleanBackgroundMinimumSize(96), QSize(160, 80));
    EXPECT_EQ(CleanBackgroundMinimumSize(144), QSize(240, 120));
    EXPECT_EQ(CleanBackgroundMinimumSize(120), QSize(200, 100));
    EXPECT_EQ(CleanBackgroundFallbackFrame(96), QMargins(8, 32, 8, 8));
    EXPECT_EQ(CleanBackgroundFallbackFrame(144), QMargins(12, 48, 12, 12));
}

TEST(CleanBackgroundRules, RectangleTable) {
    const QRect work96(0, 0, 1920, 1040);
    const QRect work144(0, 0, 2880, 1560);
    const QMargins frame96 = CleanBackgroundFallbackFrame(96);
    const QMargins frame144 = CleanBackgroundFallbackFrame(144);
    const struct {
        const char* name;
        CleanBackgroundRectInput input;
        QRect expected;
    } cases[] = {
        // A fifth of the 340 pixels below the owner, plus the frame; the title bar and
        // two lower borders tucked under the owner's lower edge (700).
        {"fifth of the space at 96",
         {work96, QRect(100, 100, 800, 600), 96, frame96, 0, {}},
         QRect(100, 652, 812, 108)},
        {"fifth of the space at 144",
         {work144, QRect(150, 150, 1200, 900), 144, frame144, 0, {}},
         QRect(150, 978, 1218, 162)},
        {"requested height at 96",
         {work96, QRect(100, 100, 800, 600), 96, frame96, 150, {}},
         QRect(100, 652, 812, 150)},
        {"requested height is logical",
         {work144, QRect(150, 150, 1200, 900), 144, frame144, 100, {}},
         QRect(150, 978, 1218, 150)},
        {"current height wins",
         {work96, QRect(100, 100, 800, 600), 96, frame96, 150, 300},
         QRect(100, 652, 812, 300)},
        {"a current height of 0 falls back to the fifth",
         {work96, QRect(100, 100, 800, 600), 96, frame96, 150, 0},
         QRect(100, 652, 812, 108)},
        {"owner near the right edge: narrowed to the work area",
         {work96, QRect(1900, 100, 800, 600), 96, frame96, 0, {}},
         QRect(1900, 652, 20, 108)},
        {"owner beyond the right edge: one pixel inside",
         {work96, QRect(2500, 100, 800, 600), 96, frame96, 0, {}},
         QRect(1919, 652, 1, 108)},
        {"owner left of the work area",
         {work96, QRect(-300, 100, 800, 600), 96, frame96, 0, {}},
         QRect(0, 652, 812, 108)},
        {"owner below the work area: one pixel of space, held at the bottom",
         {work96, QRect(100, 500, 800, 600), 96, frame96, 0, {}},
         QRect(100, 999, 812, 41)},
        {"owner above the work area: held at the top",
         {work96, QRect(100, -700, 800, 600), 96, frame96, 0, {}},
         QRect(100, 0, 812, 268)},
        {"height at most the work area's",
         {work96, QRect(100, 100, 800, 600), 96, frame96, 5000, {}},
         QRect(100, 0, 812, 1040)},
        {"work area with an offset",
         {QRect(1920, 40, 1280, 984), QRect(2000, 100, 600, 400), 96, frame96, 0, {}},
         QRect(2000, 452, 612, 144)},
        {"no work area",
         {std::nullopt, QRect(100, 100, 800, 600), 96, frame96, 0, {}},
         QRect(8, 8, 800, 200)},
        {"no owner rectangle", {work96, std::nullopt, 96, frame96, 0, {}}, QRect(8, 8, 800, 200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeCleanBackgroundRect(c.input), c.expected) << c.name;
}

TEST(CleanBackgroundRules, InsertAfterTheLowestWindowOfTheProgram) {
    ManualClock clock;
    SimDesktop desktop(clock);
    const auto own = desktop.ownProcess();
    const auto otherInstance = desktop.addProcess(QStringLiteral("/opt/VexaAI/vexa_ai"));
    const auto otherProgram = desktop.addProcess(QStringLiteral("/usr/bin/gedit"));
    const auto add = [&](vexa::platform::ProcessId process, auto&& adjust) {
        SimWindow w;
        w.processId = process;
        adjust(w);
        return desktop.addWindow(w);
    };
    const auto plain = [](SimWindow&) {};
    // Added bottom first: each new window goes on top.
    add(otherProgram, plain);
    const WindowId hidden = add(own, [](SimWindow& w) { w.visible = false; });
    const WindowId minimised = add(own, [](SimWindow& w) { w.minimized = true; });
    const WindowId otherCleanBackground =
        add(otherInstance, [](SimWindow& w) { w.properties.insert(kCleanBackgroundProperty, 1); });
    const WindowId otherInstanceWindow = add(otherInstance, plain);
    add(otherProgram, plain);
    const WindowId main = add(own, plain);
    const WindowId self = add(own, [](SimWindow& w) { w.properties.insert(kCleanBackgroundProperty, 1); });
    const WindowId topmost = add(own, [](SimWindow& w) { w.topmost = true; });
    const auto& windows = desktop.windowSystem();

    EXPECT_EQ(CleanBackgroundInsertAfter(windows, self), otherInstanceWindow)
        << "another instance's windows count; hidden, minimised, topmost and Clean Background ones do not";
    desktop.window(otherInstanceWindow)->minimized = true;
    EXPECT_EQ(CleanBackgroundInsertAfter(windows, self), main);
    for (WindowId id : {main, topmost})
        desktop.window(id)->minimized = true;
    EXPECT_EQ(CleanBackgroundInsertAfter(windows, self), 0) << "nothing left to go under";
    Q_UNUSED(hidden);
    Q_UNUSED(minimised);
    Q_UNUSED(otherCleanBackground);
}

// The same program for another home on this display is another program: its Clean Background is
// not asked to come back, and ours does not go under its windows.
TEST(CleanBackgroundOrder, AnotherSessionsInstanceIsAnotherProgram) {
    ManualClock clock;
    SimDesktop desktop(clock);
    const auto own = desktop.ownProcess();
    const auto otherHome = desktop.addProcess(QStringLiteral("/opt/VexaAI/vexa_ai"));
    vexa::platform::ProcessSession elsewhere = SimDesktop::kSession;
    elsewhere.home = QStringLiteral("/home/other");
    desktop.setProcessSession(otherHome, elsewhere);
    const auto sibling = desktop.addProcess(QStringLiteral("/opt/VexaAI/vexa_ai"));
    const auto add = [&](vexa::platform::ProcessId process, bool cleanBackground) {
        SimWindow w;
        w.processId = process;
        if (cleanBackground)
            w.properties.insert(kCleanBackgroundProperty, 1);
        return desktop.addWindow(w);
    };
    // Added bottom first; theirs lowest and topmost.
    add(otherHome, false);
    const WindowId siblingCleanBackground = add(sibling, true);
    const WindowId main = add(own, false);
    add(otherHome, true);

    ASSERT_TRUE(PostCleanBackgroundRestore(desktop.windowSystem()));
    ASSERT_EQ(desktop.instanceMessages().size(), 1);
    EXPECT_EQ(desktop.instanceMessages()[0].target, siblingCleanBackground);
    const WindowId self = add(own, true);
    EXPECT_EQ(CleanBackgroundInsertAfter(desktop.windowSystem(), self), main);
}

// ---- The window -------------------------------------------------------------------------

EncodableMap Flags(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
    EncodableMap map;
    for (const auto& [key, value] : entries)
        map.emplace(QString::fromUtf8(key), value);
    return map;
}

double Number(const EncodableMap& reply, const char* key) {
    const auto it = reply.find(QString::fromUtf8(key));
    const double* value = it == reply.end() ? nullptr : it->second.getIf<double>();
    return value ? *value : -1;
}

bool Flag(const EncodableMap& reply, const char* key) {
    const auto it = reply.find(QString::fromUtf8(key));
    const bool* value = it == reply.end() ? nullptr : it->second.getIf<bool>();
    return value && *value;
}

QRect ReplyRect(const EncodableMap& reply) {
    return QRect(int(Number(reply, "x")), int(Number(reply, "y")), int(Number(reply, "width")),
                 int(Number(reply, "height")));
}

class CleanBackgroundWindowTest : public testing::Test {
protected:
    void SetUp() override {
        CleanBackgroundState::Process() = {};
        ASSERT_TRUE(m_window.Create(kRunnerTitle, kOnScreenOrigin, kRunnerSize))
            << m_window.LastError().toStdString();
        // The main window as the desktop sees it, below another program's window.
        SimWindow main;
        main.id = WindowId(m_window.WindowHandle());
        main.processId = m_desktop.ownProcess();
        main.rect = QRect(100, 100, 800, 600);
        m_main = m_desktop.addWindow(main);
        m_desktop.activate(m_main, {});
        SimWindow other;
        other.processId = m_otherProgram;
        m_otherOnTop = m_desktop.addWindow(other);
    }

    void TearDown() override {
        DestroyOwnedCleanBackground(m_window);
        CleanBackgroundState::Process() = {};
    }

    CleanBackgroundWindow* Window() const { return CleanBackgroundState::Process().window; }

    // Creates the window as the first sync would, and lets the simulated desktop know
    // it as the real one would (there the toolkit's window is the desktop's window).
    WindowId CreateKnownWindow() {
        EXPECT_TRUE(CreateCleanBackgroundWindow(m_window, ComputeCleanBackgroundRect(m_window, false)));
        SimWindow cb;
        cb.id = Window()->DesktopId();
        cb.processId = m_desktop.ownProcess();
        cb.rect = Window()->PhysicalFrameRect();
        cb.visible = false;
        cb.properties.insert(kCleanBackgroundProperty, 1);
        return m_desktop.addWindow(cb);
    }

    // The smallest whole window the user can size it to (the offscreen platform has no
    // device scaling, so logical and physical pixels agree).
    QSize MinimumOuterSize() const {
        const QMargins frame = Window()->PhysicalFrame();
        return Window()->minimumSize().grownBy(frame);
    }

    // Where the window goes under the main window (bottom edge 700) with the frame it
    // has now: the toolkit's frame once it was shown, the assumed one before.
    QRect UnderMainWindow(int height) const {
        const QMargins f = Window()->PhysicalFrame();
        return QRect(100, 700 - 2 * f.bottom() - f.top(), 812, height);
    }
    int FifthOfTheSpace() const {
        const QMargins f = Window()->PhysicalFrame();
        return 340 / 5 + f.top() + f.bottom();
    }

    EncodableMap Sync(EncodableMap args) { return SyncCleanBackground(m_window, args); }

    ManualClock m_clock;
    SimDesktop m_desktop{m_clock};
    RunnerWindow m_window{EngineProject::fromDataFolder(QStringLiteral(VEXA_DATA_DIR)), m_desktop.platform()};
    vexa::platform::ProcessId m_otherProgram = m_desktop.addProcess(QStringLiteral("/usr/bin/gedit"));
    WindowId m_main = 0;
    WindowId m_otherOnTop = 0;
};

TEST_F(CleanBackgroundWindowTest, FirstSyncShowsTheWindowJustBelowTheProgramsLowestWindow) {
    // Another instance's window lies below ours, another program's below that.
    SimWindow instance;
    instance.processId = m_desktop.addProcess(QStringLiteral("/opt/VexaAI/vexa_ai"));
    const WindowId otherInstance = m_desktop.addWindow(instance);
    m_desktop.placeBelow(otherInstance, m_main);
    SimWindow bottom;
    bottom.processId = m_otherProgram;
    const WindowId otherAtBottom = m_desktop.addWindow(bottom);
    m_desktop.placeBelow(otherAtBottom, otherInstance);
    const WindowId cb = CreateKnownWindow();
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("VexaAI - Clean Background"));
    EXPECT_FALSE(Window()->isVisible()) << "created hidden";

    const EncodableMap reply = Sync(Flags({{"enabled", 1}}));
    EXPECT_TRUE(Flag(reply, "success"));
    EXPECT_EQ(*reply.at(QStringLiteral("errorCode")).getIf<std::int64_t>(), 0);
    EXPECT_TRUE(Flag(reply, "visible"));
    EXPECT_FALSE(Flag(reply, "temporarilyClosed"));
    EXPECT_EQ(ReplyRect(reply), QRect(100, 652, 812, 108));
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(m_desktop.zOrder(), (QList<WindowId>{m_otherOnTop, m_main, otherInstance, cb, otherAtBottom}))
        << "other programs' windows between ours stay above it";
}

TEST_F(CleanBackgroundWindowTest, FailedRestackAnswersFailureButKeepsTheWindow) {
    // At 144 DPI; the desktop does not know the new window, so the z-order step fails.
    m_desktop.monitors().first().dpi = 144;
    m_desktop.window(m_main)->rect = QRect(150, 150, 1200, 900);
    m_desktop.monitors().first().workArea = QRect(0, 0, 2880, 1560);
    m_desktop.monitors().first().geometry = QRect(0, 0, 2880, 1600);
    const EncodableMap reply = Sync(Flags({{"enabled", 1}}));
    EXPECT_FALSE(Flag(reply, "success"));
    EXPECT_EQ(*reply.at(QStringLiteral("errorCode")).getIf<std::int64_t>(), kCleanBackgroundRestackFailed);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->PhysicalFrameRect(), QRect(150, 978, 1218, 162));
    EXPECT_EQ(ReplyRect(reply), QRect(100, 652, 812, 108)) << "the reply is in logical pixels";
    EXPECT_EQ(MinimumOuterSize(), QSize(240, 120));
}

TEST_F(CleanBackgroundWindowTest, MinimumSizeAtStandardDpi) {
    CreateKnownWindow();
    EXPECT_EQ(MinimumOuterSize(), QSize(160, 80));
}

TEST_F(CleanBackgroundWindowTest, DisablingHidesWithoutDestroyingAndEnablingShowsItWhereTheUserLeftIt) {
    const EncodableMap none = Sync(Flags({{"enabled", 0}}));
    EXPECT_TRUE(Flag(none, "success"));
    EXPECT_FALSE(Flag(none, "visible"));
    EXPECT_EQ(none.count(QStringLiteral("x")), 0u) << "no window, no rectangle";
    EXPECT_EQ(Window(), nullptr);

    CreateKnownWindow();
    Sync(Flags({{"enabled", 1}}));
    Window()->PlaceAt(QRect(300, 700, 500, 250));  // the user moved and sized it
    const EncodableMap hidden = Sync(Flags({{"enabled", 0}}));
    EXPECT_TRUE(Flag(hidden, "success"));
    EXPECT_FALSE(Flag(hidden, "visible"));
    EXPECT_EQ(ReplyRect(hidden), QRect(300, 700, 500, 250));
    ASSERT_NE(Window(), nullptr);

    const EncodableMap shown = Sync(Flags({{"enabled", 1}}));
    EXPECT_TRUE(Flag(shown, "visible"));
    EXPECT_EQ(ReplyRect(shown), QRect(300, 700, 500, 250));
}

TEST_F(CleanBackgroundWindowTest, ABooleanFlagReadsAsAbsent) {
    CreateKnownWindow();
    const EncodableMap reply = Sync(Flags({{"enabled", false}}));
    EXPECT_TRUE(Flag(reply, "visible")) << "enabled sent as a boolean counts as set";
}

TEST_F(CleanBackgroundWindowTest, UserCloseHidesItUntilAReopen) {
    CreateKnownWindow();
    Sync(Flags({{"enabled", 1}}));
    EXPECT_FALSE(Window()->close()) << "closing does not destroy it";
    EXPECT_FALSE(Window()->isVisible());

    const EncodableMap closed = Sync(Flags({{"enabled", 1}, {"resetHeight", 1}}));
    EXPECT_TRUE(Flag(closed, "success"));
    EXPECT_TRUE(Flag(closed, "temporarilyClosed"));
    EXPECT_FALSE(Flag(closed, "visible"));

    const EncodableMap reopened = Sync(Flags({{"enabled", 1}, {"reopen", 1}}));
    EXPECT_TRUE(Flag(reopened, "success"));
    EXPECT_FALSE(Flag(reopened, "temporarilyClosed"));
    EXPECT_TRUE(Flag(reopened, "visible"));
}

TEST_F(CleanBackgroundWindowTest, ReopenKeepsTheHeightAndResetHeightAppliesTheRequest) {
    CreateKnownWindow();
    Sync(Flags({{"enabled", 1}, {"height", 150}}));
    Window()->PlaceAt(QRect(400, 800, 500, 300));

    EXPECT_EQ(ReplyRect(Sync(Flags({{"reopen", 1}, {"height", 150}}))), UnderMainWindow(300));
    EXPECT_EQ(ReplyRect(Sync(Flags({{"resetHeight", 1}, {"height", 150}}))), UnderMainWindow(150));
    EXPECT_EQ(ReplyRect(Sync(Flags({{"resetHeight", 1}}))), UnderMainWindow(std::max(FifthOfTheSpace(), 80)))
        << "no height: a fifth of the space below the main window, plus the frame, never below the smallest "
           "size";
}

TEST_F(CleanBackgroundWindowTest, AppearanceRepaintsInItsColour) {
    CreateKnownWindow();
    Sync(Flags({{"appearance", "Deep Blue"}}));
    EXPECT_EQ(Window()->grab().toImage().pixelColor(5, 5), QColor(6, 20, 38));
    Sync(Flags({{"appearance", "Black"}}));
    EXPECT_EQ(CleanBackgroundState::Process().colour, QColor(25, 28, 31));
    EXPECT_EQ(Window()->grab().toImage().pixelColor(5, 5), QColor(25, 28, 31));
}

TEST_F(CleanBackgroundWindowTest, ZOrderIsLeftAloneWhileAnotherProgramIsInFront) {
    const WindowId cb = CreateKnownWindow();
    Sync(Flags({{"enabled", 1}}));
    m_desktop.raise(cb);
    m_desktop.activate(m_otherOnTop, {});
    const QList<WindowId> before = m_desktop.zOrder();
    EXPECT_TRUE(Flag(Sync(Flags({{"enabled", 1}})), "success"));
    EXPECT_EQ(m_desktop.zOrder(), before);

    m_desktop.activate(m_main, {});
    EXPECT_TRUE(Flag(Sync(Flags({{"enabled", 1}})), "success"));
    EXPECT_EQ(m_desktop.zOrder().indexOf(cb), m_desktop.zOrder().indexOf(m_main) + 1)
        << "with our window in front it goes back under it";
}

TEST_F(CleanBackgroundWindowTest, WithEveryProgramWindowMinimisedAForcedPlacementPutsItOnTop) {
    const WindowId cb = CreateKnownWindow();
    Sync(Flags({{"enabled", 1}}));
    m_desktop.show(m_main, vexa::platform::ShowCommand::Minimize);
    EXPECT_TRUE(Flag(Sync(Flags({{"reopen", 1}})), "success"));
    EXPECT_EQ(m_desktop.zOrder().first(), cb);
}

TEST_F(CleanBackgroundWindowTest, RestoreAsksTheTopmostCleanBackgroundOfThisProgram) {
    EXPECT_FALSE(Flag(RestoreCleanBackground(m_window), "success")) << "none exists yet";

    const WindowId cb = CreateKnownWindow();
    Sync(Flags({{"enabled", 1}, {"height", 150}}));
    Window()->PlaceAt(QRect(100, 652, 812, 300));
    Window()->close();
    Window()->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(CleanBackgroundState::Process().temporarilyClosed);

    // Another program's window with the same property is not ours to ask.
    SimWindow foreign;
    foreign.processId = m_otherProgram;
    foreign.properties.insert(kCleanBackgroundProperty, 1);
    m_desktop.addWindow(foreign);

    EXPECT_TRUE(Flag(RestoreCleanBackground(m_window), "success"));
    ASSERT_FALSE(m_desktop.instanceMessages().isEmpty());
    EXPECT_EQ(m_desktop.instanceMessages().last().target, cb);
    QCoreApplication::processEvents();
    EXPECT_FALSE(CleanBackgroundState::Process().temporarilyClosed);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_FALSE(Window()->isMinimized());
    EXPECT_EQ(Window()->PhysicalFrameRect(), UnderMainWindow(150))
        << "a minimised window gets the requested height back";
    EXPECT_EQ(m_desktop.zOrder().indexOf(cb), m_desktop.zOrder().indexOf(m_main) + 1);
}

TEST_F(CleanBackgroundWindowTest, AnotherInstancesWindowAboveOursIsTheOneAsked) {
    CreateKnownWindow();
    SimWindow theirs;
    theirs.processId = m_desktop.addProcess(QStringLiteral("/opt/VexaAI/vexa_ai"));
    theirs.properties.insert(kCleanBackgroundProperty, 1);
    const WindowId their = m_desktop.addWindow(theirs);
    EXPECT_TRUE(Flag(RestoreCleanBackground(m_window), "success"));
    EXPECT_EQ(m_desktop.instanceMessages().last().target, their);
}

TEST_F(CleanBackgroundWindowTest, DestroyedWithItsOwnerAndUnmarked) {
    const WindowId cb = CreateKnownWindow();
    Sync(Flags({{"enabled", 1}}));
    QPointer<CleanBackgroundWindow> window = Window();
    DestroyOwnedCleanBackground(m_window);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(CleanBackgroundState::Process().owner, nullptr);
    EXPECT_FALSE(m_desktop.window(cb)->properties.contains(kCleanBackgroundProperty));
    const EncodableMap reply = Sync(Flags({{"enabled", 0}}));
    EXPECT_EQ(reply.count(QStringLiteral("x")), 0u);
}

TEST_F(CleanBackgroundWindowTest, ChannelMethodsQueueOnTheWorkerAndAnswerMaps) {
    ChannelMethodTable table;
    RegisterCleanBackgroundWindowMethods(table);
    EXPECT_EQ(table.placement(QStringLiteral("syncCleanBackground"), ServeOn::GuiThread), ServeOn::Worker);
    EXPECT_EQ(table.placement(QStringLiteral("restoreCleanBackground"), ServeOn::GuiThread), ServeOn::Worker);

    const auto call = [&](const QString& method, EncodableValue args) {
        EncodableMap reply;
        table.dispatch(m_window, {method, std::move(args)},
                       std::make_unique<MethodResult>([&reply](const QByteArray& bytes) {
                           if (auto decoded = codec::decodeReply(bytes); decoded && decoded->value().asMap())
                               reply = *decoded->value().asMap();
                       }));
        return reply;
    };
    CreateKnownWindow();
    const EncodableMap sync = call(QStringLiteral("syncCleanBackground"), EncodableValue("not a map"));
    EXPECT_TRUE(Flag(sync, "success")) << "a non-map argument reads as no arguments";
    EXPECT_TRUE(Flag(sync, "visible"));
    for (const char* key :
         {"success", "errorCode", "temporarilyClosed", "visible", "x", "y", "width", "height"})
        EXPECT_EQ(sync.count(QString::fromUtf8(key)), 1u) << key;
    const EncodableMap restore = call(QStringLiteral("restoreCleanBackground"), {});
    EXPECT_EQ(restore.size(), 1u);
    EXPECT_TRUE(Flag(restore, "success"));
}

}  // namespace
