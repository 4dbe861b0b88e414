#include "app/providers/ai_window_service.h"

#include "app/kit/channel_reply.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_site_profile.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/shared_file.h"
#include "platform/shell.h"

#include <QRegularExpression>
#include <QSet>

#include <exception>

namespace vexa::app {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodChannel;
using engine::MethodReply;

// Lives as long as the service or any call still out, whichever is longer.
struct AiWindowServiceState {
    explicit AiWindowServiceState(platform::Clock& c) : clock(&c), providerStore(c) {}

    platform::Clock* clock;
    // Used only for the window memory.
    AiProviderStore providerStore;
    // Trimmed, lower-cased names of the providers whose activation is running.
    QSet<QString> activatingProviders;

    QString line(const QString& subject, const QString& step, const QString& result) const {
        return AiWindowService::line(clock->now(), subject, step, result);
    }
};

namespace {

using State = std::shared_ptr<AiWindowServiceState>;

const QString kVexaAi = QStringLiteral("VexaAI");
const QString kSuccess = QStringLiteral("success");
const QString kMessage = QStringLiteral("message");

QString key(const char* name) { return QString::fromLatin1(name); }

AiWindowResult failure(QString line) {
    return AiWindowResult{false, {std::move(line)}, std::nullopt, std::nullopt};
}

EncodableList patternList(const AiProvider& provider) {
    EncodableList patterns;
    for (const QString& pattern : provider.titlePatterns)
        patterns.emplace_back(pattern);
    return patterns;
}

QString domainOf(const AiProvider& provider) { return provider.host().toLower(); }

// name, patterns, domain and the site profile, plus the expected window when one is given.
EncodableMap providerArguments(const AiProvider& provider, std::optional<qint64> expectedWindowHandle) {
    EncodableMap arguments{{key("name"), provider.name},
                           {key("patterns"), patternList(provider)},
                           {key("domain"), domainOf(provider)}};
    arguments.merge(siteProfileArguments(provider));
    if (expectedWindowHandle)
        arguments[key("expectedWindowHandle")] = std::int64_t{*expectedWindowHandle};
    return arguments;
}

// A look at the AI's own page: its window and tab as the send found them, and the names of the
// controls its site shows while it writes.
EncodableMap pageArguments(const AiProvider& provider, std::optional<qint64> expectedWindowHandle,
                           std::optional<int> tabIndex, bool withOutcomeSigns = false) {
    EncodableMap arguments = providerArguments(provider, expectedWindowHandle);
    if (tabIndex)
        arguments[key("tabIndex")] = std::int64_t{*tabIndex};
    // What names a turn's outcome goes only with a send or a read: a state look needs no more than
    // the answering names.
    arguments.merge(pageSignArguments(pageSignsFor(provider), withOutcomeSigns));
    return arguments;
}

EncodableMap activationArguments(const AiProvider& provider,
                                 const std::optional<ProviderWindowMemory>& memory) {
    const auto remembered = [&memory](const QString& name) {
        return memory ? memory->value(name) : QString();
    };
    EncodableMap arguments{
        {key("name"), provider.name},
        {key("domain"), domainOf(provider)},
        {key("patterns"), patternList(provider)},
        {key("rememberedTitle"), remembered(AiProviderStore::kMemoryTitle)},
        {key("rememberedBrowser"), remembered(AiProviderStore::kMemoryBrowser)},
        {key("rememberedAutomationId"), remembered(AiProviderStore::kMemoryAutomationId)},
        {key("rememberedWindowHandle"), remembered(AiProviderStore::kMemoryWindowHandle)},
        {key("rememberedTabIndex"), remembered(AiProviderStore::kMemoryTabIndex)},
    };
    arguments.merge(siteProfileArguments(provider));
    return arguments;
}

// When the runner logged a step (milliseconds since the epoch); none for an entry without it.
std::optional<QDateTime> stepTime(const EncodableValue& entry) {
    const EncodableValue* time = entry.find(key("time"));
    if (!time)
        return std::nullopt;
    const std::int64_t* ms = time->getIf<std::int64_t>();
    const std::int32_t* small = time->getIf<std::int32_t>();
    if (!ms && !small)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms ? *ms : *small);
}

// One line per map of the reply's step log, in order; other elements are skipped. A line shows
// when the runner logged its step, or when the reply came for an entry that does not say.
QStringList stepLogLines(const AiWindowServiceState& state, const RunnerReply& reply, const QString& subject,
                         const QString& defaultStep) {
    QStringList lines;
    const EncodableValue* logs = reply.value(key("logs"));
    const EncodableList* entries = logs ? logs->asList() : nullptr;
    if (!entries)
        return lines;
    for (const EncodableValue& entry : *entries) {
        if (!entry.asMap())
            continue;
        const EncodableValue* step = entry.find(key("step"));
        const QString stepText = step && !step->isNull() ? valueText(step) : defaultStep;
        lines.append(AiWindowService::line(stepTime(entry).value_or(state.clock->now()), subject, stepText,
                                           valueText(entry.find(key("result")))));
    }
    return lines;
}

std::optional<qint64> handleOf(const EncodableValue* value) {
    if (!value)
        return std::nullopt;
    if (const std::int64_t* l = value->getIf<std::int64_t>())
        return *l;
    if (const std::int32_t* i = value->getIf<std::int32_t>())
        return *i;
    bool ok = false;
    const qint64 parsed = valueText(value).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Steps 5 to 9 of an activation, once a map came back. May throw from a memory write made here.
AiWindowResult activationResult(AiWindowServiceState& state, const AiProvider& provider,
                                const RunnerReply& reply) {
    QStringList lines = stepLogLines(state, reply, provider.name, QStringLiteral("Native"));
    const bool success = reply.isTrue(kSuccess);
    const QString title = reply.text(key("selectedTitle")).trimmed();
    const QString browser = reply.text(key("browser")).trimmed();
    const QString automationId = reply.text(key("selectedAutomationId")).trimmed();
    const QString tabIndex = reply.text(key("selectedTabIndex"));
    const QString handleText = reply.text(key("windowHandle"));

    // Only a window whose tab title is known is worth going back to.
    if (success && !title.isEmpty()) {
        state.providerStore.queueMemory(provider.name, automationId, browser, tabIndex, title, handleText);
    }

    if (lines.isEmpty())
        lines.append(state.line(provider.name, QStringLiteral("Result"),
                                success ? QStringLiteral("Ready") : QStringLiteral("Activation failed")));
    bool indexRead = false;
    const int index = tabIndex.trimmed().toInt(&indexRead);
    AiWindowResult result{success, lines, handleOf(reply.value(key("windowHandle"))),
                          title.isEmpty() ? std::nullopt : std::optional<QString>(title),
                          indexRead && index >= 0 ? std::optional<int>(index) : std::nullopt};
    const QString conversation = reply.text(key("conversationOutcome"));
    if (!success && !conversation.isEmpty()) {
        result.conversationOutcome = conversation == QLatin1String("refused") ? AnswerOutcome::NotDelivered
                                                                              : AnswerOutcome::PageChanged;
        result.conversationDetail = reply.text(key("conversationDetail"));
    }
    return result;
}

AiWindowResult activationOutcome(AiWindowServiceState& state, const AiProvider& provider,
                                 const MethodReply& reply) {
    const RunnerReply read(reply, QStringLiteral("activateProvider"), engine::kBrowserChannel);
    switch (read.kind()) {
    case RunnerReply::Kind::MissingHandler:
        return failure(state.line(provider.name, QStringLiteral("Native accessibility"),
                                  AiWindowService::kNotUpdatedActivation));
    case RunnerReply::Kind::Failure:
        return failure(state.line(provider.name, QStringLiteral("Result"),
                                  QStringLiteral("Activation failed: ") +
                                      AiWindowService::compactError(read.failureText())));
    case RunnerReply::Kind::NoValue:
        return failure(
            state.line(provider.name, QStringLiteral("Result"), QStringLiteral("No native response")));
    case RunnerReply::Kind::Map:
        break;
    }
    return activationResult(state, provider, read);
}

// Removes the provider's key however the activation ends.
struct ActivationGuard {
    State state;
    QString key;
    ~ActivationGuard() { state->activatingProviders.remove(key); }
};

QCoro::Task<AiWindowResult> activate(MethodChannel* channel, State state, AiProvider provider,
                                     QString conversation,
                                     std::optional<qint64> whileInFront = std::nullopt) {
    const QString guardKey = provider.name.trimmed().toLower();
    if (state->activatingProviders.contains(guardKey))
        co_return failure(
            state->line(provider.name, QStringLiteral("Decision"), AiWindowService::kDuplicateActivation));
    state->activatingProviders.insert(guardKey);
    const ActivationGuard guard{state, guardKey};

    QString error;
    try {
        // Not awaited: the channel is the window's, and is only used before the first wait. The
        // remembered window is the one kept for the workbook, read on its queue.
        EncodableMap arguments =
            activationArguments(provider, state->providerStore.rememberedWindow(provider.name));
        if (whileInFront)
            arguments[key("whileInFront")] = std::int64_t{*whileInFront};
        if (!conversation.isEmpty())
            arguments[key("conversation")] = conversation;
        QCoro::Task<MethodReply> pending = callRunner(channel, QStringLiteral("activateProvider"), arguments);
        const MethodReply reply = co_await pending;
        AiWindowResult result = activationOutcome(*state, provider, reply);
        co_return result;
    } catch (const std::exception& e) {
        error = serviceErrorText(e);
    } catch (...) {
        error = QString();
    }
    co_return failure(
        state->line(provider.name, QStringLiteral("Result"),
                    QStringLiteral("Activation failed: ") + AiWindowService::compactError(error)));
}

QCoro::Task<AiWindowResult> paste(MethodChannel* channel, State state, AiProvider provider,
                                  std::optional<qint64> expectedWindowHandle) {
    const QString method = QStringLiteral("pasteAndSubmit");
    // The site's signs go with it: its answering control tells that the page took the prompt, and
    // a limit or error banner already on the page is told apart from this turn's.
    QCoro::Task<MethodReply> pending =
        callRunner(channel, method, pageArguments(provider, expectedWindowHandle, std::nullopt, true));
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kBrowserChannel);
    const QString step = QStringLiteral("Submit");
    if (read.kind() == RunnerReply::Kind::MissingHandler)
        co_return failure(state->line(provider.name, step, AiWindowService::kNotUpdated));
    if (read.kind() == RunnerReply::Kind::Failure)
        co_return failure(
            state->line(provider.name, step, AiWindowService::compactError(read.failureText())));

    const bool success = read.isTrue(kSuccess);
    QStringList lines = stepLogLines(*state, read, provider.name, step);
    if (lines.isEmpty()) {
        const EncodableValue* message = read.value(kMessage);
        const QString text = message && !message->isNull() ? valueText(message)
                             : success                     ? QStringLiteral("Prompt pasted and submitted")
                                                           : QStringLiteral("Submit failed");
        lines.append(state->line(provider.name, step, text));
    }
    AiWindowResult result{success, lines, std::nullopt, std::nullopt};
    result.verified = success && read.isTrue(key("verified"));
    if (!success && read.isTrue(key("pageChanged"))) {
        const EncodableValue* message = read.value(kMessage);
        result.pasteOutcome = AnswerOutcome::PageChanged;
        result.pasteDetail = message ? valueText(message) : QString();
    }
    if (const EncodableValue* standing = read.value(key("standingNotices")))
        if (const EncodableList* texts = standing->getIf<EncodableList>())
            for (const EncodableValue& text : *texts)
                if (const QString* one = text.asString())
                    result.standingNotices.append(*one);
    co_return result;
}

QCoro::Task<AiWindowResult> focusInput(MethodChannel* channel, State state, AiProvider provider,
                                       std::optional<qint64> expectedWindowHandle) {
    const QString method = QStringLiteral("focusProviderInput");
    EncodableMap arguments{{key("name"), provider.name}};
    if (expectedWindowHandle)
        arguments[key("expectedWindowHandle")] = std::int64_t{*expectedWindowHandle};
    // The composer is found by the site's profile here as in the send.
    arguments.merge(siteProfileArguments(provider));
    QCoro::Task<MethodReply> pending = callRunner(channel, method, std::move(arguments));
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kBrowserChannel);
    const QString step = QStringLiteral("Final Focus");
    if (read.kind() == RunnerReply::Kind::MissingHandler)
        co_return failure(state->line(provider.name, step, AiWindowService::kNotUpdated));
    if (read.kind() == RunnerReply::Kind::Failure)
        co_return failure(
            state->line(provider.name, step, AiWindowService::compactError(read.failureText())));

