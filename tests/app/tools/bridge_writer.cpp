// A second window process for the Bridge workbook tests: saves turns or notes to the current
// project's Bridge.xlsx as a Chat Center would, once the test says "go" on standard input, so
// that two of these write at the same moment.
//
//   bridge_writer notes <count> <label>
//   bridge_writer turns <count> <first number> <step> <label>

#include "app/workspace/excel_repository.h"
#include "tests/support/bridge_calls.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QUuid>

#include <cstdio>
#include <iostream>
#include <string>

using vexa::app::ConversationTurn;
using vexa::app::ExcelRepository;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool notes = args.value(0) == QLatin1String("notes") && args.size() == 3;
    const bool turns = args.value(0) == QLatin1String("turns") && args.size() == 5;
    if (!notes && !turns) {
        std::fprintf(stderr,
                     "usage: bridge_writer notes <count> <label> | turns <count> <first> <step> <label>\n");
        return 64;
    }
    const int count = args[1].toInt();
    const QString label = args.last();

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    ExcelRepository repository;
    try {
        for (int i = 0; i < count; ++i) {
            const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString prompt = QStringLiteral("%1 %2").arg(label).arg(i);
            if (notes) {
                ConversationTurn turn(prompt, QString(), QString());
                bridge_calls::appendNewNote(repository, QString(), turn, session);
            } else {
                const qint64 number = args[2].toLongLong() + qint64(i) * args[3].toLongLong();
                bridge_calls::saveSession(repository, QString(), session, ExcelRepository::kSendToAiSource,
                                          {ConversationTurn(prompt, QStringLiteral("ChatGPT"), QString(),
                                                            {.threadNumber = number, .chatTag = prompt})});
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bridge_writer: %s\n", error.what());
        return 2;
    }
    return 0;
}
