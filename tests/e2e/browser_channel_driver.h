#pragma once

// Drives a runner process (tests/e2e/tools/browser_channel_probe) over its browser
// channel, as the application module would: one call, one reply.
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_provider.h"
#include "app/providers/ai_site_profile.h"
#include "platform/platform_types.h"
#include "tests/support/wait_until.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vexa::test {

class BrowserChannelDriver {
public:
    // Starts the runner on the display and accessibility bus of `environment`; false
    // with error() set when it does not show its window in time.
    bool start(const QProcessEnvironment& environment) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Debugging aid: VEXA_TEST_RUNNER_STDERR=<file> keeps what the runner prints.
        const QString stderrFile = qEnvironmentVariable("VEXA_TEST_RUNNER_STDERR");
        m_process.setStandardErrorFile(stderrFile.isEmpty() ? QProcess::nullDevice() : stderrFile,
                                       QIODevice::Append);
        m_process.start(QStringLiteral(VEXA_TEST_TOOLS_DIR "/browser_channel_probe"),
                        {QStringLiteral(VEXA_DATA_DIR)});
        if (!m_process.waitForStarted(kDeadlineMs)) {
            m_error = QStringLiteral("browser_channel_probe did not start");
            return false;
        }
        const QString ready = waitForLine(QStringLiteral("ready"), kDeadlineMs);
        if (ready.isEmpty()) {
            m_error = QStringLiteral("the runner did not show its window: ") + m_lines.join(u'|');
            return false;
        }
        for (const QString& word : ready.split(u' ')) {
            if (word.startsWith(QStringLiteral("main=")))
                mainWindow = platform::WindowId(word.mid(5).toULongLong());
            if (word.startsWith(QStringLiteral("pid=")))
                pid = word.mid(4).toLongLong();
        }
        return true;
    }

    ~BrowserChannelDriver() {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The reply map of one browser-channel call; an empty object with error() set when
    // the call failed or got no answer in `timeoutMs` (the long methods take seconds).
    QJsonObject call(const QString& method, const QJsonObject& args = {}, int timeoutMs = 30000) {
        const QByteArray json = QJsonDocument(withPageSigns(args)).toJson(QJsonDocument::Compact);
        m_process.write("call " + method.toUtf8() + ' ' + json + '\n');
        const QString line =
            waitForAny({QStringLiteral("reply "), QStringLiteral("error "), QStringLiteral("notimplemented")},
                       timeoutMs);
        if (!line.startsWith(QStringLiteral("reply "))) {
            m_error = line.isEmpty() ? QStringLiteral("no reply to ") + method : line;
            return {};
        }
        QJsonObject reply = QJsonDocument::fromJson(line.mid(6).toUtf8()).object();
        // When the look was made: a time of this run, never part of what a test expects.
        reply.remove(QStringLiteral("lookedAtMs"));
        return reply;
    }

    // The AI's page signs and site profile go with every call that names an AI, as the application
    // sends them: the runner keeps none of its own. A test that gives its own keeps them.
    static QJsonObject withPageSigns(QJsonObject args) {
        const QString name = args.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            return args;
        app::AiProvider provider;
        provider.name = name;
        provider.url = QStringLiteral("https://") + args.value(QStringLiteral("domain")).toString();
        for (const app::AiProvider& builtIn : app::AiProvider::builtInProviders())
            if (builtIn.name == name)
                provider = builtIn;
        engine::EncodableMap added = app::siteProfileArguments(provider);
        if (!args.contains(QStringLiteral("answeringNames")))
            added.merge(app::pageSignArguments(app::pageSignsFor(provider), true));
        for (const auto& [key, value] : added)
            if (!args.contains(key))
                args.insert(key, jsonOf(value));
        return args;
    }

    static QJsonValue jsonOf(const engine::EncodableValue& value) {
        if (const auto* text = value.getIf<QString>())
            return *text;
        if (const auto* flag = value.getIf<bool>())
            return *flag;
        if (const auto* number = value.getIf<std::int32_t>())
            return *number;
        if (const auto* number = value.getIf<std::int64_t>())
            return qint64(*number);
        if (const auto* list = value.asList()) {
            QJsonArray array;
            for (const engine::EncodableValue& element : *list)
                array.append(jsonOf(element));
            return array;
        }
        if (const auto* map = value.asMap()) {
            QJsonObject object;
            for (const auto& [key, element] : *map)
                object.insert(key, jsonOf(element));
            return object;
        }
        return QJsonValue();
    }

    // Puts `text` on the clipboard from the runner's process, as the application does
    // before pasteAndSubmit.
    bool setClipboard(const QString& text) {
        const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        m_process.write("clipboard " + json.mid(1, json.size() - 2) + '\n');
        return waitForLine(QStringLiteral("clipboard"), 5000) == QStringLiteral("clipboard 1");
    }

    QString error() const { return m_error; }

    platform::WindowId mainWindow = 0;
    qint64 pid = 0;

private:
    QString waitForLine(const QString& prefix, int timeoutMs) { return waitForAny({prefix}, timeoutMs); }

    QString waitForAny(const QStringList& prefixes, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines.append(line);
                for (const QString& prefix : prefixes)
                    if (line.startsWith(prefix))
                        return line;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(50);
        }
    }

    QProcess m_process;
    QStringList m_lines;
    QString m_error;
};

}  // namespace vexa::test
