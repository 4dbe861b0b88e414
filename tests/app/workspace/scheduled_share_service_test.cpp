#include "app/workspace/scheduled_share_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

using namespace vexa::app;

namespace vexa::app {
static void PrintTo(const ScheduledShare& e, std::ostream* os) {
    *os << "{" << e.id.toStdString() << " | " << e.message.toStdString() << " | "
        << e.scheduledAt.toString(Qt::ISODateWithMs).toStdString() << " | " << e.repeat.toStdString() << " | "
        << e.isActive << "}";
}
}  // namespace vexa::app

namespace {

const QChar kUs(0x1F);

QDateTime at(int hour, int minute = 0) { return QDateTime(QDate(2026, 1, 5), QTime(hour, minute)); }

QString record(const QStringList& fields) { return fields.join(kUs); }

class ScheduledShareServiceTest : public ::testing::Test {
protected:
    ScheduledShareServiceTest() { AppPreferences::resetForTesting(); }
    ~ScheduledShareServiceTest() override { AppPreferences::resetForTesting(); }

    QStringList storedRecords() const {
        return AppPreferences::instance()
            .getStringList(QStringLiteral("scheduled_share_records_v1"))
            .value_or(QStringList());
    }

    vexa::test::TestHome home;
    ScheduledShareService service;
};

TEST_F(ScheduledShareServiceTest, RecordLayout) {
    const ScheduledShare entry{
        QStringLiteral("id-1"), QStringLiteral("a b\n%") + kUs + QStringLiteral("中-_.!~*'()+/"),
        QDateTime(QDate(2026, 1, 5), QTime(9, 30), QTimeZone::utc()), QStringLiteral("Daily"), true};
    EXPECT_EQ(ScheduledShareService::encodeRecord(entry),
              record({"id-1", "1767605400000", "Daily", "1", "a%20b%0A%25%1F%E4%B8%AD-_.!~*'()%2B%2F"}));

    const ScheduledShare before1970{QStringLiteral("x"), QString(),
                                    QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
                                    QStringLiteral("Once"), false};
    EXPECT_EQ(ScheduledShareService::encodeRecord(before1970), record({"x", "-1", "Once", "0", ""}));

    // A reminder says so in a sixth field; a message has five, as ever.
    ScheduledShare reminder = before1970;
    reminder.isReminder = true;
    EXPECT_EQ(ScheduledShareService::encodeRecord(reminder),
              record({"x", "-1", "Once", "0", "", "reminder"}));
    EXPECT_EQ(ScheduledShareService::decodeRecord(ScheduledShareService::encodeRecord(reminder)), reminder);

    const QString id = ScheduledShare::newId();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
}

TEST_F(ScheduledShareServiceTest, EntriesSurviveSaveAndLoad) {
    const QList<ScheduledShare> saved{
        {ScheduledShare::newId(),
         QStringLiteral("Line 1\nLine 2\r\n100% done ") + kUs + QStringLiteral(" 中文消息 😀"), at(9),
         QStringLiteral("Every 15 Minutes"), true},
        {ScheduledShare::newId(), QStringLiteral("Buy milk"), at(8), QStringLiteral("Note only"), false,
         true},
        {ScheduledShare::newId(), QString(), at(10), QStringLiteral("any text ") + QChar(0xE9), true},
    };
    service.saveAll(saved);
    // Stored in the order given; only the loaded list is sorted.
    ASSERT_EQ(storedRecords().size(), 3);
    EXPECT_TRUE(storedRecords()[0].startsWith(saved[0].id));

    AppPreferences::resetForTesting();  // read back from the file, not the process's view
    EXPECT_EQ(service.load(), (QList<ScheduledShare>{saved[1], saved[0], saved[2]}));
    EXPECT_EQ(service.load()[0].scheduledAt.timeSpec(), Qt::LocalTime);

    // An id or repeat text that the record cannot carry is refused; the stored list stays.
    const QStringList before = storedRecords();
    const QString bad = QStringLiteral("a") + kUs + QStringLiteral("b");
    EXPECT_THROW(service.saveAll({ScheduledShare{.id = bad, .scheduledAt = at(1)}}), ServiceError);
    EXPECT_THROW(
        service.saveAll({ScheduledShare{.id = QStringLiteral("id"), .scheduledAt = at(1), .repeat = bad}}),
        ServiceError);
    EXPECT_EQ(storedRecords(), before);

    service.saveAll({});
    EXPECT_EQ(storedRecords(), QStringList());
    EXPECT_EQ(service.load(), QList<ScheduledShare>());
}

TEST_F(ScheduledShareServiceTest, LoadSortsAndSkipsRecordsItCannotRead) {
    const auto ms = [](int hour) { return QString::number(at(hour).toMSecsSinceEpoch()); };
    AppPreferences::instance().setStringList(
        QStringLiteral("scheduled_share_records_v1"),
        {
            record({"three", ms(3), "Daily", "1", "c"}),
            record({"four-fields", ms(4), "Daily", "1"}),
            record({"one", ms(1), "Once", "true", "a"}),
            record({"letters", "3pm", "Daily", "1", "x"}),
            record({"six", ms(5), "Daily", "1", "x", "y"}),
            record({"seven", ms(5), "Daily", "1", "x", "reminder", "y"}),
            record({"max", "9223372036854775807", "Daily", "1", "x"}),
            record({"min", "-9223372036854775808", "Daily", "1", "x"}),
            record({"too-big", "9223372036854775808", "Daily", "1", "x"}),
            record({"beyond-dates", "8640000000000001", "Daily", "1", "x"}),
            record({"last-date", "8640000000000000", "Daily", "1", "x"}),
            record({"first-date", "-8640000000000000", "Daily", "1", "x"}),
            record({"two", ms(2), "Weekly", "", "b%2Bc+d%zz%E4 %4"}),
            QString(),
        });
    const QList<ScheduledShare> loaded = service.load();
    QStringList ids;
    for (const auto& entry : loaded)
        ids.append(entry.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("first-date"), QStringLiteral("one"), QStringLiteral("two"),
                                QStringLiteral("three"), QStringLiteral("last-date")}));
    ASSERT_EQ(loaded.size(), 5);
    // Only "1" is active.
    EXPECT_FALSE(loaded[1].isActive);
    EXPECT_FALSE(loaded[2].isActive);
    EXPECT_TRUE(loaded[3].isActive);
    // "+" stays "+"; a malformed escape and a stray byte do not cost the entry.
    EXPECT_EQ(loaded[2].message, QStringLiteral("b+c+d%zz") + QChar(0xFFFD) + QStringLiteral(" %4"));
    EXPECT_EQ(loaded[2].scheduledAt, at(2));
    EXPECT_EQ(loaded[0].scheduledAt.toMSecsSinceEpoch(), -8640000000000000);
    EXPECT_EQ(loaded[4].scheduledAt.toMSecsSinceEpoch(), 8640000000000000);
    EXPECT_EQ(storedRecords().size(), 14) << "loading never rewrites the stored list";
}

