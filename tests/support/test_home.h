#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace vexa::test {

// Points HOME and the XDG per-user folders into a fresh temporary directory for the
// lifetime of the object, so a test never touches the real user's files. Restores the
// previous environment on destruction.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const;  // XDG_CONFIG_HOME (roaming application data)
    QString dataHome() const;    // XDG_DATA_HOME (local application data)
    QString documents() const;   // the Documents folder

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

// Folder of the source tree (fixtures live under tests/).
QString sourceDir();

}  // namespace vexa::test
