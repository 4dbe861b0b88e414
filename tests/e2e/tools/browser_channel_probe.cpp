// A runner process for the end-to-end tests of browser automation: the real main window
// with its channels and the Linux desktop, driven line by line on stdin as the
// application module would drive the browser channel. Each command is answered by one
// line on stdout.
//
//   call <method> <JSON arguments>  -> reply <JSON>, the reply map as JSON (integers stay
//                                      integers; a JSON number without a fraction is sent
//                                      as a 64-bit integer), or "error <code>" /
//                                      "notimplemented"
//   clipboard <JSON string>         -> clipboard 1|0, the text put on the clipboard as the
//                                      application does before pasteAndSubmit
#include "runner/runner_window.h"
#include "tests/e2e/tools/probe_support.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace vexa;
using namespace vexa::runner;
using vexa::test_probe::Answer;

namespace {

engine::EncodableValue FromJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            return std::int64_t(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        engine::EncodableList list;
        for (const QJsonValue& item : value.toArray())
            list.push_back(FromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        engine::EncodableMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map[it.key()] = FromJson(it.value());
        return map;
    }
    default:
        return {};
    }
}

QJsonValue ToJson(const engine::EncodableValue& value) {
    if (const bool* b = value.getIf<bool>())
        return *b;
    if (const std::int32_t* i = value.getIf<std::int32_t>())
        return qint64(*i);
    if (const std::int64_t* i = value.getIf<std::int64_t>())
        return qint64(*i);
    if (const double* d = value.getIf<double>())
        return *d;
    if (const QString* s = value.asString())
        return *s;
    if (const engine::EncodableList* list = value.asList()) {
        QJsonArray array;
        for (const auto& item : *list)
            array.append(ToJson(item));
        return array;
    }
    if (const engine::EncodableMap* map = value.asMap()) {
        QJsonObject object;
        for (const auto& [key, item] : *map)
            object.insert(key, ToJson(item));
        return object;
    }
    return QJsonValue::Null;
}

QString Compact(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

}  // namespace

int main(int argc, char** argv) {
    test_probe::PrepareProbeProcess(true);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        Answer(QStringLiteral("usage: browser_channel_probe <data folder>"));
        return 2;
    }
    test_probe::ProbeRunner probe;
    if (!probe.create(argv[1], QSize(480, 240)))
        return 1;
    RunnerWindow& window = *probe.window;
    engine::MethodChannel& channel = window.Host()->appBrowserChannel();

    const auto input = test_probe::ReadCommands([&](const QStringList& words) {
        const QString rest = words.mid(words.first() == QLatin1String("call") ? 2 : 1).join(QLatin1Char(' '));
        if (words.first() == QLatin1String("call") && words.size() >= 2) {
            const QJsonDocument json = QJsonDocument::fromJson(rest.toUtf8());
            const engine::EncodableValue args = json.isObject()  ? FromJson(json.object())
                                                : json.isArray() ? FromJson(json.array())
                                                                 : engine::EncodableValue();
            channel.invokeMethod(words.at(1), args, [](const engine::MethodReply& reply) {
                if (reply.isError())
                    Answer(QStringLiteral("error ") + reply.error().code);
                else if (reply.isNotImplemented())
                    Answer(QStringLiteral("notimplemented"));
                else
                    Answer(QStringLiteral("reply ") + Compact(ToJson(reply.value())));
            });
        } else if (words.first() == QLatin1String("clipboard")) {
            const QJsonDocument json = QJsonDocument::fromJson(("[" + rest + "]").toUtf8());
            const bool ok = probe.desktop.platform().clipboard.writeText(json.array().at(0).toString());
            Answer(QStringLiteral("clipboard %1").arg(ok ? 1 : 0));
        } else {
            Answer(QStringLiteral("unknown ") + words.join(QLatin1Char(' ')));
        }
    });

    const auto ready = test_probe::AnswerWhenShown(window, [&] {
        return QStringLiteral("ready main=%1 pid=%2")
            .arg(qint64(window.WindowHandle()))
            .arg(QCoreApplication::applicationPid());
    });
    return app.exec();
}
