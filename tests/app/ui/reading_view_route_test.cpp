#include "app/ui/reading_view_route.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace vexa::app;
using vexa::test::k;

namespace {

// Animations advance only when the test moves this clock.
class ManualAnimationDriver final : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_elapsed; }
    // Frame by frame, as a display would.
    void advanceBy(qint64 ms) {
        for (qint64 step = 0; step < ms; step += 16) {
            m_elapsed += std::min<qint64>(16, ms - step);
            advance();
        }
    }

private:
    qint64 m_elapsed = 0;
};

struct Outcome {
    bool done = false;
    QString error;
};

QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

// A window with a page bar drawn as two tiles: Settings (with an action) and the ToolBox
// tile (without one). App screens are 300 × 200 in the middle of the window.
class ReadingViewRouteTest : public ::testing::Test {
protected:
    ReadingViewRouteTest() {
        window.resize(800, 600);
        chat = new QWidget(&window);
        chat->setGeometry(0, 52, 800, 548);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));

        home.attachTo(&window);
    }

    // Routes still open end with their window; their waiting callers go on from the event
    // loop, so let them finish before the test ends.
    ~ReadingViewRouteTest() override {
        qDeleteAll(window.findChildren<ReadingViewRoute*>(Qt::FindDirectChildrenOnly));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    Level3AppsHooks makeHooks() {
        Level3AppsHooks hooks;
        hooks.mounted = [this] { return mounted; };
        hooks.destinationAt = [this](QPoint position) -> std::function<void()> {
            ++lookups;
            if (!settingsTile.contains(position))
                return {};
            return [this] {
                actions.append(k("settings"));
                openWhenActionRan = home.openLevel3Apps();
            };
        };
        hooks.toolBoxTileRect = [this] { return std::optional<QRect>(toolBoxTile); };
        hooks.closingTransition = [this](QWidget*, std::function<void()> done) {
            transitions.push_back(std::move(done));
        };
        return hooks;
    }

    std::shared_ptr<Outcome> open(const QString& app, const QString& parent, QWidget* context = nullptr) {
        auto outcome = std::make_shared<Outcome>();
        track(showReadingViewRoute(screen(), context ? context : chat, app, nullptr, parent), outcome);
        return outcome;
    }

    static ReadingViewRoute::Builder screen() {
        return [](QWidget* parent) {
            auto* content = new QLabel(k("App screen"), parent);
            content->setFixedSize(300, 200);
            return content;
        };
    }

    QList<ReadingViewRoute*> routes() const { return ReadingViewRoute::routesOf(&window); }

    // A tap delivered to `route` itself, even when another route lies above it.
    static void tapOn(QWidget* route, QPoint position) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(position), QPointF(route->mapToGlobal(position)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(route, &event);
        }
    }

    void endTransition(std::size_t index) {
        transitions.at(index)();
        QCoreApplication::processEvents();
    }

    void dismissNotice() {
        ASSERT_NE(home.noticeDialog(), nullptr);
        home.noticeDialog()->findChild<QPushButton*>()->click();
        QCoreApplication::processEvents();
    }

    int noticeDialogs() const {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->objectName() == k("level3-notice") && widget->isVisible();
        return count;
    }

    QWidget window;
    QWidget* chat = nullptr;
    const QRect settingsTile{100, 10, 80, 32};
    const QRect toolBoxTile{300, 10, 80, 32};
    const QPoint emptyBarrier{700, 560};
    bool mounted = true;
    int lookups = 0;
    QStringList actions;
    QMap<QString, QString> openWhenActionRan;
    std::vector<std::function<void()>> transitions;
    Level3Apps home{makeHooks()};
};

TEST_F(ReadingViewRouteTest, OneAppPerMenuWithTheNoticeOnlyForADifferentApp) {
    const auto first = open(k("Vdraft"), k("Chat Center"));
    ASSERT_EQ(routes().size(), 1);
    EXPECT_FALSE(first->done);
    EXPECT_EQ(home.openLevel3Apps(), (QMap<QString, QString>{{k("Chat Center"), k("Vdraft")}}));

    // The same app again: refused silently.
    EXPECT_TRUE(open(k("Vdraft"), k("Chat Center"))->done);
    EXPECT_EQ(routes().size(), 1);
    EXPECT_FALSE(home.level3NoticeOpen());

    // A different app: refused with the notice, and never two notices at once.
    EXPECT_TRUE(open(k("Vmarkup"), k("Chat Center"))->done);
    EXPECT_TRUE(open(k("Vmarkup"), k("Chat Center"))->done);
    EXPECT_EQ(routes().size(), 1);
    EXPECT_TRUE(home.level3NoticeOpen());
    EXPECT_EQ(noticeDialogs(), 1);
    ASSERT_NE(home.noticeDialog(), nullptr);
    EXPECT_EQ(home.noticeDialog()->windowTitle(), k("App already open"));
    QStringList texts;
    for (const QLabel* label : home.noticeDialog()->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(Level3Apps::kNoticeText));
    dismissNotice();
    EXPECT_FALSE(home.level3NoticeOpen());

    // While the editor is still closing, a new request is refused; after that it opens again.
    tapOn(routes().first(), emptyBarrier);
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_TRUE(open(k("Vdraft"), k("Chat Center"))->done);
    EXPECT_FALSE(first->done);
    endTransition(0);
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(home.openLevel3Apps().isEmpty());
    EXPECT_TRUE(actions.isEmpty()) << "an empty part of the barrier only closes";

    const auto again = open(k("Vdraft"), k("Chat Center"));
    EXPECT_FALSE(again->done);
    EXPECT_EQ(routes().size(), 1);
}

