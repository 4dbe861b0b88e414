#include "app/workspace/symbolic_variable_store.h"

#include "app/kit/service_error.h"
#include "platform/shared_file.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vexa::app;

namespace vexa::app {
static void PrintTo(const SymbolicVariable& v, std::ostream* os) {
    *os << "{" << v.name.toStdString() << " | " << v.path.toStdString() << " | " << v.kind.toStdString()
        << "}";
}
}  // namespace vexa::app

namespace {

SymbolicVariable var(const char* name, const char* path, const QString& kind = SymbolicVariable::kFile) {
    return {QString::fromUtf8(name), QString::fromUtf8(path), kind};
}

class SymbolicVariableStoreTest : public ::testing::Test {
protected:
    QString folder() const { return QDir(home.documents()).filePath(QStringLiteral("VexaAI")); }
    QString file() const { return QDir(folder()).filePath(QStringLiteral("SymbolicVariables.json")); }
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QByteArray& bytes) const {
        QDir().mkpath(folder());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Why a save was refused; "<saved>" when it went through.
    QString saveRefusal(const QList<SymbolicVariable>& variables) const {
        try {
            store.writeAll(variables);
        } catch (const FileSystemError& e) {
            return e.message();
        }
        return QStringLiteral("<saved>");
    }

    vexa::test::TestHome home;
    SymbolicVariableStore store;
};

TEST_F(SymbolicVariableStoreTest, WritesTheFileInItsFixedLayoutAndReadsItBack) {
    ASSERT_FALSE(QDir(folder()).exists());
    const QList<SymbolicVariable> variables{
        var("Docs", "/home/u/My \"Docs\"\\x", SymbolicVariable::kBrowse),
        {QStringLiteral("Wörk_2"), QStringLiteral("/tmp/a\tb\nc\x01 中文 😀 ") + QChar(0xD800),
         SymbolicVariable::kSave},
    };
    store.writeAll(variables);
    EXPECT_EQ(read(file()), QByteArray("[\n"
                                       "  {\n"
                                       "    \"name\": \"Docs\",\n"
                                       "    \"path\": \"/home/u/My \\\"Docs\\\"\\\\x\",\n"
                                       "    \"kind\": \"browse\"\n"
                                       "  },\n"
                                       "  {\n"
                                       "    \"name\": \"W\xC3\xB6rk_2\",\n"
                                       "    \"path\": \"/tmp/a\\tb\\nc\\u0001 \xE4\xB8\xAD\xE6\x96\x87 "
                                       "\xF0\x9F\x98\x80 \\ud800\",\n"
                                       "    \"kind\": \"save\"\n"
                                       "  }\n"
                                       "]"));
    EXPECT_EQ(store.readAll(), variables);

    store.writeAll({});
    EXPECT_EQ(read(file()), QByteArray("[]"));
    EXPECT_EQ(store.readAll(), QList<SymbolicVariable>());
}

TEST_F(SymbolicVariableStoreTest, ReadsOlderAndIncompleteEntriesTolerantly) {
    const struct {
        const char* json;
        QList<SymbolicVariable> expected;
    } cases[] = {
        {R"([{"name": "Docs", "path": "C:\\Docs", "isDirectory": true}])",
         {var("Docs", "C:\\Docs", SymbolicVariable::kBrowse)}},
        {R"([{"name": "F", "path": "/f", "isDirectory": false}, {"name": "G", "path": "/g"}])",
         {var("F", "/f"), var("G", "/g")}},
        {R"([{"name": "S", "path": "/s", "kind": "save", "isDirectory": true}])",
         {var("S", "/s", SymbolicVariable::kSave)}},
        {R"([{"name": "N", "path": "/n", "kind": null, "isDirectory": null, "extra": [1]}])",
         {var("N", "/n")}},
        // Entries without a name or a path are dropped; names are not trimmed.
        {R"([{"name": "", "path": "/a"}, {"name": "B", "path": ""}, {"path": "/c"}, {"name": "D"},
            {"name": null, "path": "/e"}, {"name": " ", "path": "/f"}])",
         {var(" ", "/f")}},
        {"\xEF\xBB\xBF[{\"name\": \"Bom\", \"path\": \"/b\"}]", {var("Bom", "/b")}},
        {"", {}},
        {" \n", {}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        write(c.json);
        const auto contents = store.inspect();
        EXPECT_EQ(contents.variables, c.expected) << c.json;
        EXPECT_EQ(contents.problem, QString()) << c.json;
    }
    QFile::remove(file());
    EXPECT_EQ(store.inspect().variables, QList<SymbolicVariable>());
    EXPECT_EQ(store.inspect().problem, QString());
}

