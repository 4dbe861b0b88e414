// A window process writing one shared store for the contract table
// (tests/app/stress/shared_store_contract_test.cpp), in the per-user folders its environment
// names:
//
//   store_writer <row> <first n> <count> [--padding <bytes>] [--kill-at <replacement>:<step>]
//                [--wait-for <go file>]
//   store_writer <row> --hold-lock
//
// It opens the row's store, prints "ready", waits for the go file when given (so that several
// writers start together), writes changes first .. first + count - 1 and prints for each
// "saved <n> <ms>" or "told <n> <ms> <text on one line>", then "replacements <how many>". With
// --kill-at it ends itself with SIGKILL at that step (a platform::ReplaceStep) of that
// replacement, counted from 1 over its writes, as a crash there would, printing "killed" first.
// After each write it prints "notice <text>" for what the shared files told the user meanwhile
// (a change kept behind another window's lock, its save).
// With --hold-lock it holds the store's lock ("<file>.lock") and prints "holding" until its
// standard input closes or it is killed: a window that hangs while it holds the lock.
// "store_writer --hold-lock-of <file>" does the same for any shared file.

#include "platform/atomic_file.h"
#include "platform/shared_file.h"
#include "tests/app/stress/shared_store_rows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using vexa::platform::ReplaceStep;

namespace {

// Plain globals: the observer is a bare function.
bool counting = false;
qint64 replacements = 0;
qint64 killAtReplacement = 0;
int killAtStep = -1;

void countOrDie(ReplaceStep step, const QByteArray& target) {
    if (!counting)
        return;
    if (step == ReplaceStep::Starting)
        ++replacements;
    if (replacements == killAtReplacement && static_cast<int>(step) == killAtStep) {
        std::printf("killed %lld %d %s\n", static_cast<long long>(replacements), killAtStep,
                    target.constData());
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
}

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int holdLock(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    vexa::platform::SharedFileLock lock(file + QStringLiteral(".lock"));
    const QDeadlineTimer deadline(20000);
    while (lock.tryOnce() != vexa::platform::SharedFileLock::Try::Locked) {
        if (deadline.hasExpired()) {
            say(QStringLiteral("could not take the lock: ") + lock.refusal());
            return 2;
        }
        QThread::msleep(5);
    }
    say(QStringLiteral("holding"));
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}

// Polls for the go file with short pauses, for at most 30 s.
bool waitForGo(const QString& go) {
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(go)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--hold-lock-of") && args.size() == 2)
        return holdLock(args.at(1));
    const vexa::test::SharedStoreRow* row = vexa::test::findSharedStoreRow(args.value(0));
    if (!row) {
        std::fprintf(stderr, "usage: store_writer <row> <first n> <count> [--padding <bytes>] "
                             "[--kill-at <replacement>:<step>] [--wait-for <go file>] | <row> --hold-lock\n");
        return 64;
    }
    if (args.value(1) == QLatin1String("--hold-lock"))
        return holdLock(row->file());

    const int first = args.value(1).toInt();
    const int count = args.value(2).toInt();
    int padding = 0;
    QString go;
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--padding"))
            padding = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--wait-for"))
            go = args[i + 1];
        else if (args[i] == QLatin1String("--kill-at")) {
            killAtReplacement = args[i + 1].section(QLatin1Char(':'), 0, 0).toLongLong();
            killAtStep = args[i + 1].section(QLatin1Char(':'), 1, 1).toInt();
        }
    }
    vexa::platform::setReplaceStepObserver(countOrDie);

    vexa::test::prepareSharedStoreHome();
    const std::unique_ptr<vexa::test::StoreWriter> writer = row->open();
    say(QStringLiteral("ready"));
    if (!go.isEmpty() && !waitForGo(go)) {
        say(QStringLiteral("no go file"));
        return 3;
    }
    for (int n = first; n < first + count; ++n) {
        QElapsedTimer took;
        took.start();
        counting = true;
        const QString told = writer->write(n, padding);
        counting = false;
        const qint64 ms = took.elapsed();
        if (told.isEmpty())
            say(QStringLiteral("saved %1 %2").arg(n).arg(ms));
        else
            say(QStringLiteral("told %1 %2 %3")
                    .arg(n)
                    .arg(ms)
                    .arg(QString(told).replace(QLatin1Char('\n'), u' ')));
        for (const QString& notice : vexa::platform::takeSharedFileNotices())
            say(QStringLiteral("notice ") + QString(notice).replace(QLatin1Char('\n'), u' '));
    }
    say(QStringLiteral("replacements %1").arg(replacements));
    return 0;
}
