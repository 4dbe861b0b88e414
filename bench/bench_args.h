#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Small pieces every benchmark program shares: its clock, its arguments and the word list.

inline qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A small deterministic generator: a bench writes the same data on every run.
class Lcg {
public:
    explicit Lcg(quint64 seed) : m_state(seed) {}
    quint64 next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return m_state >> 33;
    }
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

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
