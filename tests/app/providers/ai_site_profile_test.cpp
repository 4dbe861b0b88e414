// The provider catalogue's site profiles: one per built-in site, the generic one for an AI the
// user adds, and the signs each keeps.
#include "app/providers/ai_site_profile.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using vexa::app::AiProvider;
using vexa::app::AiSiteProfile;
using vexa::app::builtInSiteProfile;
using vexa::app::builtInSiteProfiles;
using vexa::app::pageSignsFor;
using vexa::app::siteProfileFor;

AiProvider at(const char* url) {
    return AiProvider{.name = QStringLiteral("Any"), .url = QString::fromUtf8(url)};
}

// What the runner needs of every site is there, and no two sites claim one host.
TEST(AiSiteProfileTest, EveryBuiltInSiteIsCompleteAndOwnsItsHosts) {
    const QStringList rules{QStringLiteral("watchComposer"), QStringLiteral("settleEnter"),
                            QStringLiteral("settleSend"),    QStringLiteral("namedComposer"),
                            QStringLiteral("strict"),        QStringLiteral("generic")};
    QSet<QString> hosts;
    for (const AiSiteProfile& site : builtInSiteProfiles()) {
        SCOPED_TRACE(site.label.toStdString());
        EXPECT_FALSE(site.isGeneric());
        EXPECT_FALSE(site.hosts.isEmpty());
        EXPECT_FALSE(site.composer.names.isEmpty());
        EXPECT_FALSE(site.signs.answering.isEmpty());
        EXPECT_TRUE(rules.contains(site.paste.rules)) << site.paste.rules.toStdString();
        for (const QString& host : site.hosts) {
            EXPECT_EQ(host, host.toLower());
            EXPECT_FALSE(hosts.contains(host)) << host.toStdString();
            hosts.insert(host);
        }
        for (const QString& host : site.companyHosts)
            EXPECT_FALSE(site.hosts.contains(host)) << host.toStdString();
    }
}

TEST(AiSiteProfileTest, SitesAreFoundByTheirChatHost) {
    const struct {
        const char* url;
        const char* label;  // empty: the generic profile
    } cases[] = {
        {"https://chatgpt.com/", "ChatGPT"},
        {"https://chat.openai.com/c/1", "ChatGPT"},
        {"https://gemini.google.com/app", "Gemini"},
        {"https://claude.ai/new", "Claude"},
        {"https://www.perplexity.ai/", "Perplexity"},
        {"https://WWW.DOUBAO.COM/chat/", "Doubao"},
        {"https://www.tongyi.com/qianwen", "Qwen"},
        {"https://chat.deepseek.com/", "DeepSeek"},
        {"https://www.deepseek.com/", ""},  // the company's page, not its chat
        {"https://claude.ai.example.org/", ""},
        {"https://chat.example.org/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const AiSiteProfile site = siteProfileFor(at(c.url));
        EXPECT_EQ(site.label, QString::fromUtf8(c.label));
        // The signs are the profile's: the page signs and the profile never disagree.
        EXPECT_EQ(pageSignsFor(at(c.url)).answering, site.signs.answering);
    }
}

// An AI the user adds: the generic profile on the host they gave, with the generic signs.
TEST(AiSiteProfileTest, AnAddedAiGetsTheGenericProfileOnItsOwnHost) {
    const AiSiteProfile site = siteProfileFor(at("https://www.chat.example.org/app"));
    EXPECT_TRUE(site.isGeneric());
    EXPECT_EQ(site.hosts, QStringList{QStringLiteral("chat.example.org")});
    EXPECT_EQ(site.paste.rules, QStringLiteral("generic"));
    EXPECT_FALSE(site.composer.names.isEmpty());
    EXPECT_FALSE(site.signs.signIn.isEmpty());
    EXPECT_EQ(builtInSiteProfile(QStringLiteral("chat.example.org")), nullptr);
    EXPECT_TRUE(siteProfileFor(at("")).hosts.isEmpty());

    EXPECT_EQ(vexa::app::siteProfileSummary(site),
              QStringLiteral("Site profile: generic\nChat hosts: chat.example.org\nComposer names: prompt, "
                             "message, chat, ask\nStop controls: ") +
                  site.signs.answering.join(QStringLiteral(", ")) + QStringLiteral("\nPaste rules: generic"));
}

// The call carries the AI's own profile and, to tell their pages apart, the other sites.
TEST(AiSiteProfileTest, ArgumentsCarryTheOwnProfileAndTheOtherSites) {
    const vexa::engine::EncodableMap args = vexa::app::siteProfileArguments(at("https://claude.ai/new"));
    const vexa::engine::EncodableMap* own = args.at(QStringLiteral("siteProfile")).asMap();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->at(QStringLiteral("label")), vexa::engine::EncodableValue(QStringLiteral("Claude")));
    EXPECT_EQ(own->at(QStringLiteral("pasteRules")),
              vexa::engine::EncodableValue(QStringLiteral("watchComposer")));
    const vexa::engine::EncodableList* others = args.at(QStringLiteral("otherSites")).asList();
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(others->size(), size_t(builtInSiteProfiles().size() - 1));
    for (const vexa::engine::EncodableValue& other : *others)
        EXPECT_NE(other.find(QStringLiteral("label"))->asString(), nullptr);
    // An added AI is told apart from every built-in site.
    const vexa::engine::EncodableMap added = vexa::app::siteProfileArguments(at("https://chat.example.org/"));
    EXPECT_EQ(added.at(QStringLiteral("otherSites")).asList()->size(), size_t(builtInSiteProfiles().size()));
}

}  // namespace