TEST(ScheduledShare, CopyWithReplacesOnlyTheNamedFields) {
    const ScheduledShare entry{.id = QStringLiteral("id"),
                               .message = QStringLiteral("m"),
                               .scheduledAt = at(9),
                               .repeat = QStringLiteral("Daily")};
    ScheduledShare expected = entry;
    expected.isActive = false;
    EXPECT_EQ(entry.copyWith({.isActive = false}), expected);
    expected = entry;
    expected.scheduledAt = at(10);
    EXPECT_EQ(entry.copyWith({.scheduledAt = at(10)}), expected);
    EXPECT_EQ(entry.copyWith({}), entry);
}

}  // namespace

namespace {

ScheduledShare item(const char* id, int hour, bool active = true, const char* message = "m") {
    return ScheduledShare{QString::fromLatin1(id), QString::fromUtf8(message), at(hour),
                          QStringLiteral("Daily"), active};
}

QStringList idsOf(const QList<ScheduledShare>& list) {
    QStringList ids;
    for (const ScheduledShare& entry : list)
        ids.append(entry.id);
    return ids;
}

// Another window changed the stored list between this window's load and its save.
TEST(ScheduledShareMerge, ChangesApplyByIdentityToTheCurrentList) {
    const QList<ScheduledShare> loaded{item("a", 1), item("b", 2), item("c", 3)};
    const struct {
        const char* name;
        QList<ScheduledShare> edited;
        QList<ScheduledShare> current;
        QList<ScheduledShare> merged;
    } cases[] = {
        {"nothing changed anywhere", loaded, loaded, loaded},
        {"theirs kept when ours is unchanged",
         loaded,
         {item("a", 1, false), item("b", 2), item("c", 3), item("n", 0)},
         {item("a", 1, false), item("b", 2), item("c", 3), item("n", 0)}},
        {"ours and theirs on different entries",
         {item("a", 5), item("b", 2), item("c", 3)},
         {item("a", 1), item("b", 2, false), item("c", 3)},
         {item("a", 5), item("b", 2, false), item("c", 3)}},
        {"ours and theirs on different fields of one entry",
         {item("a", 5), item("b", 2), item("c", 3)},
         {item("a", 1, false, "edited"), item("b", 2), item("c", 3)},
         {item("a", 5, false, "edited"), item("b", 2), item("c", 3)}},
        {"ours wins on the same field",
         {item("a", 5), item("b", 2), item("c", 3)},
         {item("a", 7), item("b", 2), item("c", 3)},
         {item("a", 5), item("b", 2), item("c", 3)}},
        {"removed here",
         {item("a", 1), item("c", 3)},
         {item("a", 1), item("b", 2, false), item("c", 3)},
         {item("a", 1), item("c", 3)}},
        {"removed there stays removed",
         {item("a", 9), item("b", 2), item("c", 3)},
         {item("b", 2), item("c", 3)},
         {item("b", 2), item("c", 3)}},
        {"added on both sides",
         {item("a", 1), item("b", 2), item("c", 3), item("x", 0)},
         {item("a", 1), item("b", 2), item("c", 3), item("y", 4)},
         {item("a", 1), item("b", 2), item("c", 3), item("y", 4), item("x", 0)}},
        {"everything removed here", {}, {item("a", 1), item("y", 4)}, {item("y", 4)}},
    };
    for (const auto& c : cases) {
        const QList<ScheduledShare> merged = ScheduledShareService::mergeChanges(loaded, c.edited, c.current);
        EXPECT_EQ(idsOf(merged), idsOf(c.merged)) << c.name;
        EXPECT_EQ(merged, c.merged) << c.name;
    }
}

TEST_F(ScheduledShareServiceTest, SaveChangesMergesWithWhatIsStoredNowAndKeepsUnreadableRecords) {
    const QList<ScheduledShare> loaded{item("a", 1), item("b", 2)};
    service.saveAll(loaded);
    // Another process writes the file: this process's view does not know of it.
    vexa::platform::PreferenceStore other(AppPreferences::instance().filePath());
    QStringList records = other.getStringList(QStringLiteral("scheduled_share_records_v1")).value();
    records.append(ScheduledShareService::encodeRecord(item("theirs", 3)));
    records.append(QStringLiteral("from a newer program"));
    ASSERT_TRUE(other.setStringList(QStringLiteral("scheduled_share_records_v1"), records));

    service.saveChanges(loaded, {item("a", 1, false), item("b", 2), item("mine", 4)});
    EXPECT_EQ(storedRecords().last(), QStringLiteral("from a newer program"));
    EXPECT_EQ(service.load(),
              (QList<ScheduledShare>{item("a", 1, false), item("b", 2), item("theirs", 3), item("mine", 4)}));

    EXPECT_THROW(service.saveChanges({}, {ScheduledShare{.id = QStringLiteral("a") + kUs}}), ServiceError);
}

// Window processes as the claims see them: each with its own holder identity and its own record
// of what it showed, and a set of processes that still run.
class ScheduledShareLeaseTest : public ScheduledShareServiceTest {
protected:
    ScheduledShareService window(qint64 pid) {
        return ScheduledShareService(
            ReminderHolder{pid, ReminderHolder::thisProcess().bootId, std::nullopt},
            [running = running](const ReminderHolder& holder) { return running->contains(holder.pid); },
            std::make_shared<ShownReminders>());
    }
    std::optional<ScheduledShare> stored(const QString& id) const {
        for (const ScheduledShare& entry : service.load())
            if (entry.id == id)
                return entry;
        return std::nullopt;
    }
    static QByteArray leasesFile() {
        QFile file(ScheduledShareService().leasesFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<QSet<qint64>> running = std::make_shared<QSet<qint64>>(QSet<qint64>{1, 2, 3});
    const QDateTime now = at(12);
};

// A claim leases the entry to its window and leaves the schedules as they are; only the answer
// moves the entry on. A lease holds while its holder runs, passes on when it is gone, and is let
// go when the dialog closes unanswered.
TEST_F(ScheduledShareLeaseTest, AClaimedEntryStaysWithItsLiveHolderAndMovesOnOnlyWhenAnswered) {
    ScheduledShare once = item("once", 9);
    once.repeat = QStringLiteral("Once");
    once.isReminder = true;
    const ScheduledShare daily = item("daily", 10);
    service.saveAll({item("later", 13), daily, once, item("off", 8, false)});
    const QStringList recordsBefore = storedRecords();
    ScheduledShareService first = window(1);
    ScheduledShareService second = window(2);

    EXPECT_EQ(first.claimDue(now).entry, once) << "the earliest active entry that has come";
    EXPECT_EQ(storedRecords(), recordsBefore) << "claimed, not yet switched off";
    EXPECT_TRUE(leasesFile().contains("\"once\""));
    EXPECT_EQ(second.claimDue(now).entry, daily) << "the held one is skipped while its holder runs";
    EXPECT_EQ(window(3).claimDue(now).entry, std::nullopt);

    // The first window is killed with its dialog open: the next check takes its lease over.
    running->remove(1);
    ScheduledShareService third = window(3);
    EXPECT_EQ(third.claimDue(now).entry, once);
    third.answered(once, now.addSecs(30));
    EXPECT_EQ(stored("once"), once.copyWith({.isActive = false})) << "moved on by the answer";
    EXPECT_FALSE(leasesFile().contains("\"once\"")) << "its lease let go";
    EXPECT_EQ(window(4).claimDue(now).entry, std::nullopt);

    // The second window closes its dialog unanswered: shown again by the next check anywhere.
    second.released(daily);
    EXPECT_EQ(stored("daily"), daily);
    ScheduledShareService fourth = window(4);
    running->insert(4);
    EXPECT_EQ(fourth.claimDue(now).entry, daily);
    fourth.answered(daily, now);
    EXPECT_EQ(stored("daily"), daily.copyWith({.scheduledAt = at(10).addDays(1)}));
    EXPECT_EQ(window(5).claimDue(now).entry, std::nullopt);
}

TEST(ReminderHolder, AHolderRunsOnlyInThisBootWithALiveProcess) {
    const ReminderHolder self = ReminderHolder::thisProcess();
    EXPECT_TRUE(ReminderHolder::alive(self));
    ASSERT_TRUE(self.startTicks) << "this process's start is read from /proc";
    EXPECT_FALSE(ReminderHolder::alive({self.pid, self.bootId + QStringLiteral("-before"), self.startTicks}))
        << "another boot";
    EXPECT_FALSE(ReminderHolder::alive({0, self.bootId, std::nullopt}));
    EXPECT_FALSE(ReminderHolder::alive({qint64(1) << 40, self.bootId, std::nullopt})) << "no such process";
    EXPECT_FALSE(ReminderHolder::alive({self.pid, self.bootId, *self.startTicks + 1}))
        << "the id given again to a later process";
    EXPECT_TRUE(ReminderHolder::alive({self.pid, self.bootId, std::nullopt})) << "a lease of an older file";
}

// A lease in the file names this process's id with another start time: the window that wrote it
// is gone and its id was given to this process. The next check takes the reminder over; a lease
// written before start times were recorded keeps the judgement by the id.
TEST_F(ScheduledShareLeaseTest, ALeaseOfARecycledProcessIdIsTakenOver) {
    ScheduledShare once = item("once", 9);
    once.repeat = QStringLiteral("Once");
    once.isReminder = true;
    service.saveAll({once});
    const ReminderHolder self = ReminderHolder::thisProcess();
    ASSERT_TRUE(self.startTicks);
    const auto leaseBy = [&](const QString& start) {
        QJsonObject lease{{"id", once.id},
                          {"scheduledAt", QString::number(once.scheduledAt.toMSecsSinceEpoch())},
                          {"pid", QString::number(self.pid)},
                          {"boot", self.bootId},
                          {"claimedAt", QString::number(now.toMSecsSinceEpoch())}};
        if (!start.isEmpty())
            lease.insert("start", start);
        QFile file(ScheduledShareService().leasesFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"version", 1}, {"leases", QJsonArray{lease}}}).toJson());
    };
    const auto otherWindow = [] {
        return ScheduledShareService(ReminderHolder{1, ReminderHolder::thisProcess().bootId, std::nullopt},
                                     &ReminderHolder::alive, std::make_shared<ShownReminders>());
    };

