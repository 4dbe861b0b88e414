#include "tests/support/test_home.h"

#include <QDir>

namespace vexa::test {

namespace {
const char* const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
}

TestHome::TestHome() {
    for (const char* var : kVars)
        m_saved[var] = {qEnvironmentVariableIsSet(var), qgetenv(var)};
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("home/Documents"));
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/home/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/home/.local/state")));
}

TestHome::~TestHome() {
    for (const auto& [var, value] : m_saved) {
        if (value.first)
            qputenv(var.constData(), value.second);
        else
            qunsetenv(var.constData());
    }
}

QString TestHome::configHome() const { return m_dir.path() + QStringLiteral("/home/.config"); }
QString TestHome::dataHome() const { return m_dir.path() + QStringLiteral("/home/.local/share"); }
QString TestHome::documents() const { return m_dir.path() + QStringLiteral("/home/Documents"); }

QString sourceDir() { return QString::fromLocal8Bit(VEXA_SOURCE_DIR_LITERAL); }

}  // namespace vexa::test
