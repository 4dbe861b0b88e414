#include "app/providers/ai_site_profile.h"

#include <QUrl>

#include <algorithm>

namespace vexa::app {

namespace {

// The words a chat composer is named with on sites we have not seen.
const QStringList kComposerWords{QStringLiteral("prompt"), QStringLiteral("message"), QStringLiteral("chat"),
                                 QStringLiteral("ask")};

AiControlSigns composerNamed(QStringList names) {
    return AiControlSigns{.names = std::move(names),
                          .roles = {QStringLiteral("edit"), QStringLiteral("document")}};
}

AiControlSigns sendNamed(QStringList names) {
    return AiControlSigns{.names = std::move(names), .roles = {QStringLiteral("button")}, .minWidth = 0};
}

// A composer told by its name alone, whatever its role, anywhere below the top fifth.
AiControlSigns namedComposer(QStringList names, int minWidth = 0) {
    AiControlSigns signs = composerNamed(std::move(names));
    signs.topPercent = 20;
    signs.minWidth = minWidth;
    return signs;
}

// Adding an AI: one entry here (hosts, title forms, composer, Send, paste rules, its own signs) and
// its tests. Everything the runner knows of a site comes from here with each call.
QList<AiSiteProfile> makeBuiltIns() {
    QList<AiSiteProfile> sites;
    AiSiteProfile chatGpt{
        .label = QStringLiteral("ChatGPT"),
        .hosts = {QStringLiteral("chatgpt.com"), QStringLiteral("chat.openai.com")},
        .titleForms = {QStringLiteral(" - chatgpt")},
        .companyHosts = {QStringLiteral("openai.com")},
        .companyTitles = {QStringLiteral("openai"), QStringLiteral("openai |"), QStringLiteral("openai:"),
                          QStringLiteral("about openai")},
        .strictTabs = true,
        .composer = composerNamed(QStringList{QStringLiteral("message chatgpt")} + kComposerWords +
                                  QStringList{QStringLiteral("chatgpt")}),
        .send = sendNamed({QStringLiteral("send prompt"), QStringLiteral("send message")}),
        .userTurnLabels = {QStringLiteral("you said:")},
        .signs = siteSigns({
            .answering = {QStringLiteral("Stop streaming"), QStringLiteral("Stop generating"),
                          QStringLiteral("Stop response")},
            .signIn = signWords({"Sign up for free"}),
            .usageLimit = signWords({"You've reached our limit of messages"}),
            .siteError = signWords({"Hmm...something seems to have gone wrong"}),
        }),
        .paste = {QStringLiteral("settleSend")},
    };
    chatGpt.composer.ids = {QStringLiteral("prompt-textarea")};
    chatGpt.composer.focusProxy = true;
    chatGpt.workspaceMark = QStringLiteral(u"\u00B7 work");
    chatGpt.workspaceComposerNames = {QStringLiteral("ask anything"), QStringLiteral("=prompt"),
                                      QStringLiteral("message")};
    sites.append(chatGpt);

    sites.append(AiSiteProfile{
        .label = QStringLiteral("Gemini"),
        .hosts = {QStringLiteral("gemini.google.com")},
        .titleForms = {QStringLiteral(" - google gemini"), QStringLiteral("google gemini")},
        .companyHosts = {QStringLiteral("about.google"), QStringLiteral("google.com")},
        .composer = composerNamed(kComposerWords + QStringList{QStringLiteral("gemini")}),
        .send = sendNamed({QStringLiteral("send message")}),
        .signs = siteSigns({
            .answering = {QStringLiteral("Stop response"), QStringLiteral("Stop generating")},
            .usageLimit = signWords({"reached your limit", "Limit erreicht"}),
        }),
        .paste = {QStringLiteral("settleEnter")},
    });
    sites.append(AiSiteProfile{
        .label = QStringLiteral("Claude"),
        .hosts = {QStringLiteral("claude.ai")},
        .titleForms = {QStringLiteral(" - claude")},
        .pagePaths = {QStringLiteral("/chat/"), QStringLiteral("/new"), QStringLiteral("/")},
        .signInPaths = {QStringLiteral("/login")},
        .companyHosts = {QStringLiteral("anthropic.com")},
        .composer = composerNamed(kComposerWords + QStringList{QStringLiteral("claude")}),
        .send = sendNamed({QStringLiteral("send message")}),
        .signs = siteSigns({
            .answering = {QStringLiteral("Stop response")},
            .signIn = signWords({"Mit Google fortfahren", "Continuar con Google"}),
            .siteError = signWords({"Claude will return soon"}),
        }),
        .paste = {QStringLiteral("watchComposer")},
    });
    // Its sign-in panel stands over the page, while its sidebar's "Sign Up" does not stop a question.
    sites.append(AiSiteProfile{
        .label = QStringLiteral("Perplexity"),
        .hosts = {QStringLiteral("perplexity.ai")},
        .composer = namedComposer({QStringLiteral("ask anything"), QStringLiteral("ask a follow-up"),
                                   QStringLiteral("ask follow-up")}),
        .send = sendNamed(
            {QStringLiteral("submit query"), QStringLiteral("send query"), QStringLiteral("submit search")}),
        .signs = siteSigns({
            .answering = {QStringLiteral("Stop generating")},
            .signIn = signWords({"Continue with Apple", "Login or Sign Up"}),
            .signInPanel = signWords(
                {"Continue with Google", "Continue with Apple", "Continue with email", "Login or Sign Up"}),
        }),
        .paste = {QStringLiteral("namedComposer")},
    });
    sites.append(AiSiteProfile{
        .label = QStringLiteral("Grok"),
        .hosts = {QStringLiteral("grok.com"), QStringLiteral("x.com/i/grok")},
        .composer = composerNamed(kComposerWords),
        .signs = genericSigns(),
    });
    // Sites whose composer is told by its own words, every key behind an identity check.
    const auto strictSite = [](const char* label, QStringList hosts, QStringList names) {
        return AiSiteProfile{.label = QString::fromUtf8(label),
                             .hosts = std::move(hosts),
                             .composer = namedComposer(std::move(names), 180),
                             .signs = genericSigns(),
                             .paste = {QStringLiteral("strict")}};
    };
    AiSiteProfile deepSeek =
        strictSite("DeepSeek", {QStringLiteral("chat.deepseek.com")},
                   signWords({"message deepseek", "message", "给 deepseek", "发送消息", "输入", "提问"}));
    deepSeek.companyHosts = {QStringLiteral("deepseek.com")};
    sites.append(deepSeek);
    sites.append(strictSite("Doubao", {QStringLiteral("doubao.com")},
                            signWords({"发消息", "发送消息", "输入", "问豆包", "message", "ask"})));
    sites.append(strictSite("Qwen", {QStringLiteral("chat.qwen.ai"), QStringLiteral("tongyi.com")},
                            signWords({"message", "ask", "prompt", "输入", "发送消息", "提问"})));
    for (AiSiteProfile& site : sites)
        site.composer.names.removeDuplicates();
    return sites;
}

QString bareHost(QString host) {
    host = host.trimmed().toLower();
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

engine::EncodableList listOf(const QStringList& texts) {
    engine::EncodableList values;
    for (const QString& text : texts)
        values.emplace_back(text);
    return values;
}

engine::EncodableMap controlArguments(const AiControlSigns& control) {
    return engine::EncodableMap{{QStringLiteral("names"), listOf(control.names)},
                                {QStringLiteral("ids"), listOf(control.ids)},
                                {QStringLiteral("roles"), listOf(control.roles)},
                                {QStringLiteral("place"), control.place},
                                {QStringLiteral("topPercent"), std::int32_t(control.topPercent)},
                                {QStringLiteral("minWidth"), std::int32_t(control.minWidth)},
                                {QStringLiteral("focusProxy"), control.focusProxy}};
}

// What tells a site's pages from another's: enough for the other sites of a call.
engine::EncodableMap identityArguments(const AiSiteProfile& site) {
    return engine::EncodableMap{{QStringLiteral("label"), site.label},
                                {QStringLiteral("hosts"), listOf(site.hosts)},
                                {QStringLiteral("titleForms"), listOf(site.titleForms)},
                                {QStringLiteral("companyHosts"), listOf(site.companyHosts)}};
}

}  // namespace

const QList<AiSiteProfile>& builtInSiteProfiles() {
    static const QList<AiSiteProfile> sites = makeBuiltIns();
    return sites;
}

const AiSiteProfile* builtInSiteProfile(const QString& host) {
    const QString wanted = bareHost(host);
    if (wanted.isEmpty())
        return nullptr;
    for (const AiSiteProfile& site : builtInSiteProfiles())
        if (site.hosts.contains(wanted))
            return &site;
    return nullptr;
}

AiSiteProfile siteProfileFor(const AiProvider& provider) {
    if (const AiSiteProfile* site = builtInSiteProfile(provider.host()))
        return *site;
    AiSiteProfile generic{.composer = composerNamed(kComposerWords), .signs = genericSigns()};
    if (const QString host = bareHost(provider.host()); !host.isEmpty())
        generic.hosts = {host};
    return generic;
}

engine::EncodableMap siteProfileArguments(const AiProvider& provider) {
    const AiSiteProfile site = siteProfileFor(provider);
    engine::EncodableMap profile = identityArguments(site);
    profile[QStringLiteral("pagePaths")] = listOf(site.pagePaths);
    profile[QStringLiteral("signInPaths")] = listOf(site.signInPaths);
    profile[QStringLiteral("companyTitles")] = listOf(site.companyTitles);
    profile[QStringLiteral("strictTabs")] = site.strictTabs;
    profile[QStringLiteral("composer")] = controlArguments(site.composer);
    profile[QStringLiteral("workspaceMark")] = site.workspaceMark;
    profile[QStringLiteral("workspaceComposerNames")] = listOf(site.workspaceComposerNames);
    profile[QStringLiteral("send")] = controlArguments(site.send);
    profile[QStringLiteral("stopNames")] = listOf(site.signs.answering);
    profile[QStringLiteral("userTurnLabels")] = listOf(site.userTurnLabels);
    profile[QStringLiteral("pasteRules")] = site.paste.rules;
    engine::EncodableList others;
    for (const AiSiteProfile& other : builtInSiteProfiles())
        if (other.label != site.label)
            others.emplace_back(identityArguments(other));
    return engine::EncodableMap{{QStringLiteral("siteProfile"), std::move(profile)},
                                {QStringLiteral("otherSites"), std::move(others)}};
}

// The page signs live with the site's profile; pageSignsFor and isOwnAddress are the signs' own
// interface (ai_page_signs.h) onto it.
const AiPageSigns& pageSignsFor(const AiProvider& provider) {
    const AiSiteProfile* site = builtInSiteProfile(provider.host());
    return site ? site->signs : genericSigns();
}

bool isOwnAddress(const AiProvider& provider, const QString& address) {
    const QString text = address.trimmed();
    const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text,
                   QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    const auto bare = [](QString host) {
        host = host.toLower();
        return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
    };
    const QString host = bare(url.host());
    const QString own = bare(provider.host());
    if (host.isEmpty() || own.isEmpty())
        return false;
    if (host == own)
        return true;
    // Another chat host of the same site (chat.openai.com is ChatGPT's as much as chatgpt.com).
    const AiSiteProfile* site = builtInSiteProfile(own);
    return site && site->hosts.contains(host);
}

QString siteProfileSummary(const AiSiteProfile& profile) {
    const auto joined = [](const QStringList& texts) {
        return texts.isEmpty() ? QStringLiteral("(none)") : texts.join(QStringLiteral(", "));
    };
    QStringList lines;
    lines.append(QStringLiteral("Site profile: %1")
                     .arg(profile.isGeneric() ? QStringLiteral("generic") : profile.label));
    lines.append(QStringLiteral("Chat hosts: %1").arg(joined(profile.hosts)));
    lines.append(QStringLiteral("Composer names: %1").arg(joined(profile.composer.names)));
    lines.append(QStringLiteral("Stop controls: %1").arg(joined(profile.signs.answering)));
    lines.append(QStringLiteral("Paste rules: %1").arg(profile.paste.rules));
    return lines.join(u'\n');
}

}  // namespace vexa::app
