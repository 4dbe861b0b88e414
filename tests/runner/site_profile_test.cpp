// The runner's reading of the site profile each call brings: the catalogue's data, nothing of its own.
#include "runner/browser/provider_matching.h"
#include "runner/browser/site_profile.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

namespace {

using vexa::engine::EncodableMap;
using namespace vexa::runner;

// Every built-in site reads back as the catalogue wrote it.
TEST(SiteProfileTest, EveryBuiltInProfileReadsBackWhole) {
    for (const vexa::app::AiSiteProfile& site : vexa::app::builtInSiteProfiles()) {
        SCOPED_TRACE(site.label.toStdString());
        const SiteCatalogue read = vexa::test::siteCatalogue(site.hosts.first());
        EXPECT_EQ(read.own.label, site.label);
        EXPECT_EQ(read.own.key, site.label.toLower());
        EXPECT_EQ(read.own.hosts, site.hosts);
        EXPECT_EQ(read.own.titleForms, site.titleForms);
        EXPECT_EQ(read.own.composer.names, site.composer.names);
        EXPECT_EQ(read.own.composer.topPercent, site.composer.topPercent);
        EXPECT_EQ(read.own.strictTabs, site.strictTabs);
        EXPECT_EQ(read.own.pasteRules == PasteRules::Generic, site.paste.rules == u"generic");
        EXPECT_EQ(read.others.size(), vexa::app::builtInSiteProfiles().size() - 1);
        for (const SiteProfile& other : read.others)
            EXPECT_NE(other.label, site.label);
    }
}

// A call without a profile gets the generic one on the call's own domain; a domain the user set up
// for a built-in AI joins its hosts.
TEST(SiteProfileTest, WithoutAProfileTheGenericOneOnTheDomain) {
    const SiteCatalogue bare =
        SiteCatalogueArg(EncodableMap{{QStringLiteral("name"), QStringLiteral("ChatGPT")},
                                      {QStringLiteral("domain"), QStringLiteral("www.Chat.Example")}});
    EXPECT_TRUE(bare.own.isGeneric());
    EXPECT_EQ(bare.own.hosts, QStringList{QStringLiteral("chat.example")});
    EXPECT_EQ(bare.own.pasteRules, PasteRules::Generic);
    EXPECT_FALSE(bare.own.strictTabs);
    EXPECT_TRUE(bare.others.isEmpty());
    EXPECT_EQ(SiteKey(bare.own), QStringLiteral("chat.example"));
    // The name says nothing: no site is taken for it.
    EXPECT_EQ(MatchProviderHost(QStringLiteral("chatgpt.com"), bare), QString());

    EncodableMap args = vexa::test::siteArguments(QStringLiteral("gemini.google.com"));
    args[QStringLiteral("domain")] = QStringLiteral("gemini.example.test");
    const SiteProfile gemini = SiteCatalogueArg(args).own;
    EXPECT_TRUE(SiteServesAddress(gemini, QStringLiteral("gemini.google.com/app")));
    EXPECT_TRUE(SiteServesAddress(gemini, QStringLiteral("https://gemini.example.test/app")));
}

// A host given with a path serves that path and below only.
TEST(SiteProfileTest, HostWithAPathServesThatPathAlone) {
    const SiteProfile grok = vexa::test::siteOf(QStringLiteral("grok.com"));
    const struct {
        const char* address;
        bool served;
    } cases[] = {{"x.com/i/grok", true},      {"https://x.com/i/grok/share/1", true},
                 {"x.com/i/grokking", false}, {"x.com/home", false},
                 {"grok.com/c/1", true},      {"http://www.grok.com/", true},
                 {"ftp://grok.com/", false},  {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SiteServesAddress(grok, QString::fromUtf8(c.address)), c.served) << c.address;
}

}  // namespace
