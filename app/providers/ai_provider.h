#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vexa::app {

// An AI chat service the user keeps open in a browser window. `name` is the key of the
// selection, of the last-used mark and of the window memory (compared case-sensitively).
struct AiProvider {
    static inline const QString kFirstActive = QStringLiteral("FirstActive");
    static inline const QString kIgnoreDuplicateTitles = QStringLiteral("IgnoreDuplicateTitles");

    QString name{};
    QString url{};                // the chat address; its host is the provider's domain
    QStringList titlePatterns{};  // one of them is contained in the window or tab title
    bool enabled = true;
    QString company{};                     // may be empty
    QString duplicateRule = kFirstActive;  // carried and stored, not interpreted here
    bool isBuiltIn = false;

    bool operator==(const AiProvider&) const = default;

    // The host of `url` (lower case), empty when the address has none or does not parse.
    QString host() const {
        const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
        return parsed.isValid() ? parsed.host() : QString();
    }

    // The trimmed company; else the host without a leading "www."; else "Provider".
    QString displayCompany() const {
        const QString trimmed = company.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
        QString h = host();
        if (h.startsWith(QLatin1String("www.")))
            h = h.mid(4);
        return h.isEmpty() ? QStringLiteral("Provider") : h;
    }

    QJsonObject toJson() const {
        return QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), url},
            {QStringLiteral("titlePatterns"), QJsonArray::fromStringList(titlePatterns)},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("company"), company},
            {QStringLiteral("duplicateRule"), duplicateRule},
            {QStringLiteral("isBuiltIn"), isBuiltIn},
        };
    }

    // Lenient: hand-written or older lists read as far as they make sense.
    static AiProvider fromJson(const QJsonObject& object) {
        const auto text = [&](const char* key) { return jsonText(object.value(QLatin1String(key))); };
        AiProvider provider;
        provider.name = text("name");
        provider.url = text("url");
        provider.company = text("company");
        const QJsonValue patterns = object.value(QLatin1String("titlePatterns"));
        if (patterns.isArray()) {
            for (const QJsonValue& element : patterns.toArray()) {
                const QString pattern = jsonText(element);
                if (!pattern.isEmpty())
                    provider.titlePatterns.append(pattern);
            }
        }
        const QJsonValue enabled = object.value(QLatin1String("enabled"));
        provider.enabled = !(enabled.isBool() && !enabled.toBool());
        const QString rule = text("duplicateRule");
        provider.duplicateRule = rule.isEmpty() ? kFirstActive : rule;
        const QJsonValue builtIn = object.value(QLatin1String("isBuiltIn"));
        provider.isBuiltIn = builtIn.isBool() && builtIn.toBool();
        return provider;
    }

    // ChatGPT, Gemini and Claude, in that order; all enabled and built in.
    static const QList<AiProvider>& builtInProviders() {
        static const QList<AiProvider> providers{
            {QStringLiteral("ChatGPT"),
             QStringLiteral("https://chatgpt.com/"),
             {QStringLiteral("ChatGPT")},
             true,
             QStringLiteral("OpenAI"),
             kFirstActive,
             true},
            {QStringLiteral("Gemini"),
             QStringLiteral("https://gemini.google.com/app"),
             {QStringLiteral("Gemini"), QStringLiteral("Google Gemini")},
             true,
             QStringLiteral("Google"),
             kIgnoreDuplicateTitles,
             true},
            {QStringLiteral("Claude"),
             QStringLiteral("https://claude.ai/new"),
             {QStringLiteral("Claude")},
             true,
             QStringLiteral("Anthropic"),
             kFirstActive,
             true},
        };
        return providers;
    }

    // A JSON value as text: strings as they are, numbers and booleans as written in JSON,
    // missing or null as empty; always trimmed.
    static QString jsonText(const QJsonValue& value) {
        switch (value.type()) {
        case QJsonValue::String:
            return value.toString().trimmed();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            const double d = value.toDouble();
            if (d == static_cast<double>(static_cast<qint64>(d)))
                return QString::number(static_cast<qint64>(d));
            return QString::number(d, 'g', 17);
        }
        default:
            return QString();
        }
    }
};

}  // namespace vexa::app