// A file this program cannot read may hold the user's only copy of their variables: reading shows
// none and says why, and a save is refused with a sentence naming the file, which stays as it is.
TEST_F(SymbolicVariableStoreTest, AFileThatCannotBeReadShowsNoVariablesAndIsNeverWrittenOver) {
    const char* const damaged[] = {
        "not json",
        R"([{"name": "a", "path": "/a")",
        R"({"name": "a", "path": "/a"})",
        "[1]",
        R"([{"name": "a", "path": "/a"}, {"name": 5, "path": "/b"}])",
        R"([{"name": "a", "path": "/a", "isDirectory": "yes"}])",
        "[{\"name\": \"\xFF\", \"path\": \"/a\"}]",
    };
    for (const char* content : damaged) {
        QDir(folder()).removeRecursively();
        write(content);
        const auto contents = store.inspect();
        EXPECT_EQ(contents.variables, QList<SymbolicVariable>()) << content;
        EXPECT_TRUE(contents.problem.contains(file())) << contents.problem.toStdString();
        EXPECT_EQ(store.readAll(), QList<SymbolicVariable>()) << content;
        EXPECT_EQ(SymbolicVariableStore::expand(QStringLiteral("&a"), store.readAll()), QStringLiteral("&a"));
        EXPECT_EQ(read(file()), QByteArray(content)) << "reading never changes the file";

        EXPECT_EQ(saveRefusal({var("New", "/new")}),
                  file() + " could not be read, so the symbolic variables were not saved; the file was left "
                           "unchanged. Repair or replace it to save them again.")
            << content;
        EXPECT_EQ(read(file()), QByteArray(content)) << "a refused save leaves the file as it is";
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files),
                  QStringList{QStringLiteral("SymbolicVariables.json")})
            << "no copy or record is left beside it";
    }
    // Repaired by the user, the file takes saves again.
    write("[]");
    store.writeAll({var("New", "/new")});
    EXPECT_EQ(store.readAll(), QList<SymbolicVariable>{var("New", "/new")});
}

TEST_F(SymbolicVariableStoreTest, APipeOrDeviceIsReportedAtOnceAndNeverReplaced) {
    for (const auto& c : vexa::test::kSpecialFiles) {
        ASSERT_TRUE(vexa::test::plantSpecialFile(file(), c.kind)) << c.name;
        const auto contents = vexa::test::returnsPromptly([&] { return store.inspect(); });
        EXPECT_EQ(contents.variables, QList<SymbolicVariable>()) << c.name;
        EXPECT_TRUE(contents.problem.contains(QStringLiteral("could not be read: it is not a regular file.")))
            << contents.problem.toStdString();
        const QString error = vexa::test::returnsPromptly([&] { return saveRefusal({var("New", "/new")}); });
        // The shared file's own word for what is in the way, naming it.
        EXPECT_TRUE(error.contains(file())) << error.toStdString();
        EXPECT_FALSE(QFileInfo(file()).isFile()) << c.name;
    }
}