    const bool success = read.isTrue(kSuccess);
    const EncodableValue* message = read.value(kMessage);
    const QString text = message && !message->isNull() ? valueText(message)
                         : success                     ? QStringLiteral("AI input focused")
                                                       : QStringLiteral("AI input focus failed");
    co_return AiWindowResult{
        success, {state->line(provider.name, step, text)}, expectedWindowHandle, std::nullopt};
}

// When the runner made the look, as its reply says; invalid when it does not.
QDateTime lookedAtOf(const RunnerReply& read) {
    const EncodableValue* value = read.value(key("lookedAtMs"));
    const std::int64_t* ms = value ? value->getIf<std::int64_t>() : nullptr;
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms) : QDateTime();
}

QCoro::Task<AiResponseState> responseState(MethodChannel* channel, AiProvider provider,
                                           std::optional<qint64> expectedWindowHandle,
                                           std::optional<int> tabIndex) {
    const QString method = QStringLiteral("getProviderResponseState");
    QCoro::Task<MethodReply> pending =
        callRunner(channel, method, pageArguments(provider, expectedWindowHandle, tabIndex));
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kBrowserChannel);
    if (read.kind() == RunnerReply::Kind::MissingHandler)
        co_return AiResponseState{false, false, AiWindowService::kNotUpdated};
    if (read.kind() == RunnerReply::Kind::Failure)
        co_return AiResponseState{false, false,
                                  QStringLiteral("Response-state check failed: ") +
                                      AiWindowService::compactError(read.failureText())};
    const EncodableValue* detail = read.value(key("detail"));
    co_return AiResponseState{read.isTrue(key("observed")),
                              read.isTrue(key("responding")),
                              detail && !detail->isNull() ? valueText(detail)
                                                          : QStringLiteral("No response-state detail"),
                              read.isTrue(key("hidden")),
                              read.isTrue(key("later")),
                              read.isTrue(key("offHost")),
                              lookedAtOf(read),
                              read.isTrue(key("covered"))};
}

