// Writes keys into a preference file while other processes do the same.
// Usage: pref_writer <file> <key prefix> <count>
// Sets <prefix><i> = prefWriterValue(i) for i in [0, count), reloading every tenth write
// and setting/removing <prefix>scratch in between. Exit code 0: every write succeeded and
// this process's keys were all in the store afterwards.
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: pref_writer <file> <key prefix> <count>\n");
        return 64;
    }
    const QString prefix = args[2];
    const int count = args[3].toInt();
    const QString scratch = prefix + QStringLiteral("scratch");
    vexa::platform::PreferenceStore store(args[1]);

    int failures = 0;
    for (int i = 0; i < count; ++i) {
        // Keep in step with the test's expectation: exercises the high bits of 64-bit values.
        const qint64 value = (static_cast<qint64>(i) << 40) + 7;
        failures += store.setInt(prefix + QString::number(i), value) ? 0 : 1;
        if (i % 10 == 3)
            failures += store.setString(scratch, QString::number(i)) ? 0 : 1;
        if (i % 10 == 7)
            failures += store.remove(scratch) ? 0 : 1;
        if (i % 10 == 9 && !store.reload())
            ++failures;
    }
    failures += store.remove(scratch) ? 0 : 1;
    if (failures != 0) {
        std::fprintf(stderr, "pref_writer %s: %d failed writes\n", qPrintable(prefix), failures);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (store.getInt(prefix + QString::number(i)) != (static_cast<qint64>(i) << 40) + 7) {
            std::fprintf(stderr, "pref_writer %s: key %d missing after writing\n", qPrintable(prefix), i);
            return 2;
        }
    }
    return 0;
}
