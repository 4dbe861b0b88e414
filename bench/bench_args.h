#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Small pieces every benchmark program shares: its clock, its arguments and the word list.

inline qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value after `name` on the command line, or `fallback`.
inline QString argValue(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// The words of the general vocabulary asset (first column of each line); none if unreadable.
inline std::optional<QStringList> generalWords(const QString& asset) {
    QFile file(asset);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList words;
    while (!file.atEnd())
        words << QString::fromUtf8(file.readLine()).section(u'\t', 0, 0).trimmed();
    return words;
}