QCoro::Task<AiWindowResult> restoreOwnWindow(MethodChannel* channel, State state) {
    const QString method = QStringLiteral("activateVexaAiWindow");
    QCoro::Task<MethodReply> pending = callRunner(channel, method);
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kBrowserChannel);
    const QString step = QStringLiteral("Quiet Mode");
    if (read.kind() == RunnerReply::Kind::MissingHandler)
        co_return failure(state->line(kVexaAi, step, AiWindowService::kNotUpdated));
    if (read.kind() == RunnerReply::Kind::Failure)
        co_return failure(state->line(kVexaAi, step, AiWindowService::compactError(read.failureText())));

    const bool success = read.isTrue(kSuccess);
    const EncodableValue* message = read.value(kMessage);
    const QString text = message && !message->isNull() ? valueText(message)
                         : success                     ? QStringLiteral("VexaAI restored to foreground")
                                                       : QStringLiteral("Restore failed");
    co_return AiWindowResult{success, {state->line(kVexaAi, step, text)}, std::nullopt, std::nullopt};
}

QCoro::Task<bool> succeeded(MethodChannel* channel, QString method, EncodableValue arguments) {
    QCoro::Task<MethodReply> pending = callRunner(channel, method, arguments);
    const MethodReply reply = co_await pending;
    co_return RunnerReply(reply, method, engine::kBrowserChannel).isTrue(kSuccess);
}

