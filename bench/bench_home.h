#pragma once

#include <QFile>
#include <QString>

#include <utility>

// Points HOME and the per-user folders into `path` (a throw-away folder), for this process and
// the processes it starts, so a benchmark never reads or writes the user's own files.
inline void useBenchHome(const QString& path) {
    for (const auto& [name, sub] : {std::pair{"HOME", ""},
                                    {"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"},
                                    {"XDG_CACHE_HOME", "/.cache"}})
        qputenv(name, QFile::encodeName(path + QString::fromLatin1(sub)));
}
