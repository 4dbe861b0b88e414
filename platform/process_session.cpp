#include "platform/process_session.h"

#include <QDir>

#include <unistd.h>

namespace vexa::platform {

namespace {

QString displayName(QString value) {
    // "host:display.screen": every screen of a display is the same display.
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return value;
    const qsizetype dot = value.indexOf(QLatin1Char('.'), colon);
    if (dot > 0)
        value.truncate(dot);
    if (value.startsWith(QLatin1String("unix:")))
        value.remove(0, 4);
    return value;
}

QString cleanFolder(const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }

// An XDG folder variable as the standard folders read it: a relative one is ignored.
QString xdgFolder(const QString& value, const QString& home, const char* fallback) {
    if (QDir::isAbsolutePath(value))
        return cleanFolder(value);
    return home.isEmpty() ? QString() : cleanFolder(home + QLatin1Char('/') + QLatin1String(fallback));
}

}  // namespace

ProcessSession ProcessSession::fromEnvironment(qint64 userId,
                                               const std::function<QString(const char* name)>& value) {
    ProcessSession session;
    session.userId = userId;
    session.display = displayName(value("DISPLAY"));
    session.waylandDisplay = value("WAYLAND_DISPLAY");
    session.home = cleanFolder(value("HOME"));
    session.configFolder = xdgFolder(value("XDG_CONFIG_HOME"), session.home, ".config");
    session.dataFolder = xdgFolder(value("XDG_DATA_HOME"), session.home, ".local/share");
    return session;
}

ProcessSession ProcessSession::current() {
    return fromEnvironment(qint64(::getuid()), [](const char* name) { return qEnvironmentVariable(name); });
}

bool sameSession(const ProcessSession& self, const std::optional<ProcessSession>& other) {
    return other && self.userId >= 0 && *other == self;
}

}  // namespace vexa::platform
