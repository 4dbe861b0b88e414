// Writes keys into a preference file while other processes do the same.
// Usage: pref_writer <file> <key prefix> <count>
// Sets <prefix><i> = prefWriterValue(i) for i in [0, count), reloading every tenth write
// and setting/removing <prefix>scratch in between. Exit code 0: this process's keys were all
// in the file when it ended. A write that waited out the lock (a stalled machine) is no
// failure: it stays pending and goes out with a later write or the final sync.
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

    for (int i = 0; i < count; ++i) {
        // Keep in step with the test's expectation: exercises the high bits of 64-bit values.
        const qint64 value = (static_cast<qint64>(i) << 40) + 7;
        store.setInt(prefix + QString::number(i), value);
        if (i % 10 == 3)
            store.setString(scratch, QString::number(i));
        if (i % 10 == 7)
            store.remove(scratch);
        if (i % 10 == 9)
            store.reload();
    }
    store.remove(scratch);
    // Each try waits while other writers get through; only a file that cannot be written at
    // all (or a machine stopped for minutes) ends the loop.
    for (int tries = 1; !store.sync(); ++tries) {
        if (tries == 20) {
            std::fprintf(stderr, "pref_writer %s: could not save its changes\n", qPrintable(prefix));
            return 1;
        }
    }
    if (!store.reload()) {
        std::fprintf(stderr, "pref_writer %s: could not read the file back\n", qPrintable(prefix));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (store.getInt(prefix + QString::number(i)) != (static_cast<qint64>(i) << 40) + 7) {
            std::fprintf(stderr, "pref_writer %s: key %d missing from the file\n", qPrintable(prefix), i);
            return 2;
        }
    }
    if (store.containsKey(scratch)) {
        std::fprintf(stderr, "pref_writer %s: removed key still in the file\n", qPrintable(prefix));
        return 2;
    }
    return 0;
}
