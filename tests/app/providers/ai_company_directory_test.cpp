#include "app/providers/ai_company_directory.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace vexa::app;

namespace {

enum class CompanyUrl { Own, SameAsChat };
constexpr auto Own = CompanyUrl::Own;
constexpr auto SameAsChat = CompanyUrl::SameAsChat;

TEST(AiCompanyDirectoryTest, EveryEntryWithItsCompanyAndSecureAddresses) {
    const struct {
        const char* name;
        const char* shortCompany;
        const char* legalName;
        const char* builtInProvider;  // nullptr: none
        CompanyUrl companyUrl;
        const char* companyPath;  // expected path of companyUrl, nullptr: any
    } expected[] = {
        {"ChatGPT", "OpenAI", "OpenAI", "ChatGPT", Own, nullptr},
        {"Gemini", "Google", "Google LLC", "Gemini", Own, nullptr},
        {"Meta AI", "Meta", "Meta Platforms, Inc.", nullptr, Own, nullptr},
        {"Claude", "Anthropic", "Anthropic", "Claude", Own, nullptr},
        {"Grok", "xAI", "xAI", nullptr, Own, nullptr},
        {"Perplexity", "Perplexity", "Perplexity AI", nullptr, SameAsChat, nullptr},
        {"Amazon Nova", "Amazon", "Amazon Web Services, Inc.", nullptr, Own, nullptr},
        {"Doubao", "Doubao", "ByteDance Ltd.", nullptr, Own, nullptr},
        {"Qwen", "Alibaba", "Alibaba Cloud / Alibaba Group", nullptr, Own, nullptr},
        {"DeepSeek", "DeepSeek", "DeepSeek", nullptr, Own, nullptr},
        {"Tencent Yuanbao", "Tencent", "Tencent Holdings Ltd.", nullptr, Own, nullptr},
        {"Kimi", "Moonshot AI", "Moonshot AI", nullptr, Own, nullptr},
        {"Z.ai (GLM)", "Zai", "Z.ai (Zhipu AI)", nullptr, Own, nullptr},
        {"MiniMax", "MiniMax", "MiniMax", nullptr, SameAsChat, nullptr},
        {"Xiaomi MiMo", "Xiaomi", "Xiaomi Corporation", nullptr, Own, "/global/"},
        {"Mistral", "Mistral AI", "Mistral AI", nullptr, Own, nullptr},
        {"Command", "Cohere", "Cohere", nullptr, SameAsChat, nullptr},
    };
    const QList<AiCompanyEntry>& directory = aiCompanyDirectory();
    ASSERT_EQ(directory.size(), std::size(expected));
    for (qsizetype i = 0; i < directory.size(); ++i) {
        const AiCompanyEntry& entry = directory[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(entry.name, QString::fromUtf8(e.name));
        EXPECT_EQ(entry.shortCompany, QString::fromUtf8(e.shortCompany));
        EXPECT_EQ(entry.legalName, QString::fromUtf8(e.legalName));
        EXPECT_EQ(entry.builtInProvider, e.builtInProvider
                                             ? std::optional<QString>(QString::fromUtf8(e.builtInProvider))
                                             : std::nullopt);
        for (const QString& address : {entry.chatUrl, entry.companyUrl}) {
            const QUrl url(address, QUrl::StrictMode);
            EXPECT_TRUE(url.isValid()) << address.toStdString();
            EXPECT_EQ(url.scheme(), QStringLiteral("https")) << address.toStdString();
            EXPECT_FALSE(url.host().isEmpty()) << address.toStdString();
            EXPECT_EQ(url.host(), url.host().toLower()) << address.toStdString();
            EXPECT_EQ(url.port(), -1) << address.toStdString();
            EXPECT_TRUE(url.userInfo().isEmpty()) << address.toStdString();
            EXPECT_EQ(address, address.trimmed());
        }
        if (e.companyUrl == SameAsChat) {
            EXPECT_EQ(entry.companyUrl, entry.chatUrl);
        } else {
            EXPECT_NE(entry.companyUrl, entry.chatUrl);
        }
        if (e.companyPath) {
            EXPECT_EQ(QUrl(entry.companyUrl).path(), QString::fromUtf8(e.companyPath));
        }
        // A built-in entry opens the same page the provider workbook holds for it.
        if (entry.builtInProvider) {
            const auto& builtIns = AiProvider::builtInProviders();
            const auto match = std::find_if(builtIns.begin(), builtIns.end(), [&](const AiProvider& p) {
                return p.name == *entry.builtInProvider;
            });
            ASSERT_NE(match, builtIns.end());
            EXPECT_EQ(match->url, entry.chatUrl);
        }
        // Only Doubao, Qwen and DeepSeek are recognised as experimental providers.
        const auto experimental = experimentalProviderForUrl(entry.chatUrl);
        if (entry.name == QLatin1String("Doubao") || entry.name == QLatin1String("Qwen") ||
            entry.name == QLatin1String("DeepSeek")) {
            ASSERT_TRUE(experimental);
            EXPECT_EQ(experimental->name, entry.name);
        } else {
            EXPECT_FALSE(experimental) << entry.chatUrl.toStdString();
        }
    }

    // Amazon Nova: the Nova page of the company's cloud website.
    const AiCompanyEntry& nova = directory[6];
    EXPECT_EQ(QUrl(nova.chatUrl).path(), QStringLiteral("/ai/generative-ai/nova/"));
    EXPECT_EQ(QUrl(nova.chatUrl).host(), QUrl(nova.companyUrl).host());
}

TEST(AiCompanyDirectoryTest, DisplaySlotsLeaveTheEighthPlaceEmpty) {
    const auto& places = AiCompanyEntry::displaySlots();
    ASSERT_EQ(places.size(), 18);
    const QList<AiCompanyEntry>& directory = aiCompanyDirectory();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(places[i], directory[i]) << i;
    EXPECT_FALSE(places[7]);
    for (int i = 8; i < 18; ++i)
        EXPECT_EQ(places[i], directory[i - 1]) << i;
    EXPECT_EQ(places[8]->name, QStringLiteral("Doubao"));
    EXPECT_EQ(&AiCompanyEntry::displaySlots(), &places);  // built once
}

TEST(AiCompanyDirectoryTest, ExperimentalProvidersAreRecognisedBySecureChatHost) {
    const struct {
        const char* address;
        const char* name;  // nullptr: none
    } cases[] = {
        {"HTTPS://CHAT.DEEPSEEK.COM/a/chat/s/42", "DeepSeek"},
        {"https://chat.deepseek.com", "DeepSeek"},
        {"http://chat.deepseek.com/", nullptr},
        {"ftp://chat.deepseek.com/", nullptr},
        {"https://www.deepseek.com/", nullptr},
        {"https://chat.deepseek.com.example.org/", nullptr},
        {"https://doubao.com/chat/", "Doubao"},
        {"https://www.doubao.com/chat/123", "Doubao"},
        {"https://chat.qwen.ai/", "Qwen"},
        {"https://chat.qwenlm.ai/c/1", "Qwen"},
        {"https://qwen.ai/", nullptr},
        {"chat.deepseek.com", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"https://[::1", nullptr},
    };
    for (const auto& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const auto provider = experimentalProviderForUrl(address);
        if (!c.name) {
            EXPECT_FALSE(provider) << c.address;
            continue;
        }
        ASSERT_TRUE(provider) << c.address;
        EXPECT_EQ(provider->name, QString::fromUtf8(c.name));
        EXPECT_EQ(provider->url, address);  // unchanged
        EXPECT_TRUE(provider->enabled);
        EXPECT_TRUE(provider->company.isEmpty());
        EXPECT_EQ(provider->duplicateRule, QStringLiteral("FirstActive"));
        EXPECT_FALSE(provider->isBuiltIn);
    }
    EXPECT_EQ(experimentalProviderForUrl(QStringLiteral("https://www.doubao.com/"))->titlePatterns,
              (QStringList{QStringLiteral("Doubao"), QStringLiteral("豆包")}));
    EXPECT_EQ(experimentalProviderForUrl(QStringLiteral("https://chat.qwen.ai/"))->titlePatterns,
              (QStringList{QStringLiteral("Qwen"), QStringLiteral("通义千问")}));
    EXPECT_EQ(experimentalProviderForUrl(QStringLiteral("https://chat.deepseek.com/"))->titlePatterns,
              QStringList{QStringLiteral("DeepSeek")});
}

}  // namespace
