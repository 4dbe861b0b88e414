#include "app/providers/ai_company_directory.h"

#include <QUrl>

namespace vexa::app {

namespace {

AiCompanyEntry entry(const char* name, const char* shortCompany, const char* legalName, const char* chatUrl,
                     const char* companyUrl, std::optional<QString> builtInProvider = std::nullopt) {
    return AiCompanyEntry{QString::fromUtf8(name),       QString::fromUtf8(shortCompany),
                          QString::fromUtf8(legalName),  QString::fromUtf8(chatUrl),
                          QString::fromUtf8(companyUrl), std::move(builtInProvider)};
}

struct ExperimentalProvider {
    QString name;
    QStringList hosts;  // lower case
    QStringList titlePatterns;
};

const QList<ExperimentalProvider>& experimentalProviders() {
    static const QList<ExperimentalProvider> providers{
        {QStringLiteral("Doubao"),
         {QStringLiteral("doubao.com"), QStringLiteral("www.doubao.com")},
         {QStringLiteral("Doubao"), QStringLiteral("豆包")}},
        {QStringLiteral("Qwen"),
         {QStringLiteral("chat.qwen.ai"), QStringLiteral("chat.qwenlm.ai")},
         {QStringLiteral("Qwen"), QStringLiteral("通义千问")}},
        {QStringLiteral("DeepSeek"), {QStringLiteral("chat.deepseek.com")}, {QStringLiteral("DeepSeek")}},
    };
    return providers;
}

}  // namespace

const QList<AiCompanyEntry>& aiCompanyDirectory() {
    static const QList<AiCompanyEntry> directory{
        entry("ChatGPT", "OpenAI", "OpenAI", "https://chatgpt.com/", "https://openai.com/",
              QStringLiteral("ChatGPT")),
        entry("Gemini", "Google", "Google LLC", "https://gemini.google.com/app", "https://about.google/",
              QStringLiteral("Gemini")),
        entry("Meta AI", "Meta", "Meta Platforms, Inc.", "https://www.meta.ai/", "https://about.meta.com/"),
        entry("Claude", "Anthropic", "Anthropic", "https://claude.ai/new", "https://www.anthropic.com/",
              QStringLiteral("Claude")),
        entry("Grok", "xAI", "xAI", "https://grok.com/", "https://x.ai/"),
        entry("Perplexity", "Perplexity", "Perplexity AI", "https://www.perplexity.ai/",
              "https://www.perplexity.ai/"),
        entry("Amazon Nova", "Amazon", "Amazon Web Services, Inc.",
              "https://aws.amazon.com/ai/generative-ai/nova/", "https://aws.amazon.com/"),
        entry("Doubao", "Doubao", "ByteDance Ltd.", "https://www.doubao.com/chat/",
              "https://www.bytedance.com/"),
        entry("Qwen", "Alibaba", "Alibaba Cloud / Alibaba Group", "https://chat.qwen.ai/",
              "https://www.alibabacloud.com/"),
        entry("DeepSeek", "DeepSeek", "DeepSeek", "https://chat.deepseek.com/", "https://www.deepseek.com/"),
        entry("Tencent Yuanbao", "Tencent", "Tencent Holdings Ltd.", "https://yuanbao.tencent.com/chat",
              "https://www.tencent.com/"),
        entry("Kimi", "Moonshot AI", "Moonshot AI", "https://www.kimi.com/", "https://www.moonshot.ai/"),
        entry("Z.ai (GLM)", "Zai", "Z.ai (Zhipu AI)", "https://chat.z.ai/", "https://z.ai/"),
        entry("MiniMax", "MiniMax", "MiniMax", "https://chat.minimax.io/", "https://chat.minimax.io/"),
        entry("Xiaomi MiMo", "Xiaomi", "Xiaomi Corporation", "https://aistudio.xiaomimimo.com/",
              "https://www.mi.com/global/"),
        entry("Mistral", "Mistral AI", "Mistral AI", "https://chat.mistral.ai/chat", "https://mistral.ai/"),
        entry("Command", "Cohere", "Cohere", "https://cohere.com/", "https://cohere.com/"),
    };
    return directory;
}

const QList<std::optional<AiCompanyEntry>>& AiCompanyEntry::displaySlots() {
    static const QList<std::optional<AiCompanyEntry>> places = [] {
        QList<std::optional<AiCompanyEntry>> result;
        const QList<AiCompanyEntry>& directory = aiCompanyDirectory();
        for (qsizetype i = 0; i < directory.size(); ++i) {
            if (i == 7)
                result.append(std::nullopt);  // the grid keeps one place empty after the seventh entry
            result.append(directory.at(i));
        }
        return result;
    }();
    return places;
}

std::optional<AiProvider> experimentalProviderForUrl(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host().toLower();
    for (const ExperimentalProvider& candidate : experimentalProviders()) {
        if (candidate.hosts.contains(host)) {
            AiProvider provider;
            provider.name = candidate.name;
            provider.url = address;
            provider.titlePatterns = candidate.titlePatterns;
            provider.enabled = true;
            provider.duplicateRule = AiProvider::kFirstActive;
            provider.isBuiltIn = false;
            return provider;
        }
    }
    return std::nullopt;
}

}  // namespace vexa::app
