#include "app/providers/ai_page_signs.h"

#include <algorithm>

namespace vexa::app {

QStringList signWords(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

namespace {

// The names sites are known to use, and the ones a new site most likely uses.
const QStringList kGenericAnswering{QStringLiteral("Stop response"),   QStringLiteral("Stop generating"),
                                    QStringLiteral("Stop generation"), QStringLiteral("Stop streaming"),
                                    QStringLiteral("Cancel response"), QStringLiteral("Stop answering")};

// "<the AI> said:" as sites write it in the interface languages they offer.
const QStringList kGenericSpeakerLabels{
    QStringLiteral("%1 said:"),
    QStringLiteral("%1 hat gesagt:"),
    QStringLiteral("%1 a dit :"),
    QStringLiteral("%1 dijo:"),
    QStringLiteral("%1 disse:"),
    QStringLiteral("%1 ha detto:"),
    QStringLiteral("%1 zei:"),
    QStringLiteral("%1 \u0441\u043A\u0430\u0437\u0430\u043B:"),  // Russian
    QStringLiteral("\u0642\u0627\u0644 %1:"),                    // Arabic
    QStringLiteral("%1 \u8BF4\uFF1A"),                           // Chinese
};
// Human checks are served by a few shared services, whatever the site.
const QStringList& humanCheck() {
    static const QStringList texts = signWords({
        "Verify you are human",
        "Checking if the site connection is secure",
        "Checking your browser",
        "Just a moment...",
        "I'm not a robot",
        "Bestätigen Sie, dass Sie ein Mensch sind",
        "Überprüfen, ob Sie ein Mensch sind",
        "Ich bin kein Roboter",
        "Verifica que eres un ser humano",
        "No soy un robot",
    });
    return texts;
}

const QStringList& genericSignIn() {
    static const QStringList texts =
        signWords({"Log in", "Sign in", "Sign up", "Continue with Google", "Continue with email", "Anmelden",
                   "Registrieren", "Iniciar sesión", "Registrarse"});
    return texts;
}

// Limit messages as sites word them, in whole phrases: every site's signs hold them.
const QStringList& sharedLimit() {
    static const QStringList texts = signWords({
        "You've reached your",
        "You've hit your",
        "usage limit",
        "message limit",
        "Too many requests",
        "out of free messages",
        "Sie haben Ihr Limit",
        "Sie haben das Limit",
        "Nutzungslimit",
        "Nachrichtenlimit",
        "Has alcanzado el límite",
        "límite de uso",
        "límite de mensajes",
    });
    return texts;
}

// For an AI the user adds, also the bare words a new site may use; a known site's answer may well
// open with them ("A rate limit caps ...").
const QStringList& genericLimit() {
    static const QStringList texts = sharedLimit() + signWords({"rate limit"});
    return texts;
}

const QStringList& genericError() {
    static const QStringList texts = signWords({
        "Something went wrong",
        "An error occurred",
        "Network error",
        "Internal server error",
        "Etwas ist schiefgelaufen",
        "Ein Fehler ist aufgetreten",
        "Es ist ein Fehler aufgetreten",
        "Netzwerkfehler",
        "Algo salió mal",
        "Se produjo un error",
    });
    return texts;
}

// Each list of a site's signs is the shared one with the site's own words added: a site shows the
// common words as often as anyone, and a sign missing for one AI names its outcome wrong.
QStringList withGeneric(const QStringList& generic, const QStringList& own) {
    QStringList all = generic;
    for (const QString& text : own)
        if (!all.contains(text, Qt::CaseInsensitive))
            all.append(text);
    return all;
}

}  // namespace

const AiPageSigns& genericSigns() {
    static const AiPageSigns generic{.answering = kGenericAnswering,
                                     .speakerLabels = kGenericSpeakerLabels,
                                     .signIn = genericSignIn(),
                                     .verification = humanCheck(),
                                     .usageLimit = genericLimit(),
                                     .siteError = genericError()};
    return generic;
}

AiPageSigns siteSigns(const AiPageSigns& own) {
    const AiPageSigns& generic = genericSigns();
    return AiPageSigns{.answering = withGeneric(own.answering, generic.answering),
                       .speakerLabels = generic.speakerLabels,
                       .signIn = withGeneric(generic.signIn, own.signIn),
                       .verification = withGeneric(generic.verification, own.verification),
                       .usageLimit = withGeneric(sharedLimit(), own.usageLimit),
                       .siteError = withGeneric(generic.siteError, own.siteError),
                       .signInPanel = own.signInPanel};
}

AnswerOutcome noticeOutcome(const AiProvider& provider, const QString& text) {
    // A limit or error message is a few sentences, in one paragraph or several; its words stand
    // near the start of its first one. An answer that quotes one goes on longer, puts it in
    // quotation marks or into a later paragraph.
    constexpr qsizetype kLongestNotice = 400;
    constexpr qsizetype kLeadIn = 40;
    const auto fold = [](const QString& words) {
        return words.simplified().toCaseFolded().replace(QChar(0x2019), u'\'');
    };
    if (fold(text).isEmpty() || fold(text).size() > kLongestNotice)
        return AnswerOutcome::None;
    QString first;
    for (const QString& paragraph : text.split(u'\n'))
        if (!(first = fold(paragraph)).isEmpty())
            break;
    static const QString quotes = QStringLiteral("\"'\u201C\u201D\u201E\u2018\u00AB\u00BB\u2039\u300C");
    const auto saysFirst = [&](const QStringList& signs) {
        return std::any_of(signs.cbegin(), signs.cend(), [&](const QString& sign) {
            const QString words = fold(sign);
            const qsizetype at = words.isEmpty() ? -1 : first.indexOf(words);
            const QStringView before = QStringView(first).left(std::max<qsizetype>(at, 0));
            // An apostrophe inside a word ("you've") opens no quotation.
            const auto opens = [&](qsizetype i) {
                return quotes.contains(before.at(i)) &&
                       !(before.at(i) == u'\'' && i > 0 && before.at(i - 1).isLetterOrNumber());
            };
            bool quoted = false;
            for (qsizetype i = 0; i < before.size() && !quoted; ++i)
                quoted = opens(i);
            return at >= 0 && at <= kLeadIn && !quoted;
        });
    };
    // A kept turn knows its AIs by name: a built-in one is held to its own site's signs.
    const AiProvider* named = &provider;
    for (const AiProvider& candidate : AiProvider::builtInProviders())
        if (provider.host().isEmpty() &&
            candidate.name.compare(provider.name.trimmed(), Qt::CaseInsensitive) == 0)
            named = &candidate;
    const AiPageSigns& site = pageSignsFor(*named);
    if (saysFirst(site.usageLimit))
        return AnswerOutcome::UsageLimit;
    if (saysFirst(site.siteError))
        return AnswerOutcome::SiteError;
    return AnswerOutcome::None;
}

engine::EncodableMap pageSignArguments(const AiPageSigns& signs, bool withOutcomeSigns) {
    const auto list = [](const QStringList& texts) {
        engine::EncodableList values;
        for (const QString& text : texts)
            values.emplace_back(text);
        return values;
    };
    engine::EncodableMap arguments{{QStringLiteral("answeringNames"), list(signs.answering)}};
    if (withOutcomeSigns) {
        arguments[QStringLiteral("signInNames")] = list(signs.signIn);
        arguments[QStringLiteral("signInPanelNames")] = list(signs.signInPanel);
        arguments[QStringLiteral("verificationTexts")] = list(signs.verification);
        arguments[QStringLiteral("usageLimitTexts")] = list(signs.usageLimit);
        arguments[QStringLiteral("siteErrorTexts")] = list(signs.siteError);
    }
    return arguments;
}

QStringList speakerLabelsFor(const AiProvider& provider) {
    QStringList labels;
    for (const QString& label : pageSignsFor(provider).speakerLabels)
        labels.append(label.arg(provider.name));
    return labels;
}

}  // namespace vexa::app
