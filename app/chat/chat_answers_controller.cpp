#include "app/chat/chat_answers_controller.h"

#include "app/chat/chat_center_labels.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/judge_texts.h"
#include "app/kit/answer_settings.h"
#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/providers/ai_page_signs.h"
#include "app/workspace/excel_repository.h"
#include "app/writing/smart_text_editing_controller.h"
#include "platform/shared_file.h"

#include <algorithm>
#include <exception>

namespace vexa::app {

using namespace std::chrono_literals;

namespace {

using Kind = AnswerNote::Kind;

// The time of a look: when the runner says it looked, else when its reply came (it may have waited
// behind other calls meanwhile).
QDateTime lookedAt(const QDateTime& asked, const QDateTime& told, const QDateTime& replied) {
    return told.isValid() && told >= asked && told <= replied ? told : replied;
}

// The text after a message that opens it, whatever white space either has; the text itself when
// it does not open with the message.
QString pastNotice(const QString& text, const QString& notice) {
    qsizetype at = 0;
    for (const QChar c : notice) {
        if (c.isSpace())
            continue;
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        if (at == text.size() || text.at(at) != c)
            return text;
        ++at;
    }
    // The line breaks after the message go with it; the next line keeps its own indentation.
    qsizetype from = at;
    while (at < text.size() && text.at(at).isSpace())
        if (text.at(at++) == u'\n')
            from = at;
    return at == text.size() ? QString() : text.mid(from);
}

QCoro::Task<> saveToBridge(FileWork where, ExcelRepository::Target bridge, TurnAnswer answer) {
    // The worker touches only the file. Queued behind the workbook's other answer work, so a turn's answers
    // read later see this one.
    QCoro::Task<> saving =
        runFileWork(bridge.path, where, [bridge, answer] { ExcelRepository::saveAnswerTo(bridge, answer); });
    co_await std::move(saving);
}

// An earlier attempt's row stays in the sheet; the view shows each AI's latest.
QList<TurnAnswer> latestAttempts(const QList<TurnAnswer>& answers) {
    QList<TurnAnswer> latest;
    for (const TurnAnswer& answer : answers) {
        const auto same = std::find_if(latest.begin(), latest.end(), [&answer](const TurnAnswer& a) {
            return a.provider.trimmed().compare(answer.provider.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (same == latest.end())
            latest.append(answer);
        else if (same->attempt < answer.attempt)
            *same = answer;
    }
    return latest;
}

// In the order the turn's send named its AIs; an AI it did not name comes after them. Each column
// carries the turn's prompt as the user wrote it: a judge or a compare of a reopened turn hands it on.
QList<AnswerColumn> keptColumns(QList<TurnAnswer> answers, const QStringList& order, const QString& prompt) {
    const auto rank = [&order](const TurnAnswer& answer) {
        for (qsizetype k = 0; k < order.size(); ++k)
            if (order.at(k).compare(answer.provider.trimmed(), Qt::CaseInsensitive) == 0)
                return k;
        return order.size();
    };
    std::stable_sort(answers.begin(), answers.end(),
                     [&rank](const TurnAnswer& a, const TurnAnswer& b) { return rank(a) < rank(b); });
    QList<AnswerColumn> columns;
    for (const TurnAnswer& answer : latestAttempts(answers)) {
        AnswerColumn column{
            .target = {.prompt = prompt, .threadNumber = answer.threadNumber, .tag = answer.tag},
            .state = AnswerState::Done,
            .text = answer.text,
            .startedAt = answer.startedAt,
            .endedAt = answer.endedAt,
            .startBounded = answer.startBounded,
            .endBounded = answer.endBounded,
            .readAt = answer.readAt,
            .outcome = answer.outcome,
            .outcomeDetail = answer.outcomeDetail,
            .conversation = answer.conversation,
            .sources = answer.sources};
        // A row kept before outcomes were named is an answer as it always was.
        if (answer.outcome != AnswerOutcome::None && answer.outcome != AnswerOutcome::Answered)
            column.state = AnswerState::NotRead;
        column.target.provider.name = answer.provider;
        column.target.attempt = answer.attempt;
        column.target.judgeMap = judgeMapFromText(answer.judgeMap);
        // A judge's row: its second order keeps what both agreed on.
        column.target.judgeOrder = !answer.keptVerdict.isEmpty() ? 2 : answer.verdict.isEmpty() ? 0 : 1;
        column.target.judgedLengths = answer.judgedLengths;
        column.target.judgeAnswered = answer.judgeAnswered;
        column.keptVerdict = answer.keptVerdict;
        column.vote = answer.vote;
        columns.append(std::move(column));
    }
    return columns;
}

QString keptUnreadText(const QString& language, qint64 threadNumber, const QString& why) {
    return AppLanguage::t(language, QStringLiteral("The answers kept for Chat# %1 could not be read: %2"),
                          QStringLiteral("無法讀取 Chat# %1 保存的回答：%2"),
                          QStringLiteral("无法读取 Chat# %1 保存的回答：%2"),
                          QStringLiteral("No se pudieron leer las respuestas guardadas del Chat# %1: %2"),
                          QStringLiteral("Chat# %1 के रखे गए उत्तर पढ़े नहीं जा सके: %2"),
                          QStringLiteral("تعذّرت قراءة الإجابات المحفوظة للمحادثة Chat# %1: %2"),
                          QStringLiteral("Chat# %1 کے محفوظ جوابات پڑھے نہیں جا سکے: %2"))
        .arg(threadNumber)
        .arg(why);
}

QString notKeptText(const QString& language, const TurnAnswer& answer, const QString& why) {
    return AppLanguage::t(
               language,
               QStringLiteral("The answer of %1 for Chat# %2 was not kept in the Bridge workbook: %3"),
               QStringLiteral("%1 對 Chat# %2 的回答未保存到 Bridge 活頁簿：%3"),
               QStringLiteral("%1 对 Chat# %2 的回答未保存到 Bridge 工作簿：%3"),
               QStringLiteral("La respuesta de %1 al Chat# %2 no se guardó en el libro Bridge: %3"),
               QStringLiteral("Chat# %2 के लिए %1 का उत्तर Bridge वर्कबुक में नहीं रखा गया: %3"),
               QStringLiteral("لم تُحفظ إجابة %1 للمحادثة Chat# %2 في مصنف Bridge: %3"),
               QStringLiteral("Chat# %2 کے لیے %1 کا جواب Bridge ورک بک میں محفوظ نہیں ہوا: %3"))
        .arg(answer.provider)
        .arg(answer.threadNumber)
        .arg(why);
}

// One attempt of one turn's answer of one AI in one workbook: what a later keep of it replaces.
QString keptKey(const AnswerBridge& bridge, const TurnAnswer& answer) {
    return bridge.path + u'\n' + QString::number(answer.threadNumber) + u'\n' + answer.provider.toLower() +
           u'\n' + QString::number(answer.attempt);
}

// Looks keep their interval from one start to the next: a look that waited behind other AIs' does
// not push every later one back (a change would be seen that much later), yet never follows the one
// before closer than half an interval.
std::chrono::milliseconds pauseAfterLook(platform::Clock& clock, qint64 lookedFromMs) {
    constexpr qint64 interval = ChatAnswersController::kLookInterval.count();
    return std::chrono::milliseconds(
        std::max<qint64>(interval / 2, interval - (clock.elapsedMs() - lookedFromMs)));
}

// A read of a page on another site is another AI's page (a tab switched under the read, a look
// gone astray): its text is never this AI's answer. An AI without a known host is not checked.
bool readOnOwnPage(const AnswerTarget& target, const AiAnswerRead& read) {
    return read.address.isEmpty() || target.provider.host().isEmpty() ||
           isOwnAddress(target.provider, read.address);
}

QString notOwnPageText(const AnswerTarget& target, const AiAnswerRead& read) {
    return QStringLiteral("The page read is not on %1's own hosts (%2); its text was not taken")
        .arg(target.provider.name, read.address);
}

// A delivered AI's column waits for its answer; one the send did not reach says why at once.
AnswerColumn columnFor(const AnswerTarget& target) {
    AnswerColumn column{.target = target, .note = {.kind = Kind::NoAnswerYet}};
    // Until a read says where the page is, the turn's conversation is the one it was sent to.
    column.conversation = target.conversation;
    if (!target.notDelivered.isEmpty()) {
        column.state = AnswerState::NotRead;
        column.note = {};
        column.outcome = target.failedAs;
        column.outcomeDetail = target.notDelivered;
    }
    return column;
}

ChatAnswersEnvironment withDefaults(ChatAnswersEnvironment environment, ChatCenterServices& services,
                                    platform::Clock& clock) {
    if (!environment.windowPlace) {
        if (environment.readState)
            environment.windowPlace = [](qint64) {
                return []() -> QCoro::Task<WindowPlace> { co_return WindowPlace::Unknown; }();
            };
        else
            environment.windowPlace = [windows = services.aiWindowService](qint64 window) mutable {
                return windows.windowInFront(window);
            };
    }
    if (!environment.readState)
        environment.readState = [windows = services.aiWindowService](AnswerTarget target) mutable {
            return windows.readResponseState(std::move(target.provider), target.windowHandle,
                                             target.tabIndex);
        };
    if (!environment.readAnswerNow && environment.readAnswer)
        environment.readAnswerNow = environment.readAnswer;
    if (!environment.readAnswerNow)
        environment.readAnswerNow = [windows = services.aiWindowService](AnswerTarget target) mutable {
            return windows.readProviderResponse(std::move(target.provider), std::move(target.prompt),
                                                target.windowHandle, target.tabIndex,
                                                std::move(target.standingNotices), true);
        };
    if (!environment.readAnswer)
        environment.readAnswer = [windows = services.aiWindowService](AnswerTarget target) mutable {
            return windows.readProviderResponse(std::move(target.provider), std::move(target.prompt),
                                                target.windowHandle, target.tabIndex,
                                                std::move(target.standingNotices));
        };
    if (!environment.openAddress)
        environment.openAddress = [windows = services.aiWindowService](QString address) mutable {
            return windows.openExternalUrl(std::move(address));
        };
    if (!environment.saveAnswer)
        environment.saveAnswer = [where = services.fileWork, &services, &clock](AnswerBridge bridge,
                                                                                TurnAnswer answer) {
            const ExcelRepository::Target target =
                bridge.path.isEmpty() ? services.excelRepository.target()
                                      : ExcelRepository::Target{bridge.path, bridge.projectName, clock.now()};
            return saveToBridge(where, target, std::move(answer));
        };
    if (!environment.saveVote)
        environment.saveVote = [where = services.fileWork, &services,
                                &clock](AnswerBridge bridge, qint64 threadNumber,
                                        QList<std::pair<QString, QString>> votes) {
            const ExcelRepository::Target target =
                bridge.path.isEmpty() ? services.excelRepository.target()
                                      : ExcelRepository::Target{bridge.path, bridge.projectName, clock.now()};
            return runFileWork(target.path, where, [target, threadNumber, votes] {
                ExcelRepository::saveVoteTo(target, threadNumber, votes);
            });
        };
    if (!environment.readKept)
        environment.readKept = [where = services.fileWork, &services](qint64 threadNumber) {
            // The workbook's place is found here, on the GUI thread; the worker reads the file.
            const QString path = services.excelRepository.target().path;
            return runFileWork(path, where, [path, threadNumber] {
                return ExcelRepository::readAnswersFrom(path, {threadNumber});
            });
        };
    return environment;
}

}  // namespace

ChatAnswersController::ChatAnswersController(ChatCenterContext& context, ChatAnswersEnvironment environment,
                                             QObject* parent)
    : ChatCenterController(context, parent),
      m_environment(withDefaults(std::move(environment), context.services(), context.clock())) {
    if (QPlainTextEdit* input = context.chatInputController())
        listen(connect(input, &QPlainTextEdit::textChanged, this, &ChatAnswersController::noteTyping));
}

void ChatAnswersController::watchStart(const AnswerTarget& target) {
    // A newer send's first delivery ends the watches of the one before.
    for (auto it = m_earlyStarts.begin(); it != m_earlyStarts.end();)
        it = it->threadNumber != target.threadNumber ? m_earlyStarts.erase(it) : std::next(it);
    const quint64 watch = ++m_nextEarlyWatch;
    m_earlyStarts.insert(target.provider.name,
                         EarlyStart{.watch = watch, .threadNumber = target.threadNumber});
    startWithoutWaiting(watchStartOf(target, watch));
}

QCoro::Task<> ChatAnswersController::watchStartOf(AnswerTarget target, quint64 watch) {
    const QPointer<ChatAnswersController> self(this);
    const QString ai = target.provider.name;
    const auto watching = [&] {
        // Once the send has ended, the column's own follow looks (or nothing was delivered to follow).
        return self && !context().disposed() && fields().flags.isSending && m_earlyStarts.contains(ai) &&
               m_earlyStarts.value(ai).watch == watch;
    };
    while (watching()) {
        const qint64 lookedFromMs = context().clock().elapsedMs();
        const QDateTime asked = context().clock().now();
        QCoro::Task<AiResponseState> looking = m_environment.readState(target);
        const AiResponseState state = co_await looking;
        if (!self || !watching())
            co_return;
        EarlyStart& early = m_earlyStarts[ai];
        const QDateTime at = lookedAt(asked, state.lookedAt, context().clock().now());
        if (state.observed && state.responding) {
            if (!early.startedAt) {
                early.startedAt = at;
                early.startBounded =
                    !early.quietAt.isValid() || early.quietAt.msecsTo(at) > kSeenWithin.count();
            }
            early.answeringAt = at;
        } else if (state.observed && early.startedAt) {
            // A short answer may end before the send does: its end is this look's, not the follow's first.
            early.endedAt = at;
            co_return;
        } else if (state.observed) {
            early.quietAt = at;
        }
        QCoro::Task<> pausing = context().clock().delay(pauseAfterLook(context().clock(), lookedFromMs));
        co_await pausing;
        if (!self)
            co_return;
    }
}

void ChatAnswersController::follow(const QList<AnswerTarget>& targets) {
    if (targets.isEmpty())
        return;
    showFollowed();
    m_columns.clear();
    m_generations.clear();
    m_deadlines.clear();
    m_readNow.clear();
    m_early.clear();
    for (AnswerTarget target : targets) {
        if (m_pendingJudge && target.notDelivered.isEmpty() &&
            target.prompt.contains(m_pendingJudge->round.first.text)) {
            target.judgeMap = m_pendingJudge->round.first.map;
            target.judgeOrder = 1;
            target.judgedLengths = judgedLengthsText(m_pendingJudge->round.lengths);
            target.judgeAnswered = m_pendingJudge->judgeAnswered;
            m_pendingJudge->ai = target.provider.name;
            m_pendingJudge->threadNumber = target.threadNumber;
            m_pendingJudge->firstRead.reset();
            m_pendingJudge->secondAsked = false;
            m_judged = m_pendingJudge->judged;
        }
        m_columns.append(columnFor(target));
        // Seen beginning while the send went on to other AIs.
        const EarlyStart early = m_earlyStarts.value(target.provider.name);
        const bool seenEarly = early.startedAt && early.threadNumber == target.threadNumber;
        if (seenEarly) {
            m_columns.last().startedAt = early.startedAt;
            m_columns.last().startBounded = early.startBounded;
        }
        m_early.append(seenEarly ? early : EarlyStart{});
        m_generations.append(++m_nextGeneration);
        m_deadlines.append(context().clock().now().addMSecs(std::chrono::milliseconds(bound()).count()));
        m_readNow.append(false);
    }
    m_earlyStarts.clear();
    changed();
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        startFollowing(k);
}

QString ChatAnswersController::keptConversation(const QString& ai) const {
    if (!m_continue)
        return {};
    for (const AnswerColumn& column : columns())
        if (column.target.provider.name == ai && !column.conversation.isEmpty())
            return column.conversation;
    return {};
}

void ChatAnswersController::setContinueConversations(bool on) {
    if (m_continue == on)
        return;
    m_continue = on;
    changed();
}

void ChatAnswersController::startFollowing(qsizetype index) {
    if (!m_columns.at(index).target.notDelivered.isEmpty())
        startWithoutWaiting(nameUndelivered(index, m_generations.at(index)));
    else
        startWithoutWaiting(followColumn(index, m_generations.at(index), false));
}

QList<AnswerTarget> ChatAnswersController::failedTargets(const QString& ai) const {
    QList<AnswerTarget> failed;
    // A reopened turn's kept columns no longer know their tabs: only the followed turn is asked again.
    if (m_kept)
        return failed;
    for (const AnswerColumn& column : m_columns) {
        const bool named = column.outcome != AnswerOutcome::None && column.outcome != AnswerOutcome::Answered;
        if (!named || (!ai.isEmpty() && column.target.provider.name != ai))
            continue;
        // Asked again in the conversation the page showed, not in whatever chat its tab shows now.
        AnswerTarget target = column.target;
        if (!column.conversation.isEmpty())
            target.conversation = column.conversation;
        failed.append(target);
    }
    return failed;
}

void ChatAnswersController::askAgain(const QString& ai) {
    const QList<AnswerTarget> failed = failedTargets(ai);
    if (!failed.isEmpty()) {
        emit askAgainRequested(failed);
        return;
    }
    context().notice(answer_texts::nothingToAskAgain(context().args().language), 4s);
}

void ChatAnswersController::replaceColumns(const QList<AnswerTarget>& targets) {
    showFollowed();
    QList<qsizetype> replaced;
    for (AnswerTarget target : targets) {
        const auto same =
            std::find_if(m_columns.cbegin(), m_columns.cend(), [&target](const AnswerColumn& c) {
                return c.target.provider.name == target.provider.name &&
                       c.target.threadNumber == target.threadNumber;
            });
        // The turn the re-send belongs to is no longer followed: its answers stay with the newer turn.
        if (same == m_columns.cend())
            continue;
        const qsizetype index = same - m_columns.cbegin();
        target.attempt = same->target.attempt + 1;
        target.judgeMap = same->target.judgeMap;
        target.judgeOrder = same->target.judgeOrder;
        target.judgedLengths = same->target.judgedLengths;
        target.judgeAnswered = same->target.judgeAnswered;
        // The judge's second order: its own letters.
        if (m_pendingJudge && m_pendingJudge->secondAsked && same->target.judgeOrder == 1 &&
            target.prompt.contains(m_pendingJudge->round.second.text) &&
            target.provider.name == m_pendingJudge->ai &&
            target.threadNumber == m_pendingJudge->threadNumber) {
            target.judgeMap = m_pendingJudge->round.second.map;
            target.judgeOrder = 2;
        }
        m_columns[index] = columnFor(target);
        m_generations[index] = ++m_nextGeneration;
        m_deadlines[index] = context().clock().now().addMSecs(std::chrono::milliseconds(bound()).count());
        m_readNow[index] = false;
        m_early[index] = {};
        replaced.append(index);
    }
    if (replaced.isEmpty())
        return;
    changed();
    for (const qsizetype index : std::as_const(replaced))
        startFollowing(index);
}

void ChatAnswersController::noteJudgeRound(const JudgeRound& round, const QList<AnswerColumn>& judged,
                                           bool judgeAnswered) {
    m_pendingJudge = PendingJudge{.round = round, .judged = judged, .judgeAnswered = judgeAnswered};
}

bool ChatAnswersController::isPendingJudge(const AnswerTarget& target) const {
    return m_pendingJudge && target.provider.name == m_pendingJudge->ai &&
           target.threadNumber == m_pendingJudge->threadNumber;
}

void ChatAnswersController::judgeFields(const AnswerColumn& column, TurnAnswer& answer) {
    const AnswerTarget& target = column.target;
    if (target.judgeOrder == 0)
        return;
    answer.judgedLengths = target.judgedLengths;
    answer.judgeAnswered = target.judgeAnswered;
    const bool answered = handedOnAs(column) == AnswerOutcome::Answered;
    const std::optional<JudgeRanking> read =
        answered ? readVerdictLine(column.text, target.judgeMap) : std::nullopt;
    if (answered)
        answer.verdict = read ? rankingText(*read) : keptVerdictText({KeptVerdict::Kind::NotRead, {}});
    if (!isPendingJudge(target))
        return;
    if (target.judgeOrder == 1) {
        m_pendingJudge->firstRead = read;
    } else if (answered) {
        answer.keptVerdict = keptVerdictText(agreedVerdict(m_pendingJudge->firstRead, read));
    }
}

void ChatAnswersController::askSecondOrder(qsizetype index) {
    const AnswerColumn& column = m_columns.at(index);
    if (column.target.judgeOrder != 1 || !isPendingJudge(column.target) || m_pendingJudge->secondAsked ||
        handedOnAs(column) != AnswerOutcome::Answered)
        return;
    m_pendingJudge->secondAsked = true;
    AnswerTarget second = column.target;
    second.prompt = m_pendingJudge->round.secondPrompt;
    // One conversation: after the first verdict, where it was read. Two: the AI's own start page,
    // a conversation of its own.
    const QString fresh = column.target.provider.url.trimmed();
    second.conversation =
        m_pendingJudge->round.oneConversation || fresh.isEmpty() ? column.conversation : fresh;
    emit askAgainRequested({second});
}

void ChatAnswersController::vote(const QList<std::pair<QString, QString>>& votes) {
    QList<AnswerColumn>& shown = m_kept ? *m_kept : m_columns;
    if (shown.isEmpty() || votes.isEmpty())
        return;
    for (AnswerColumn& column : shown)
        for (const auto& [ai, vote] : votes)
            if (column.target.provider.name == ai && column.target.judgeMap.isEmpty())
                column.vote = vote;
    changed();
    startWithoutWaiting(keepVote(shown.first().target.bridge, shown.first().target.threadNumber, votes));
}

QCoro::Task<> ChatAnswersController::keepVote(AnswerBridge bridge, qint64 threadNumber,
                                              QList<std::pair<QString, QString>> votes) {
    const QPointer<ChatAnswersController> self(this);
    QString why;
    try {
        QCoro::Task<> saving = m_environment.saveVote(bridge, threadNumber, votes);
        co_await saving;
    } catch (const std::exception& error) {
        why = serviceErrorText(error);
    }
    if (!self || context().disposed() || why.isEmpty())
        co_return;
    context().notice(judge_texts::voteNotKept(context().args().language, why), 6s);
}

QList<AnswerColumn> ChatAnswersController::judgedAnswers() const {
    QList<AnswerColumn> answers;
    for (const AnswerColumn& column : columns())
        if (column.target.judgeMap.isEmpty())
            answers << column;
    return answers.isEmpty() ? m_judged : answers;
}

std::optional<AnswersTurn> ChatAnswersController::shownTurn() const {
    if (m_kept)
        return m_keptTurn;
    if (m_columns.isEmpty())
        return std::nullopt;
    const AnswerTarget& target = m_columns.first().target;
    return AnswersTurn{target.threadNumber, target.tag, target.prompt};
}

void ChatAnswersController::collectAnswers() {
    // A reopened turn's answers are read again from where they are kept: the columns stay that
    // turn's, never the last send's under its prompt.
    if (m_kept && m_keptTurn.threadNumber > 0) {
        startWithoutWaiting(showKept(m_keptTurn.threadNumber, ++m_keptRequest));
        return;
    }
    if (m_columns.isEmpty()) {
        const QString language = context().args().language;
        context().notice(
            AppLanguage::t(language,
                           QStringLiteral("There are no answers to collect yet: send a prompt first."),
                           QStringLiteral("還沒有可收集的回答：請先傳送提示。"),
                           QStringLiteral("还没有可收集的回答：请先发送提示。"),
                           QStringLiteral("Aún no hay respuestas que recoger: envíe primero un mensaje."),
                           QStringLiteral("अभी एकत्र करने के लिए कोई उत्तर नहीं: पहले एक प्रॉम्प्ट भेजें।"),
                           QStringLiteral("لا توجد إجابات لجمعها بعد: أرسل طلبًا أولًا."),
                           QStringLiteral("ابھی جمع کرنے کے لیے کوئی جواب نہیں: پہلے ایک پرامپٹ بھیجیں۔")),
            4s);
        return;
    }
    showFollowed();
    for (qsizetype k = 0; k < m_columns.size(); ++k) {
        m_generations[k] = ++m_nextGeneration;
        m_deadlines[k] = context().clock().now().addMSecs(std::chrono::milliseconds(bound()).count());
        AnswerColumn& column = m_columns[k];
        if (column.state == AnswerState::NotRead && column.target.notDelivered.isEmpty()) {
            column.state = column.text.isEmpty() ? AnswerState::Waiting : AnswerState::Done;
            column.note = {};
            column.outcome =
                column.state == AnswerState::Done ? AnswerOutcome::Answered : AnswerOutcome::None;
            column.outcomeDetail.clear();
        }
    }
    changed();
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        if (m_columns.at(k).target.notDelivered.isEmpty())
            startWithoutWaiting(followColumn(k, m_generations.at(k), true));
}

void ChatAnswersController::readNow(const QString& ai) {
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        if (m_columns.at(k).target.provider.name == ai && m_columns.at(k).note.kind == Kind::HiddenInFront)
            m_readNow[k] = true;
}

void ChatAnswersController::noteTyping() { m_lastKeystrokeMs = context().clock().elapsedMs(); }

void ChatAnswersController::showConversationTurn(const ConversationTurn& turn) {
    const qint64 number = turn.threadNumber.value_or(0);
    m_keptTurn = AnswersTurn{number, turn.chatTag, turn.prompt};
    m_keptOrder.clear();
    for (const QString& name : turn.provider.split(u','))
        if (!name.trimmed().isEmpty())
            m_keptOrder.append(name.trimmed());
    showTurn(number, turn.answers);
}

void ChatAnswersController::showTurn(qint64 threadNumber, const QList<TurnAnswer>& held) {
    if (m_keptTurn.threadNumber != threadNumber) {
        m_keptTurn = AnswersTurn{threadNumber};
        m_keptOrder.clear();
    }
    const bool followed = !m_columns.isEmpty() && m_columns.first().target.threadNumber == threadNumber;
    if (threadNumber <= 0 || followed) {
        showFollowed();
        return;
    }
    const quint64 request = ++m_keptRequest;
    if (!held.isEmpty()) {
        m_kept = keptColumns(held, m_keptOrder, m_keptTurn.prompt);
        m_continue = true;
        changed();
        return;
    }
    startWithoutWaiting(showKept(threadNumber, request));
}

QCoro::Task<> ChatAnswersController::showKept(qint64 threadNumber, quint64 request) {
    const QPointer<ChatAnswersController> self(this);
    QList<TurnAnswer> kept;
    QString why;
    try {
        QCoro::Task<QList<TurnAnswer>> reading = m_environment.readKept(threadNumber);
        kept = co_await reading;
    } catch (const std::exception& error) {
        why = serviceErrorText(error);
    }
    if (!self || context().disposed() || request != m_keptRequest)
        co_return;
    m_kept = keptColumns(kept, m_keptOrder, m_keptTurn.prompt);
    // A kept turn shown is one the user may want to go on with.
    m_continue = m_continue || !m_kept->isEmpty();
    changed();
    if (!why.isEmpty())
        context().notice(keptUnreadText(context().args().language, threadNumber, why), 6s);
    else
        tellWorkbookNotice();
}

void ChatAnswersController::tellWorkbookNotice() {
    // The Bridge's notice is told among the shared files' notices; those waiting are shown with it.
    if (const QStringList notices = platform::takeSharedFileNotices(); !notices.isEmpty())
        context().notice(notices.join(QLatin1Char('\n')), 8s);
}

void ChatAnswersController::showFollowed() {
    ++m_keptRequest;
    if (!m_kept)
        return;
    m_kept.reset();
    changed();
}

void ChatAnswersController::dispose() {
    for (quint64& generation : m_generations)
        generation = ++m_nextGeneration;
    ChatCenterController::dispose();
}

// What one follow of a column has seen of its page.
struct ChatAnswersController::Watch {
    bool readNext = false;  // the next look reads the text
    bool showNow = false;   // that read is the user's: a hidden tab is shown even in the window in front
    bool hidden = false;    // the AI's tab is not shown: looked at seldom, by reads
    bool showsTab = false;  // its tab must be shown to be read
    QDateTime nextHiddenLook{};
    QDateTime lastLookAt{};              // when the last look that saw the page was made
    QDateTime quietAt{};                 // when a look first saw the page quiet after it was seen answering
    bool seenBefore = false;             // a look saw the page before the answer began
    bool seenChanging = false;           // a look saw it answering or with other text
    bool lastAnswering = false;          // the last successful look saw it answering
    std::optional<QString> quietText{};  // the last read's text when it showed no answering control
    QDateTime lastReadAt{};
    QDateTime lastTextReadAt{};   // the last read that showed text
    QDateTime textSeenAt{};       // the first read that showed the text as it is now
    bool textSeenBounded = true;  // that read came long after the one before: the change is only "by then"
    bool inUse = false;           // the last look was put off: the user had the browser window in front
    QString unread{};             // why the last look saw nothing
    bool offHost = false;         // the last look found no tab of the window on the AI's host
    // The last read showed a page the AI may come back from (a human check, a page without the
    // turn or a box to type into): the outcome at the bound unless a later read sees the chat again.
    AnswerOutcome pageOutcome = AnswerOutcome::None;
    QString promptMissing{};  // the last read did not find the prompt on the page: why
    // The limit or error message the last read of a quiet page showed: named when the next read
    // shows it again, since a page may show one and answer anyway.
    std::optional<QString> noticeSeen{};
    // Such a message a read found in place of the answer: when the page answers anyway below it,
    // it is neither the answer's beginning nor part of it.
    std::optional<QString> noticeAlone{};
    // A look after the delivery saw the page quiet before it began to answer: a message that opens
    // the text as one of its own stood alone then, however short, and is no part of the answer.
    bool quietBeforeAnswer = false;
    // The last look was not made: the window is covered and its browser does not update its page.
    bool covered = false;
};

// Looks at the page until its answer is done or the bound has passed; a click reads at once.
QCoro::Task<> ChatAnswersController::followColumn(qsizetype index, quint64 generation, bool readAtOnce) {
    const QPointer<ChatAnswersController> self(this);
    Watch watch{.readNext = readAtOnce};
    const AnswerColumn& column = m_columns.at(index);
    // The looks made during the send saw it answering (and maybe end): the follow goes on from there.
    const EarlyStart early = std::exchange(m_early[index], {});
    watch.quietBeforeAnswer = early.quietAt.isValid();
    if (early.answeringAt.isValid()) {
        watch.seenChanging = watch.lastAnswering = true;
        watch.lastLookAt = early.answeringAt;
        watch.quietAt = early.endedAt;
    }
    if (column.state == AnswerState::Done && !column.text.isEmpty()) {
        // Read once more, the same text keeps its times: a click does not move a finished answer's end.
        watch.quietText = column.text;
        watch.seenChanging = true;
    }
    while (self && following(index, generation)) {
        if (watch.inUse) {
            // Nothing is read or shown while the user has the window in front, however long: the
            // answer is read once they leave it or ask for it.
            QCoro::Task<bool> leaving = waitForLeaving(index, generation, watch);
            const bool left = co_await leaving;
            if (!self || !left)
                co_return;
            QDateTime& deadline = m_deadlines[index];
            deadline = std::max(deadline, context().clock().now().addMSecs(kAfterLeaving.count()));
        } else if (context().clock().now() >= m_deadlines.at(index) && !watch.covered) {
            // A covered window's answer is not given up: it is read once the window shows.
            endAtBound(index, watch);
            co_return;
        }
        QCoro::Task<bool> waiting = waitForTurn(index, generation);
        const bool ourTurn = co_await waiting;
        if (!self || !following(index, generation))
            co_return;
        if (!ourTurn) {
            notRead(index, busyWhy());
            AnswerColumn& column = m_columns[index];
            if (column.state != AnswerState::Done) {
                column.outcome = AnswerOutcome::Unknown;
                column.outcomeDetail = answerNoteText(column.note, QStringLiteral("English"));
                startWithoutWaiting(keep(index));
            }
            co_return;
        }
        const qint64 lookedFromMs = context().clock().elapsedMs();
        QCoro::Task<bool> looking = lookOnce(index, generation, watch);
        const bool done = co_await looking;
        if (!self || !following(index, generation))
            co_return;
        if (done) {
            startWithoutWaiting(keep(index));
            co_return;
        }
        if (watch.readNext)
            continue;
        QCoro::Task<> pausing = context().clock().delay(pauseAfterLook(context().clock(), lookedFromMs));
        co_await pausing;
    }
}

QCoro::Task<bool> ChatAnswersController::lookOnce(qsizetype index, quint64 generation, Watch& watch) {
    const QPointer<ChatAnswersController> self(this);
    const AnswerTarget target = m_columns.at(index).target;
    const QDateTime now = context().clock().now();
    if (watch.hidden && !watch.readNext && now < watch.nextHiddenLook)
        co_return false;
    const auto nextHiddenLook = [&watch, now] {
        watch.nextHiddenLook = now.addMSecs((watch.showsTab ? kHiddenLook : kHiddenReadableLook).count());
    };
    // A shown page writing a short answer is read at each look in place of the state look (the read
    // says whether it still writes): its last words are seen within a look of being written, not only
    // once the page takes its answering control away, and such a read costs about what a state look does.
    const bool readAsItWrites =
        watch.lastAnswering && !watch.hidden && m_columns.at(index).text.size() <= kShortAnswer;
    if (!watch.readNext && !readAsItWrites) {
        QCoro::Task<AiResponseState> looking = m_environment.readState(target);
        const AiResponseState state = co_await looking;
        if (!self || !following(index, generation))
            co_return false;
        const QDateTime at = lookedAt(now, state.lookedAt, context().clock().now());
        if (takeCovered(index, state.covered, watch))
            co_return false;
        watch.hidden = state.hidden;
        watch.showsTab = state.hidden && state.later;
        if (state.hidden)
            nextHiddenLook();
        if (state.later) {
            // Its tab must be shown to be looked at: that is the read, made now and then seldom.
            watch.readNext = true;
            co_return false;
        }
        if (!state.observed) {
            watch.unread = state.detail;
            watch.offHost = state.offHost;
            co_return false;
        }
        if (state.responding) {
            seenAnswering(index, at, watch);
            changed();
            // While the page writes, the column shows the text so far, read now and then.
            if (watch.lastReadAt.isValid() && watch.lastReadAt.msecsTo(now) < kTextSoFarLook.count())
                co_return false;
        } else {
            if (!watch.seenChanging)
                watch.quietBeforeAnswer = true;
            // The look before the first quiet one stays the last that saw it answering: the end lies between.
            if (!watch.lastAnswering)
                watch.lastLookAt = at;
            else if (!watch.quietAt.isValid())
                watch.quietAt = at;
            if (!watch.lastAnswering && watch.lastReadAt.isValid() &&
                watch.lastReadAt.msecsTo(now) < kSettle.count())
                // Quiet: its text is read at once after it was seen answering, else a settle time after
                // the last read (the two reads that make it done, or an answer given without any control).
                co_return false;
        }
    }
    watch.readNext = false;
    watch.lastReadAt = now;
    const bool asked = std::exchange(watch.showNow, false);
    QCoro::Task<AiAnswerRead> reading =
        asked ? m_environment.readAnswerNow(target) : m_environment.readAnswer(target);
    const AiAnswerRead read = co_await reading;
    if (!self || !following(index, generation))
        co_return false;
    const QDateTime at = lookedAt(now, read.lookedAt, context().clock().now());
    if (takeCovered(index, read.covered, watch))
        co_return false;
    watch.inUse = read.later && read.hidden;
    watch.hidden = read.hidden;
    if (read.hidden)
        nextHiddenLook();
    AnswerColumn& column = m_columns[index];
    if (watch.inUse) {
        column.note = {.kind = read.minimized ? Kind::HiddenMinimized : Kind::HiddenInFront,
                       .detail = target.provider.name};
        changed();
        co_return false;
    }
    if (column.note.kind == Kind::HiddenInFront || column.note.kind == Kind::HiddenMinimized)
        column.note =
            column.state == AnswerState::Waiting ? AnswerNote{.kind = Kind::NoAnswerYet} : AnswerNote{};
    if (!read.observed) {
        watch.unread = read.detail;
        watch.offHost = read.sign == PageSign::OffHost;
        changed();
        co_return false;
    }
    if (!readOnOwnPage(target, read)) {
        watch.unread = notOwnPageText(target, read);
        watch.offHost = true;
        changed();
        co_return false;
    }
    watch.unread.clear();
    watch.offHost = false;
    if (!read.address.isEmpty())
        column.conversation = read.address;
    const bool done = takeRead(index, read, at, watch);
    watch.lastLookAt = at;
    changed();
    co_return done;
}

bool ChatAnswersController::takeCovered(qsizetype index, bool covered, Watch& watch) {
    AnswerColumn& column = m_columns[index];
    if (covered) {
        watch.covered = true;
        column.note = {.kind = Kind::CoveredWindow, .detail = column.target.provider.name};
        changed();
        return true;
    }
    if (std::exchange(watch.covered, false)) {
        if (column.note.kind == Kind::CoveredWindow)
            column.note =
                column.state == AnswerState::Waiting ? AnswerNote{.kind = Kind::NoAnswerYet} : AnswerNote{};
        // Shown again after the bound: the answer is followed a while longer, as after leaving a window.
        QDateTime& deadline = m_deadlines[index];
        deadline = std::max(deadline, context().clock().now().addMSecs(kAfterLeaving.count()));
    }
    return false;
}

// The user has the window of the AI's hidden tab in front: only the window system is asked, every
// look interval, and the page now and then (is its tab still there), until they leave the window,
// it is gone or they ask for the read.
QCoro::Task<bool> ChatAnswersController::waitForLeaving(qsizetype index, quint64 generation, Watch& watch) {
    const QPointer<ChatAnswersController> self(this);
    const QDateTime recheck = context().clock().now().addMSecs(kInFrontRecheck.count());
    while (self && following(index, generation)) {
        // A look a moment ago found the tab waiting: the next is a look interval later.
        QCoro::Task<> pausing = context().clock().delay(kLookInterval);
        co_await pausing;
        if (!self || !following(index, generation))
            co_return false;
        if (std::exchange(m_readNow[index], false)) {
            watch.showNow = true;
            break;
        }
        WindowPlace place = WindowPlace::Gone;
        if (const std::optional<qint64> window = m_columns.at(index).target.windowHandle) {
            QCoro::Task<WindowPlace> asking = m_environment.windowPlace(*window);
            place = co_await asking;
        }
        if (!self || !following(index, generation))
            co_return false;
        // A minimised window is waited for as one in front: its tab is shown once the user restores it.
        if (place == WindowPlace::Behind || place == WindowPlace::Gone)
            break;
        // The window system could not say: the page's own looks tell, seldom.
        const QDateTime now = context().clock().now();
        if (now >= recheck || (place == WindowPlace::Unknown && now >= watch.nextHiddenLook))
            break;
    }
    watch.readNext = true;
    co_return self&& following(index, generation);
}

// A send that did not deliver may have met a sign-in page or a human check where the composer was:
// one look at the AI's own page (read only) names that, with the send's reason kept beside it.
QCoro::Task<> ChatAnswersController::nameUndelivered(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    if (m_columns.at(index).target.windowHandle) {
        QCoro::Task<bool> waiting = waitForTurn(index, generation);
        const bool ourTurn = co_await waiting;
        if (!self || !following(index, generation))
            co_return;
        if (ourTurn) {
            QCoro::Task<AiAnswerRead> reading = m_environment.readAnswer(m_columns.at(index).target);
            const AiAnswerRead read = co_await reading;
            if (!self || !following(index, generation))
                co_return;
            AnswerColumn& column = m_columns[index];
            if (read.observed && readOnOwnPage(column.target, read) &&
                (read.sign == PageSign::SignIn || read.sign == PageSign::Verification)) {
                column.outcome = read.sign == PageSign::SignIn ? AnswerOutcome::NotLoggedIn
                                                               : AnswerOutcome::VerificationPage;
                column.outcomeDetail = read.signText + QStringLiteral("; ") + column.target.notDelivered;
                changed();
            }
        }
    }
    startWithoutWaiting(keep(index));
}

void ChatAnswersController::dateChange(std::optional<QDateTime>& time, bool& bounded, const QDateTime& at,
                                       bool seenBefore, const Watch& watch) const {
    time = at;
    bounded =
        !seenBefore || !watch.lastLookAt.isValid() || watch.lastLookAt.msecsTo(at) > kSeenWithin.count();
}

void ChatAnswersController::seenAnswering(qsizetype index, const QDateTime& at, Watch& watch) {
    AnswerColumn& column = m_columns[index];
    if (watch.pageOutcome != AnswerOutcome::None && column.outcome == watch.pageOutcome) {
        column.outcome = AnswerOutcome::None;
        column.outcomeDetail.clear();
    }
    watch.pageOutcome = AnswerOutcome::None;
    if (!column.startedAt)
        dateChange(column.startedAt, column.startBounded, at, watch.seenBefore, watch);
    column.state = AnswerState::Answering;
    column.note = {};
    watch.seenChanging = true;
    watch.lastAnswering = true;
    watch.quietAt = {};
    watch.lastLookAt = at;
    watch.quietText.reset();
}

bool ChatAnswersController::takeRead(qsizetype index, const AiAnswerRead& read, const QDateTime& at,
                                     Watch& watch) {
    if (const std::optional<bool> named = takeSign(index, read, watch))
        return *named;
    AiAnswerRead answer = read;
    if (!watch.noticeAlone && watch.quietBeforeAnswer && !read.openingNotice.isEmpty())
        watch.noticeAlone = read.openingNotice;
    if (watch.noticeAlone)
        answer.text = pastNotice(read.text, *watch.noticeAlone);
    return takeAnswer(index, answer, at, watch);
}

bool ChatAnswersController::takeAnswer(qsizetype index, const AiAnswerRead& read, const QDateTime& at,
                                       Watch& watch) {
    AnswerColumn& column = m_columns[index];
    const QString before = column.text;
    // What was read before stays when the page shows nothing now.
    if (!read.text.isEmpty()) {
        if (read.text != before) {
            // The text as it is now was first seen by this read; it changed after the read before.
            const QDateTime since = watch.lastTextReadAt.isValid()             ? watch.lastTextReadAt
                                    : column.startedAt && !column.startBounded ? *column.startedAt
                                                                               : QDateTime();
            watch.textSeenAt = at;
            watch.textSeenBounded = !since.isValid() || since.msecsTo(at) > kSeenWithin.count();
        }
        watch.lastTextReadAt = at;
        column.text = read.text;
        column.sources = read.sources;
    }
    if (read.responding) {
        seenAnswering(index, at, watch);
        return false;
    }
    if (read.text.isEmpty()) {
        if (column.state == AnswerState::Waiting || column.state == AnswerState::NotRead) {
            column.state = AnswerState::Waiting;
            column.note = {.kind = Kind::NoAnswerYet};
            watch.seenBefore = true;
        }
        watch.quietText.reset();
        return false;
    }
    if (!column.startedAt)
        dateChange(column.startedAt, column.startBounded, at, watch.seenBefore, watch);
    column.note = {};
    if (watch.quietText && *watch.quietText == read.text && !watch.lastAnswering) {
        column.state = AnswerState::Done;
        column.readAt = at;
        column.outcome = AnswerOutcome::Answered;
        column.outcomeDetail.clear();
        return true;
    }
    // The page changed by now: its last change seen so far. One seen quiet after answering ended
    // when a look first saw it so, not at the read of its text.
    if (read.text == before && watch.lastAnswering && watch.textSeenAt.isValid()) {
        // A read made while the page still showed it writing had all of it already: the answer ended
        // by then, however late the page took its answering control away.
        column.endedAt = watch.textSeenAt;
        column.endBounded = watch.textSeenBounded;
    } else if (read.text != before || watch.lastAnswering || !column.endedAt) {
        const QDateTime ended = watch.lastAnswering && watch.quietAt.isValid() ? watch.quietAt : at;
        dateChange(column.endedAt, column.endBounded, ended, watch.seenChanging || watch.seenBefore, watch);
    }
    watch.quietAt = {};
    if (watch.quietText)
        watch.seenChanging = true;
    column.state = AnswerState::Answering;
    watch.lastAnswering = false;
    watch.quietText = read.text;
    return false;
}

std::optional<bool> ChatAnswersController::takeSign(qsizetype index, const AiAnswerRead& read, Watch& watch) {
    AnswerColumn& column = m_columns[index];
    const auto name = [&column](AnswerOutcome outcome, const QString& detail) {
        column.outcome = outcome;
        column.outcomeDetail = detail;
    };
    const bool notice = read.sign == PageSign::UsageLimit || read.sign == PageSign::SiteError;
    if (!notice || read.responding)
        watch.noticeSeen.reset();
    switch (read.sign) {
    case PageSign::UsageLimit:
    case PageSign::SiteError:
        // A page that still writes has not ended the turn (an answer may open with words like
        // these); a quiet one is named when the next read shows the same message.
        if (read.responding)
            break;
        if (!read.text.isEmpty() && !read.signText.isEmpty() &&
            pastNotice(read.text, read.signText).isEmpty())
            watch.noticeAlone = read.signText;
        if (watch.noticeSeen != read.signText) {
            watch.noticeSeen = read.signText;
            return false;
        }
        // The message in place of the answer, read as the text so far while the page wrote, is not
        // the AI's answer.
        if (watch.noticeAlone == read.signText) {
            column.text.clear();
            column.sources.clear();
        }
        [[fallthrough]];
    case PageSign::SignIn:
        // The page says so itself, and it will not change by waiting.
        name(read.sign == PageSign::SignIn       ? AnswerOutcome::NotLoggedIn
             : read.sign == PageSign::UsageLimit ? AnswerOutcome::UsageLimit
                                                 : AnswerOutcome::SiteError,
             read.signText);
        column.state = AnswerState::NotRead;
        column.note = {};
        column.readAt = context().clock().now();
        return true;
    case PageSign::Verification:
    case PageSign::NoComposer:
        // A human check may pass and lead back to the chat; shown meanwhile, named at the bound.
        watch.pageOutcome = read.sign == PageSign::Verification ? AnswerOutcome::VerificationPage
                                                                : AnswerOutcome::PageChanged;
        name(watch.pageOutcome,
             read.sign == PageSign::Verification
                 ? read.signText
                 : QStringLiteral("The page shows neither the prompt nor a box to type into"));
        watch.promptMissing = read.detail;
        return false;
    case PageSign::None:
    case PageSign::OffHost:
        break;
    }
    if (watch.pageOutcome != AnswerOutcome::None && column.outcome == watch.pageOutcome)
        name(AnswerOutcome::None, {});
    watch.pageOutcome = AnswerOutcome::None;
    watch.promptMissing = read.promptFound ? QString() : read.detail;
    return std::nullopt;
}

void ChatAnswersController::endAtBound(qsizetype index, const Watch& watch) {
    AnswerColumn& column = m_columns[index];
    const qint64 minutes = bound().count();
    if (column.state == AnswerState::Done)
        return;  // read again on a click: what was read and kept stands
    // Never Answered for a page that could not be read: what was seen is said instead.
    const auto outcome = [&column](AnswerOutcome named, const QString& detail = {}) {
        column.outcome = named;
        column.outcomeDetail = detail;
    };
    if (column.state == AnswerState::Answering) {
        outcome(AnswerOutcome::StillAnswering);
        notRead(index, {.kind = Kind::StillAnswering, .minutes = minutes});
    } else if (watch.pageOutcome != AnswerOutcome::None) {
        notRead(index, {});
    } else if (watch.offHost) {
        outcome(AnswerOutcome::PageChanged, watch.unread);
        notRead(index, {.kind = Kind::Page, .detail = watch.unread});
    } else if (!watch.unread.isEmpty()) {
        outcome(AnswerOutcome::Unknown, watch.unread);
        notRead(index, {.kind = Kind::Page, .detail = watch.unread});
    } else if (!watch.promptMissing.isEmpty()) {
        outcome(AnswerOutcome::Unknown, watch.promptMissing);
        notRead(index, {.kind = Kind::Page, .detail = watch.promptMissing});
    } else {
        outcome(AnswerOutcome::NoAnswer);
        notRead(index, {.kind = Kind::NoAnswerWithin, .minutes = minutes});
    }
    startWithoutWaiting(keep(index));
}

QCoro::Task<bool> ChatAnswersController::waitForTurn(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    while (self && following(index, generation) && (browserBusy() || userTyping())) {
        if (context().clock().now() >= m_deadlines.at(index))
            co_return false;
        QCoro::Task<> pausing = context().clock().delay(kBusyLook);
        co_await pausing;
    }
    co_return self&& following(index, generation);
}

bool ChatAnswersController::browserBusy() const {
    return fields().flags.isSending || context().traceController().trafficTestRunning();
}

bool ChatAnswersController::userTyping() const {
    return m_lastKeystrokeMs && context().clock().elapsedMs() - *m_lastKeystrokeMs < kTypingPause.count();
}

AnswerNote ChatAnswersController::busyWhy() const {
    return {.kind = browserBusy() ? Kind::BrowserBusy : Kind::Typing, .minutes = bound().count()};
}

bool ChatAnswersController::following(qsizetype index, quint64 generation) const {
    return !context().disposed() && index >= 0 && index < m_generations.size() &&
           m_generations.at(index) == generation;
}

void ChatAnswersController::notRead(qsizetype index, AnswerNote why) {
    AnswerColumn& column = m_columns[index];
    column.state = AnswerState::NotRead;
    column.note = std::move(why);
    changed();
}

// Queued on the file worker, into the Bridge the turn was recorded in. A refusal is tried again
// a few times; the last one is told in the answer's column, or by a notice once the column
// shows something else.
bool ChatAnswersController::openSource(const QString& address) {
    const std::optional<QString> openable = openableSourceAddress(address);
    if (!openable)
        return false;
    startWithoutWaiting(openAddress(*openable));
    return true;
}

// A link the user's browser did not take is told: a click that does nothing reads as a dead link.
QCoro::Task<> ChatAnswersController::openAddress(QString address) {
    const QPointer<ChatAnswersController> self(this);
    QCoro::Task<bool> opening = m_environment.openAddress(address);
    const bool opened = co_await opening;
    if (!self || opened || context().disposed())
        co_return;
    context().notice(chat_center_labels::linkNotOpened(context().args().language, address), 6s);
}

QCoro::Task<> ChatAnswersController::keep(qsizetype index) {
    const QPointer<ChatAnswersController> self(this);
    const AnswerColumn& column = m_columns.at(index);
    const AnswerBridge bridge = column.target.bridge;
    TurnAnswer answer{.threadNumber = column.target.threadNumber,
                      .savedAt = context().clock().now(),
                      .tag = column.target.tag,
                      .provider = column.target.provider.name,
                      .text = column.text,
                      .startedAt = column.startedAt,
                      .endedAt = column.endedAt,
                      .readAt = column.readAt.value_or(context().clock().now()),
                      .outcome = column.outcome,
                      .outcomeDetail = column.outcomeDetail,
                      .conversation = column.conversation,
                      .judgeMap = judgeMapText(column.target.judgeMap),
                      .attempt = column.target.attempt,
                      .sources = column.sources,
                      .startBounded = column.startBounded,
                      .endBounded = column.endBounded,
                      .vote = column.vote};
    judgeFields(column, answer);
    m_columns[index].keptVerdict = answer.keptVerdict;
    askSecondOrder(index);
    const QString key = keptKey(bridge, answer);
    const quint64 keeping = ++m_nextKeep;
    m_keeping.insert(key, keeping);
    QString why;
    for (int attempt = 1;; ++attempt) {
        try {
            QCoro::Task<> saving = m_environment.saveAnswer(bridge, answer);
            co_await saving;
            why.clear();
        } catch (const std::exception& error) {
            why = serviceErrorText(error);
        }
        // A newer read of the same answer is kept instead of this one.
        if (!self || m_keeping.value(key) != keeping)
            co_return;
        if (why.isEmpty() || attempt == kKeepAttempts || context().disposed())
            break;
        QCoro::Task<> pausing = context().clock().delay(kKeepRetry);
        co_await pausing;
        if (!self || m_keeping.value(key) != keeping)
            co_return;
    }
    m_keeping.remove(key);
    if (context().disposed())
        co_return;
    if (why.isEmpty())
        tellWorkbookNotice();
    else
        notKept(bridge, answer, why);
}

void ChatAnswersController::notKept(const AnswerBridge& bridge, const TurnAnswer& answer,
                                    const QString& why) {
    for (AnswerColumn& column : m_columns) {
        const AnswerTarget& target = column.target;
        if (target.bridge == bridge && target.threadNumber == answer.threadNumber &&
            target.provider.name == answer.provider && target.attempt == answer.attempt &&
            column.text == answer.text) {
            column.note = {.kind = Kind::NotKept, .detail = why};
            changed();
            return;
        }
    }
    context().notice(notKeptText(context().args().language, answer, why), 6s);
}

void ChatAnswersController::changed() { emit columnsChanged(); }

std::chrono::minutes ChatAnswersController::bound() const {
    return m_environment.bound.value_or(AnswerSettings::readBound());
}

}  // namespace vexa::app