// The links a read names: {text, address} maps; anything else in the list is passed over.
QList<AnswerSource> sourcesOf(const EncodableValue* value) {
    QList<AnswerSource> sources;
    const EncodableList* list = value ? value->asList() : nullptr;
    if (!list)
        return sources;
    for (const EncodableValue& item : *list) {
        const EncodableMap* link = item.asMap();
        if (!link)
            continue;
        const auto field = [link](const char* name) {
            const auto at = link->find(QString::fromLatin1(name));
            const QString* text = at == link->end() ? nullptr : at->second.asString();
            return text ? *text : QString();
        };
        if (const QString address = field("address"); !address.isEmpty())
            sources.append(AnswerSource{field("text"), address});
    }
    return sources;
}

}  // namespace

AiWindowService::AiWindowService(MethodChannel* channel, platform::Clock& clock)
    : m_channel(channel), m_state(std::make_shared<AiWindowServiceState>(clock)) {
    // The first activation then finds the remembered windows already read.
    m_state->providerStore.readMemoryAhead();
}

QCoro::Task<AiWindowResult> AiWindowService::activateExistingWindow(AiProvider provider,
                                                                    QString conversation) {
    conversation = conversation.trimmed();
    if (!conversation.isEmpty() && !isOwnAddress(provider, conversation)) {
        // A damaged or edited workbook must not make us open another site.
        AiWindowResult refused =
            failure(m_state->line(provider.name, QStringLiteral("Kept conversation"),
                                  QStringLiteral("REFUSED: not one of the AI's own addresses")));
        refused.conversationOutcome = AnswerOutcome::NotDelivered;
        refused.conversationDetail =
            QStringLiteral("The kept conversation address %1 is not on %2's own hosts; it was not opened")
                .arg(conversation, provider.name);
        return [](AiWindowResult result) -> QCoro::Task<AiWindowResult> { co_return result; }(refused);
    }
    return activate(m_channel, m_state, std::move(provider), std::move(conversation));
}