// Two windows' Files pages, each saving its change from the list it read: neither erases the
// other's, and a change made while a third window hangs holding the file is kept and saved with
// the next save of any window.
TEST_F(SymbolicVariableStoreTest, TwoWindowsChangesMergeAndAChangeBehindAHungHolderIsKept) {
    store.writeAll({var("Old", "/old"), var("Both", "/both")});
    SymbolicVariableStore other;
    ASSERT_EQ(other.readAll().size(), 2);
    store.writeAll({var("Old", "/old"), var("Both", "/both"), var("Mine", "/mine")});
    other.writeAll({var("Both", "/both"), var("Theirs", "/theirs")});  // removed Old, added Theirs
    EXPECT_EQ(
        SymbolicVariableStore().readAll(),
        (QList<SymbolicVariable>{var("Both", "/both"), var("Mine", "/mine"), var("Theirs", "/theirs")}));

    vexa::platform::ManualClock clock;
    SymbolicVariableStore behind(clock);
    const QList<SymbolicVariable> seen = behind.readAll();
    auto holder = std::make_unique<vexa::platform::SharedFileLock>(file() + QStringLiteral(".lock"));
    ASSERT_EQ(holder->tryOnce(), vexa::platform::SharedFileLock::Try::Locked);
    const QByteArray before = read(file());
    vexa::platform::takeSharedFileNotices();
    EXPECT_NO_THROW(behind.writeAll(seen + QList<SymbolicVariable>{var("Late", "/late")}));
    EXPECT_EQ(read(file()), before) << "written behind the holder";
    EXPECT_EQ(vexa::platform::takeSharedFileNotices().filter(QStringLiteral("your change is kept")).size(),
              1);
    holder.reset();

    SymbolicVariableStore next;
    next.writeAll(next.readAll() + QList<SymbolicVariable>{var("Next", "/next")});
    EXPECT_EQ(SymbolicVariableStore().readAll(),
              (QList<SymbolicVariable>{var("Both", "/both"), var("Mine", "/mine"), var("Theirs", "/theirs"),
                                       var("Late", "/late"), var("Next", "/next")}));
}

TEST_F(SymbolicVariableStoreTest, ExpandsAmpersandWordsNamingVariables) {
    const QList<SymbolicVariable> variables{
        var("REPORT1", "/srv/r1.txt"),
        var("A", "/a"),
        var("Docs", "/home/u/My Docs", SymbolicVariable::kBrowse),
        var("Has space", "/x"),
        var("with-hyphen", "/y"),
        var("Dup", "/first"),
        var("DUP", "/second"),
        var("Raw", "&Docs\\$1 \\1"),
    };
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Summarise &Report1, &report1 and &Report10", "Summarise /srv/r1.txt, /srv/r1.txt and &Report10"},
        {"Q&A", "Q/a"},
        {"Q&B", "Q&B"},
        {"&Docs/file.txt", "/home/u/My Docs/file.txt"},
        {"a&docs,&DOCS.", "a/home/u/My Docs,/home/u/My Docs."},
        {"&Docs_2 &Docs2", "&Docs_2 &Docs2"},
        {"&&Docs", "&/home/u/My Docs"},
        {"&1abc &_Docs & Docs &", "&1abc &_Docs & Docs &"},
        {"&Has space &with-hyphen", "&Has space &with-hyphen"},
        {"&dup", "/second"},
        {"&Raw", "&Docs\\$1 \\1"},
        // Only ASCII letters make a word.
        {"&\xC3\x84rger &Docs\xC3\xA4", "&\xC3\x84rger /home/u/My Docs\xC3\xA4"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolicVariableStore::expand(QString::fromUtf8(c.text), variables),
                  QString::fromUtf8(c.expected))
            << c.text;

    // From the file: a variable with an empty path is dropped on reading, so never expanded.
    store.writeAll({var("REPORT1", "/srv/r1.txt"), var("Empty", "")});
    EXPECT_EQ(SymbolicVariableStore::expand(QStringLiteral("&report1 &Empty"), store.readAll()),
              QStringLiteral("/srv/r1.txt &Empty"));
}

}  // namespace