TEST_F(ReadingViewRouteTest, TapsAreIgnoredWhileClosingWhenNotTopmostAndOnTheToolBoxTile) {
    const auto lower = open(k("Vdraft"), k("ToolBox"));
    const auto upper = open(k("Vmarkup"), k("ToolBox"));
    ASSERT_EQ(routes().size(), 2) << "the ToolBox menu is never refused by the guard";
    ReadingViewRoute* bottom = routes()[0];
    ReadingViewRoute* top = routes()[1];
    EXPECT_TRUE(top->isCurrent());
    EXPECT_FALSE(bottom->isCurrent());

    tapOn(bottom, emptyBarrier);
    EXPECT_EQ(routes().size(), 2);
    EXPECT_EQ(lookups, 0);

    // The ToolBox tile through the barrier: swallowed with the notice; both stay open.
    tapOn(top, toolBoxTile.center());
    EXPECT_EQ(routes().size(), 2);
    EXPECT_TRUE(transitions.empty());
    EXPECT_TRUE(home.level3NoticeOpen());
    dismissNotice();

    // Another tile: the upper route closes first, then the tile's action runs.
    tapOn(top, settingsTile.center());
    EXPECT_TRUE(top->isClosing());
    EXPECT_EQ(routes(), QList<ReadingViewRoute*>{bottom});
    EXPECT_TRUE(actions.isEmpty());
    tapOn(top, settingsTile.center());  // closing: ignored
    EXPECT_EQ(lookups, 1);
    ASSERT_EQ(transitions.size(), 1u);
    endTransition(0);
    EXPECT_TRUE(upper->done);
    EXPECT_EQ(actions, QStringList{k("settings")});
    // The lower app is still open and still recorded under its menu.
    EXPECT_EQ(openWhenActionRan, (QMap<QString, QString>{{k("ToolBox"), k("Vdraft")}}));
    EXPECT_TRUE(bottom->isCurrent());

    tapOn(bottom, toolBoxTile.center());
    EXPECT_EQ(routes().size(), 1) << "still guarded while a ToolBox app is open";
    dismissNotice();
    tapOn(bottom, emptyBarrier);
    endTransition(1);
    EXPECT_TRUE(lower->done);
    EXPECT_TRUE(home.openLevel3Apps().isEmpty());
    EXPECT_EQ(actions.size(), 1);
}

TEST_F(ReadingViewRouteTest, ActionRunsAfterTheCloseWithTheRecordAlreadyGone) {
    const auto editor = open(k("Vdraft"), k("Chat Center"));
    ReadingViewRoute* route = routes().first();
    ASSERT_NE(route->appScreen(), nullptr);
    EXPECT_EQ(route->geometry(), window.rect());

    // A tap on the app screen is the app's own.
    tapOn(route, route->appScreen()->geometry().center());
    EXPECT_FALSE(route->isClosing());

    // The page bar lies under the barrier: a click there reaches the route.
    ASSERT_EQ(window.childAt(settingsTile.center()), route);
    QTest::mouseClick(route, Qt::LeftButton, {}, route->mapFrom(&window, settingsTile.center()));
    EXPECT_TRUE(route->isClosing());
    EXPECT_TRUE(actions.isEmpty());
    endTransition(0);
    EXPECT_TRUE(editor->done);
    EXPECT_EQ(actions, QStringList{k("settings")});
    EXPECT_TRUE(openWhenActionRan.isEmpty());

    // Once the shell is gone, a tile is no destination: the tap only closes.
    open(k("Vdraft"), k("Chat Center"));
    mounted = false;
    tapOn(routes().first(), settingsTile.center());
    endTransition(1);
    EXPECT_EQ(actions.size(), 1);
}