QCoro::Task<AiWindowResult> AiWindowService::activateWhileInFront(AiProvider provider, qint64 window) {
    return activate(m_channel, m_state, std::move(provider), QString(), window);
}

QCoro::Task<AiWindowResult> AiWindowService::pasteAndSubmit(AiProvider provider,
                                                            std::optional<qint64> expectedWindowHandle) {
    return paste(m_channel, m_state, std::move(provider), expectedWindowHandle);
}

QCoro::Task<AiWindowResult> AiWindowService::focusProviderInput(AiProvider provider,
                                                                std::optional<qint64> expectedWindowHandle) {
    return focusInput(m_channel, m_state, std::move(provider), expectedWindowHandle);
}

QCoro::Task<AiResponseState> AiWindowService::readResponseState(AiProvider provider,
                                                                std::optional<qint64> expectedWindowHandle,
                                                                std::optional<int> tabIndex) {
    return responseState(m_channel, std::move(provider), expectedWindowHandle, tabIndex);
}

QCoro::Task<AiAnswerRead> AiWindowService::readProviderResponse(AiProvider provider, QString prompt,
                                                                std::optional<qint64> expectedWindowHandle,
                                                                std::optional<int> tabIndex,
                                                                QStringList standingNotices, bool showNow) {
    const QString method = QStringLiteral("readProviderResponse");
    EncodableMap arguments = pageArguments(provider, expectedWindowHandle, tabIndex, true);
    if (showNow)
        arguments[key("showNow")] = true;
    if (!standingNotices.isEmpty()) {
        EncodableList standing;
        for (const QString& text : standingNotices)
            standing.emplace_back(text);
        arguments[key("standingNotices")] = std::move(standing);
    }
    // Only for finding our turn on the page; it goes in no log.
    arguments[key("prompt")] = std::move(prompt);
    EncodableList labels;
    for (const QString& label : speakerLabelsFor(provider))
        labels.emplace_back(label);
    arguments[key("speakerLabels")] = std::move(labels);
    QCoro::Task<MethodReply> pending = callRunner(m_channel, method, std::move(arguments));
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kBrowserChannel);
    if (read.kind() == RunnerReply::Kind::MissingHandler)
        co_return AiAnswerRead{.detail = kNotUpdated};
    if (read.kind() == RunnerReply::Kind::Failure)
        co_return AiAnswerRead{.detail = QStringLiteral("Reading the answer failed: ") +
                                         compactError(read.failureText())};
    const EncodableValue* text = read.value(key("text"));
    const EncodableValue* detail = read.value(key("detail"));
    co_return AiAnswerRead{.observed = read.isTrue(key("observed")),
                           .responding = read.isTrue(key("responding")),
                           .text = text && text->asString() ? *text->asString() : QString(),
                           .detail = detail && !detail->isNull() ? valueText(detail)
                                                                 : QStringLiteral("No answer detail"),
                           .hidden = read.isTrue(key("hidden")),
                           .later = read.isTrue(key("later")),
                           .minimized = read.isTrue(key("minimized")),
                           .covered = read.isTrue(key("covered")),
                           // A runner that does not say so found the prompt whenever it read text.
                           .promptFound = read.value(key("promptFound")) ? read.isTrue(key("promptFound"))
                                                                         : read.isTrue(key("observed")),
                           .sign = pageSignFromName(read.text(key("sign"))),
                           .signText = read.text(key("signText")),
                           .openingNotice = read.text(key("openingNotice")),
                           .address = read.text(key("address")),
                           .sources = sourcesOf(read.value(key("links"))),
                           .lookedAt = lookedAtOf(read)};
}