    leaseBy(QString());
    EXPECT_EQ(otherWindow().claimDue(now).entry, std::nullopt) << "an older lease: its holder runs";
    leaseBy(QString::number(*self.startTicks));
    EXPECT_EQ(otherWindow().claimDue(now).entry, std::nullopt) << "the holder itself runs";
    leaseBy(QString::number(*self.startTicks + 1));
    EXPECT_EQ(otherWindow().claimDue(now).entry, once) << "the id lives on in another process";
}

// The look without the lock saw the entry due; another window claimed it before this one got the
// lock. The look under the lock finds it leased (or already moved on), and nothing is taken twice.
TEST_F(ScheduledShareLeaseTest, TheLookUnderTheLockFindsWhatAnotherWindowClaimedMeanwhile) {
    ScheduledShare once = item("once", 9);
    once.repeat = QStringLiteral("Once");
    for (const bool answeredMeanwhile : {false, true}) {
        SCOPED_TRACE(answeredMeanwhile ? "answered meanwhile" : "claimed meanwhile");
        service.saveAll({once});
        ScheduledShareService late = window(1);
        ScheduledShareService early = window(2);
        std::optional<ScheduledShare> taken;
        late.setBeforeLockedCheck([&] {
            taken = early.claimDue(now).entry;
            if (answeredMeanwhile && taken)
                early.answered(*taken, now);
        });
        const ScheduledShareClaim claim = late.claimDue(now);
        EXPECT_EQ(taken, once) << "the other window got in between";
        EXPECT_EQ(claim.entry, std::nullopt);
        EXPECT_TRUE(claim.unstored.isEmpty());
        early.released(once);
    }
}

