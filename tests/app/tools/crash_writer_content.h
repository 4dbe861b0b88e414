#pragma once

// What crash_writer writes in each generation, shared with the tests that check the files it
// leaves: every generation has its own size and text, so a file cut short or mixed from two
// generations shows.

#include <QByteArray>
#include <QDir>
#include <QString>

namespace crash_writer {

// Between 1 KiB and 33 KiB, varying from one generation to the next.
inline qsizetype fillerSize(qint64 generation) { return 1024 + (generation * 7919) % (32 * 1024); }

inline QString filler(qint64 generation) {
    QString text;
    text.reserve(fillerSize(generation));
    const QString line = QStringLiteral("line of generation %1 \u00e4\u4e16\n").arg(generation);
    while (text.size() < fillerSize(generation))
        text += line;
    return text;
}

inline QString recoveryText(qint64 generation) {
    return QStringLiteral("generation %1\n").arg(generation) + filler(generation) +
           QStringLiteral("end %1").arg(generation);
}

inline QString sessionPrompt(qint64 generation) {
    return QStringLiteral("prompt of generation %1").arg(generation);
}
inline QString sessionResponse(qint64 generation) {
    return filler(generation) + QStringLiteral("end of generation %1").arg(generation);
}

inline QString guideProject(const QString& projectsFolder, qint64 generation) {
    return QDir(projectsFolder).filePath(QStringLiteral("p%1").arg(generation));
}
inline QByteArray userFile(qint64 generation) {
    return QStringLiteral("my own notes, generation %1\n").arg(generation).toUtf8().repeated(64);
}

}  // namespace crash_writer