TEST_F(ReadingViewRouteTest, AFailedPushRemovesTheRecordAndReachesTheCaller) {
    auto outcome = std::make_shared<Outcome>();
    ReadingViewRoute::Builder failing = [](QWidget*) -> QWidget* { throw std::runtime_error("no editor"); };
    track(showReadingViewRoute(failing, chat), outcome);
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->error, k("no editor"));
    EXPECT_TRUE(home.openLevel3Apps().isEmpty());
    EXPECT_TRUE(routes().isEmpty());
}

TEST_F(ReadingViewRouteTest, WithoutAHomeTheRouteOpensUncheckedAndRecordsNothing) {
    QWidget other;
    other.resize(400, 300);
    auto* inner = new QWidget(&other);
    EXPECT_EQ(Level3Apps::nearest(inner), nullptr);
    EXPECT_EQ(Level3Apps::nearest(chat), &home);

    std::vector<std::function<void()>> closings;
    auto transition = [&closings](QWidget*, std::function<void()> done) {
        closings.push_back(std::move(done));
    };
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    track(showReadingViewRoute(screen(), inner, k("Vdraft"), nullptr, k("Chat Center"), transition), first);
    track(showReadingViewRoute(screen(), inner, k("Vdraft"), nullptr, k("Chat Center"), transition), second);
    EXPECT_EQ(ReadingViewRoute::routesOf(&other).size(), 2);
    EXPECT_TRUE(home.openLevel3Apps().isEmpty());

    // The app screen closes its own route.
    ReadingViewRoute* top = ReadingViewRoute::routesOf(&other).last();
    ReadingViewRoute::of(top->appScreen())->pop();
    ASSERT_EQ(closings.size(), 1u);
    closings[0]();
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(first->done);
}

TEST_F(ReadingViewRouteTest, RouteFollowsTheWindowSizeAndADestroyedWindowEndsTheWait) {
    auto outcome = std::make_shared<Outcome>();
    {
        QWidget doomed;
        doomed.resize(400, 300);
        doomed.show();
        track(showReadingViewRoute(screen(), &doomed, k("Vdraft"), &home, k("Chat Center")), outcome);
        ReadingViewRoute* route = ReadingViewRoute::routesOf(&doomed).first();
        doomed.resize(500, 350);
        EXPECT_EQ(route->geometry(), QRect(0, 0, 500, 350));
        EXPECT_FALSE(outcome->done);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(home.openLevel3Apps().isEmpty());
}

TEST_F(ReadingViewRouteTest, TheOwnFadeEndsTheRouteAfterItsDuration) {
    ManualAnimationDriver driver;
    driver.install();
    QStringList ran;
    ReadingViewRoute* route = new ReadingViewRoute({}, screen(), chat, [&ran](QPoint) {
        return std::function<void()>([&ran] { ran.append(k("tile")); });
    });
    route->push();
    tapOn(route, emptyBarrier);
    EXPECT_TRUE(route->isClosing());
    for (int i = 0; i < 3; ++i)  // the animation timer starts from the event loop
        QCoreApplication::processEvents();
    driver.advanceBy(ReadingViewRoute::kClosingDuration.count() / 2);
    EXPECT_FALSE(route->isClosed());
    EXPECT_TRUE(ran.isEmpty());
    driver.advanceBy(ReadingViewRoute::kClosingDuration.count());
    EXPECT_TRUE(route->isClosed());
    EXPECT_EQ(ran, QStringList{k("tile")});
    driver.uninstall();
}

}  // namespace

TEST_F(ReadingViewRouteTest, AppScreensLeaveThePageBarBandAndTakeTheFullWidthBelowIt) {
    // A screen that expands fills everything under the band; a fixed one sits at the band's
    // edge, centred across.
    auto expanding = [](QWidget* parent) {
        auto* content = new QLabel(k("Editor"), parent);
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return content;
    };
    track(showReadingViewRoute(expanding, chat, k("Vdraft"), nullptr, k("Chat Center")),
          std::make_shared<Outcome>());
    ReadingViewRoute* route = routes().first();
    EXPECT_EQ(route->appScreen()->geometry(), QRect(0, ReadingViewRoute::kTopBand, 800, 600 - ReadingViewRoute::kTopBand));
    window.resize(700, 500);
    EXPECT_EQ(route->appScreen()->geometry(), QRect(0, ReadingViewRoute::kTopBand, 700, 500 - ReadingViewRoute::kTopBand));
    // The band stays the barrier's: a tap there still reaches the page bar's destination.
    EXPECT_EQ(window.childAt(settingsTile.center()), route);

    open(k("Vmarkup"), k("ToolBox"));
    EXPECT_EQ(routes().last()->appScreen()->geometry(), QRect(200, ReadingViewRoute::kTopBand, 300, 200));
}