// A folder where the preferences keep their lock: the claim cannot be stored, so the entry comes
// with the reason; this process shows it once, and neither a check later nor the failed save of
// the answer brings it back here. Once the store can be written, the answer is saved.
TEST_F(ScheduledShareLeaseTest, AnEntryWhoseClaimCannotBeStoredIsShownOncePerProcess) {
    ScheduledShare once = item("once", 9);
    once.repeat = QStringLiteral("Once");
    service.saveAll({once});
    const QString lock = AppPreferences::instance().filePath() + QStringLiteral(".lock");
    ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/kept")));

    ScheduledShareService here = window(1);
    const ScheduledShareClaim claim = here.claimDue(now);
    ASSERT_EQ(claim.entry, once);
    EXPECT_TRUE(claim.unstored.contains(QStringLiteral("is a folder where VexaAI keeps a lock file")))
        << claim.unstored.toStdString();
    EXPECT_TRUE(here.showUnstoredOnce(once));
    EXPECT_FALSE(here.showUnstoredOnce(once)) << "once per process";
    EXPECT_EQ(here.claimDue(now.addSecs(20)).entry, std::nullopt) << "not again at the next check";
    EXPECT_THROW(here.answered(once, now.addSecs(25)), FileSystemError);
    EXPECT_EQ(here.claimDue(now.addSecs(40)).entry, std::nullopt) << "nor after its answer failed to save";
    EXPECT_EQ(window(2).claimDue(now).entry, once) << "another process shows it once too";

    ASSERT_TRUE(QDir(lock).removeRecursively());
    EXPECT_EQ(here.claimDue(now.addSecs(60)).entry, std::nullopt);
    EXPECT_EQ(stored("once"), once.copyWith({.isActive = false})) << "the answer saved at the next check";
}

}  // namespace
