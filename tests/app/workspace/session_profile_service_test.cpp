#include "app/workspace/session_profile_service.h"

#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using vexa::app::SessionProfileService;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class SessionProfileServiceTest : public ::testing::Test {
protected:
    QString profile(const QString& name) const { return folder + u'/' + name + QStringLiteral(".txt"); }

    vexa::test::TestHome home;
    const QString folder = home.documents() + QStringLiteral("/VexaAI/Profiles");
    SessionProfileService service;
};

TEST_F(SessionProfileServiceTest, CleanName) {
    const QString sixty = QStringLiteral("abcdefghi ").repeated(6);
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a<b"), QStringLiteral("a-b")},
        {QStringLiteral("<>:\"/\\|?*"), QStringLiteral("---------")},
        {QStringLiteral("   "), QStringLiteral("Vexa")},
        {QString(), QStringLiteral("Vexa")},
        {QStringLiteral("  Nova  "), QStringLiteral("Nova")},
        {QStringLiteral("\tNo") + QChar(0) + QStringLiteral("va\x01\n"), QStringLiteral("No-va-")},
        // A bidirectional override would show the name reversed; a separator breaks its line.
        {QStringLiteral("Nova\u202Eabc"), QStringLiteral("Nova-abc")},
        {QStringLiteral("a\u202Ab\u202Cc\u2066d\u2069e"), QStringLiteral("a-b-c-d-e")},
        {QStringLiteral("No\u2028va\u2029x"), QStringLiteral("No-va-x")},
        // Marks that show nothing would make two names look alike.
        {QStringLiteral("N\u061Co\u200Ev\u200Fa\u200Bx\u200Cy\u200Dz\u2060w\uFEFFq"),
         QStringLiteral("N-o-v-a-x-y-z-w-q")},
        {sixty, sixty.left(49)},  // cut to 50, then the trailing blank trimmed
    };
    for (const auto& [name, clean] : cases)
        EXPECT_EQ(SessionProfileService::cleanName(name), clean) << name.toStdString();
}

TEST_F(SessionProfileServiceTest, SaveWritesOnceWithTheCleanName) {
    service.save(QStringLiteral(" a<b "));
    EXPECT_EQ(readFile(profile(QStringLiteral("a-b"))), "Name: a-b\n");

    QFile file(profile(QStringLiteral("a-b")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("edited by the user");
    file.close();
    service.save(QStringLiteral("a-b"));
    EXPECT_EQ(readFile(profile(QStringLiteral("a-b"))), "edited by the user") << "an existing file is kept";
}

TEST_F(SessionProfileServiceTest, NamesAlwaysHoldVexa) {
    EXPECT_EQ(service.names(), QStringList{QStringLiteral("Vexa")});
    EXPECT_EQ(readFile(profile(QStringLiteral("Vexa"))), "Name: Vexa\n");

    ASSERT_TRUE(QFile::remove(profile(QStringLiteral("Vexa"))));
    for (const char* name : {"beta", "Alpha", "vexa"})
        service.save(QString::fromLatin1(name));
    QFile(folder + QStringLiteral("/notes.md")).open(QIODevice::WriteOnly);
    QDir(folder).mkdir(QStringLiteral("sub.txt"));
    QFile(folder + QStringLiteral("/Upper.TXT")).open(QIODevice::WriteOnly);

    EXPECT_EQ(service.names(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                            QStringLiteral("Upper"), QStringLiteral("vexa")}));
    EXPECT_FALSE(QFileInfo::exists(profile(QStringLiteral("Vexa")))) << "vexa already counts as Vexa";
}

}  // namespace
