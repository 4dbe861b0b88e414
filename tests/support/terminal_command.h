#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <utility>

namespace vexa::test {

// What a terminal command wrote and its exit status.
struct TerminalRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs `command(out, err)`, a command's entry point that writes to the two streams it is given,
// as a terminal would see it.
template <typename Command> TerminalRun runInTerminal(Command&& command) {
    const auto readAll = [](std::FILE* file) {
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        std::fclose(file);
        return QString::fromUtf8(bytes);
    };
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    TerminalRun run;
    run.code = std::forward<Command>(command)(out, err);
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

}  // namespace vexa::test