QCoro::Task<WindowPlace> AiWindowService::windowInFront(qint64 windowHandle) {
    const QString method = QStringLiteral("windowInFront");
    QCoro::Task<MethodReply> pending =
        callRunner(m_channel, method, EncodableMap{{key("windowHandle"), std::int64_t{windowHandle}}});
    const MethodReply reply = co_await pending;
    const RunnerReply read(reply, method, engine::kBrowserChannel);
    if (!read.isMap() || !read.value(key("exists")))
        co_return WindowPlace::Unknown;
    if (!read.isTrue(key("exists")))
        co_return WindowPlace::Gone;
    if (read.isTrue(key("minimized")))
        co_return WindowPlace::Minimized;
    co_return read.isTrue(key("inFront")) ? WindowPlace::InFront : WindowPlace::Behind;
}

QCoro::Task<AiWindowResult> AiWindowService::activateVexaAiWindow() {
    return restoreOwnWindow(m_channel, m_state);
}

QCoro::Task<bool> AiWindowService::foregroundWindowHandle(qint64 windowHandle) {
    // No window to bring forward: the runner is not asked.
    MethodChannel* channel = windowHandle == 0 ? nullptr : m_channel;
    return succeeded(channel, QStringLiteral("foregroundWindowHandle"),
                     EncodableMap{{key("windowHandle"), std::int64_t{windowHandle}}});
}

QCoro::Task<bool> AiWindowService::openExternalUrl(QString address) {
    // Other schemes could start programs through the desktop's opener; they never leave here.
    const std::optional<QString> checked = platform::openableAddress(address);
    MethodChannel* channel = checked ? m_channel : nullptr;
    return succeeded(channel, QStringLiteral("openExternalUrl"),
                     EncodableMap{{key("url"), checked.value_or(QString())}});
}

QString AiWindowService::line(const QDateTime& time, const QString& subject, const QString& step,
                              const QString& result) {
    // The Chat Center's own lines carry this form too: one trace, one form of time.
    return QStringList{VexaHomeService::formatLocalTimestamp(time.toLocalTime()), subject, step, result}.join(
        QStringLiteral(" | "));
}

QString AiWindowService::compactError(const QString& error) {
    static const QRegularExpression breaks(QStringLiteral("\r?\n"));
    for (const QString& raw : error.split(breaks)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() <= 160)
            return line;
        return line.left(157) + QStringLiteral("...");
    }
    return QStringLiteral("Error returned");
}

}  // namespace vexa::app
