#include "platform/process_session.h"

#include <gtest/gtest.h>

#include <QMap>

#include <unistd.h>

namespace vexa::platform {
namespace {

ProcessSession sessionOf(qint64 user, const QMap<QByteArray, QString>& environment) {
    return ProcessSession::fromEnvironment(user, [&](const char* name) { return environment.value(name); });
}

const QMap<QByteArray, QString> kAnn{{"DISPLAY", ":1"}, {"HOME", "/home/ann"}};

TEST(ProcessSession, TheUserTheDisplayAndTheSettingsFoldersDecide) {
    const ProcessSession self = sessionOf(1000, kAnn);
    EXPECT_EQ(self.configFolder, QStringLiteral("/home/ann/.config"));
    EXPECT_EQ(self.dataFolder, QStringLiteral("/home/ann/.local/share"));
    const auto with = [](QByteArray name, QString value) {
        QMap<QByteArray, QString> environment = kAnn;
        environment.insert(name, value);
        return environment;
    };
    const struct {
        const char* what;
        std::optional<ProcessSession> other;
        bool same;
    } cases[] = {
        {"the same", sessionOf(1000, kAnn), true},
        {"a screen of the same display", sessionOf(1000, with("DISPLAY", ":1.0")), true},
        {"the same display by its socket's name", sessionOf(1000, with("DISPLAY", "unix:1.0")), true},
        {"the same home, written with a trailing slash", sessionOf(1000, with("HOME", "/home/ann/")), true},
        {"the default settings folder named", sessionOf(1000, with("XDG_CONFIG_HOME", "/home/ann/.config")),
         true},
        {"a relative settings folder, ignored as the program ignores it",
         sessionOf(1000, with("XDG_CONFIG_HOME", "cfg")), true},
        {"another user", sessionOf(1001, kAnn), false},
        {"another display", sessionOf(1000, with("DISPLAY", ":2")), false},
        {"a display on another host", sessionOf(1000, with("DISPLAY", "far:1")), false},
        {"a Wayland display besides", sessionOf(1000, with("WAYLAND_DISPLAY", "wayland-0")), false},
        {"another home", sessionOf(1000, with("HOME", "/home/bob")), false},
        {"another settings folder", sessionOf(1000, with("XDG_CONFIG_HOME", "/srv/ann")), false},
        {"another data folder", sessionOf(1000, with("XDG_DATA_HOME", "/srv/ann-data")), false},
        {"an environment that could not be read", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameSession(self, c.other), c.same) << c.what;
    // Without a user of our own nothing is the same, not even an identical session.
    EXPECT_FALSE(sameSession(sessionOf(-1, kAnn), sessionOf(-1, kAnn)));
}

TEST(ProcessSession, ThisProcessIsItsRealUser) {
    EXPECT_EQ(ProcessSession::current().userId, qint64(::getuid()));
}

}  // namespace
}  // namespace vexa::platform
