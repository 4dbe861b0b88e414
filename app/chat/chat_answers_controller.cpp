#include "app/chat/chat_answers_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/answer_settings.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/providers/response_state_watch.h"
#include "app/workspace/excel_repository.h"
#include "app/writing/smart_text_editing_controller.h"

#include <algorithm>
#include <exception>

namespace vexa::app {

using namespace std::chrono_literals;

namespace {

using Kind = AnswerNote::Kind;

QCoro::Task<> saveToBridge(FileWork where, ExcelRepository::Target bridge, TurnAnswer answer) {
    // The worker touches only the file. Queued behind the workbook's other answer work, so a turn's answers
    // read later see this one.
    QCoro::Task<> saving =
        runFileWork(bridge.path, where, [bridge, answer] { ExcelRepository::saveAnswerTo(bridge, answer); });
    co_await std::move(saving);
}

// In the order the turn's send named its AIs; an AI it did not name comes after them.
QList<AnswerColumn> keptColumns(QList<TurnAnswer> answers, const QStringList& order = {}) {
    const auto rank = [&order](const TurnAnswer& answer) {
        for (qsizetype k = 0; k < order.size(); ++k)
            if (order.at(k).compare(answer.provider.trimmed(), Qt::CaseInsensitive) == 0)
                return k;
        return order.size();
    };
    std::stable_sort(answers.begin(), answers.end(),
                     [&rank](const TurnAnswer& a, const TurnAnswer& b) { return rank(a) < rank(b); });
    QList<AnswerColumn> columns;
    for (const TurnAnswer& answer : answers) {
        AnswerColumn column{.target = {.threadNumber = answer.threadNumber, .tag = answer.tag},
                            .state = AnswerState::Done,
                            .text = answer.text,
                            .startedAt = answer.startedAt,
                            .endedAt = answer.endedAt,
                            .readAt = answer.readAt};
        column.target.provider.name = answer.provider;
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

// One turn's answer of one AI in one workbook: what a later keep of it replaces.
QString keptKey(const AnswerBridge& bridge, const TurnAnswer& answer) {
    return bridge.path + u'\n' + QString::number(answer.threadNumber) + u'\n' + answer.provider.toLower();
}

ChatAnswersEnvironment withDefaults(ChatAnswersEnvironment environment, ChatCenterServices& services,
                                    platform::Clock& clock) {
    if (!environment.readState)
        environment.readState = [windows = services.aiWindowService](AiProvider provider,
                                                                     std::optional<qint64> handle) mutable {
            return windows.readResponseState(std::move(provider), handle);
        };
    if (!environment.readAnswer)
        environment.readAnswer = [windows = services.aiWindowService](AiProvider provider, QString prompt,
                                                                      std::optional<qint64> handle) mutable {
            return windows.readProviderResponse(std::move(provider), std::move(prompt), handle);
        };
    if (!environment.saveAnswer)
        environment.saveAnswer = [where = services.fileWork, &services, &clock](AnswerBridge bridge,
                                                                                TurnAnswer answer) {
            const ExcelRepository::Target target =
                bridge.path.isEmpty() ? services.excelRepository.target()
                                      : ExcelRepository::Target{bridge.path, bridge.projectName, clock.now()};
            return saveToBridge(where, target, std::move(answer));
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

void ChatAnswersController::follow(const QList<AnswerTarget>& targets) {
    if (targets.isEmpty())
        return;
    showFollowed();
    m_columns.clear();
    m_generations.clear();
    m_deadlines.clear();
    for (const AnswerTarget& target : targets) {
        m_columns.append(AnswerColumn{.target = target, .note = {.kind = Kind::NoAnswerYet}});
        m_generations.append(++m_nextGeneration);
        m_deadlines.append(context().clock().now().addMSecs(std::chrono::milliseconds(bound()).count()));
    }
    changed();
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        startWithoutWaiting(followColumn(k, m_generations.at(k), false));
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
        if (column.state == AnswerState::NotRead) {
            column.state = column.text.isEmpty() ? AnswerState::Waiting : AnswerState::Done;
            column.note = {};
        }
    }
    changed();
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        startWithoutWaiting(followColumn(k, m_generations.at(k), true));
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
        m_kept = keptColumns(held, m_keptOrder);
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
    m_kept = keptColumns(kept, m_keptOrder);
    changed();
    if (!why.isEmpty())
        context().notice(keptUnreadText(context().args().language, threadNumber, why), 6s);
    else
        tellWorkbookNotice();
}

void ChatAnswersController::tellWorkbookNotice() {
    if (const std::optional<QString> notice = ExcelRepository::takeNotice())
        context().notice(*notice, 8s);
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

// Read at once (a click), else wait for the page to begin answering; then wait for it to end.
QCoro::Task<> ChatAnswersController::followColumn(qsizetype index, quint64 generation, bool readAtOnce) {
    const QPointer<ChatAnswersController> self(this);
    if (readAtOnce) {
        QCoro::Task<bool> reading = readInto(index, generation);
        const bool done = co_await reading;
        if (!self || !following(index, generation) || done ||
            m_columns.at(index).state == AnswerState::NotRead)
            co_return;
    }
    if (m_columns.at(index).state != AnswerState::Answering) {
        QCoro::Task<bool> starting = waitForStart(index, generation);
        const bool started = co_await starting;
        if (!self || !following(index, generation) || !started)
            co_return;
    }
    QCoro::Task<> ending = waitForEnd(index, generation);
    co_await ending;
}

// True once the page is seen answering. A page that stays quiet through the start window may
// have answered before the first look: its text is read then.
QCoro::Task<bool> ChatAnswersController::waitForStart(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    while (self && following(index, generation)) {
        const QDateTime deadline = m_deadlines.at(index);
        const QDateTime now = context().clock().now();
        if (now >= deadline) {
            notRead(index, {.kind = Kind::NoAnswerWithin, .minutes = bound().count()});
            co_return false;
        }
        const QDateTime windowEnd = std::min(deadline, now.addMSecs(kStartWindow.count()));
        QCoro::Task<std::optional<SeenResponseState>> watching = watchResponseState(
            context().clock(), stateLook(index, generation),
            [](const AiResponseState& state) { return !state.observed || state.responding; }, windowEnd,
            kLookInterval, keepFollowing(index, generation));
        const std::optional<SeenResponseState> seen = co_await watching;
        if (!self || !following(index, generation))
            co_return false;
        if (seen && !seen->state.observed) {
            notRead(index, unobservedWhy(seen->state));
            co_return false;
        }
        if (seen) {
            AnswerColumn& column = m_columns[index];
            column.startedAt = seen->at;
            column.state = AnswerState::Answering;
            column.note = {};
            changed();
            co_return true;
        }
        QCoro::Task<bool> reading = readInto(index, generation);
        const bool done = co_await reading;
        if (!self || !following(index, generation) || done)
            co_return false;
        const AnswerState state = m_columns.at(index).state;
        if (state != AnswerState::Waiting)
            co_return state == AnswerState::Answering;
    }
    co_return false;
}

// Waits for the page to stop answering, then reads the answer; a page that begins again is
// followed on.
QCoro::Task<> ChatAnswersController::waitForEnd(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    while (self && following(index, generation)) {
        const QDateTime deadline = m_deadlines.at(index);
        const QDateTime textLook =
            std::min(deadline, context().clock().now().addMSecs(kTextSoFarLook.count()));
        QCoro::Task<std::optional<SeenResponseState>> watching = watchResponseState(
            context().clock(), stateLook(index, generation),
            [](const AiResponseState& state) { return !state.observed || !state.responding; }, textLook,
            kLookInterval, keepFollowing(index, generation));
        const std::optional<SeenResponseState> seen = co_await watching;
        if (!self || !following(index, generation))
            co_return;
        if (!seen && context().clock().now() < deadline) {
            // Still writing: the column shows the text so far.
            QCoro::Task<bool> peeking = readInto(index, generation);
            const bool done = co_await peeking;
            if (!self || !following(index, generation) || done ||
                m_columns.at(index).state == AnswerState::NotRead)
                co_return;
            continue;
        }
        if (!seen) {
            notRead(index, {.kind = Kind::StillAnswering, .minutes = bound().count()});
            co_return;
        }
        if (!seen->state.observed) {
            notRead(index, unobservedWhy(seen->state));
            co_return;
        }
        m_columns[index].endedAt = seen->at;
        QCoro::Task<bool> reading = readInto(index, generation);
        const bool done = co_await reading;
        if (!self || !following(index, generation) || done)
            co_return;
        AnswerColumn& column = m_columns[index];
        if (column.state == AnswerState::Waiting) {
            notRead(index, {.kind = Kind::EndedWithoutAnswer});
            co_return;
        }
        if (column.state != AnswerState::Answering)
            co_return;
    }
}

QCoro::Task<bool> ChatAnswersController::readInto(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    QCoro::Task<bool> waiting = waitForTurn(index, generation);
    const bool ourTurn = co_await waiting;
    if (!self || !following(index, generation))
        co_return false;
    if (!ourTurn) {
        notRead(index, busyWhy());
        co_return false;
    }
    const AnswerTarget target = m_columns.at(index).target;
    QCoro::Task<AiAnswerRead> reading =
        m_environment.readAnswer(target.provider, target.prompt, target.windowHandle);
    const AiAnswerRead read = co_await reading;
    if (!self || !following(index, generation))
        co_return false;
    if (!read.observed) {
        notRead(index, {.kind = Kind::Page, .detail = read.detail});
        co_return false;
    }
    AnswerColumn& column = m_columns[index];
    // What was read before stays when the page shows nothing now.
    if (!read.text.isEmpty())
        column.text = read.text;
    column.note = {};
    if (read.responding) {
        column.state = AnswerState::Answering;
        if (!column.startedAt)
            column.startedAt = context().clock().now();
        column.endedAt.reset();
    } else if (read.text.isEmpty()) {
        column.state = AnswerState::Waiting;
        column.note = {.kind = Kind::NoAnswerYet};
    } else {
        column.state = AnswerState::Done;
        column.readAt = context().clock().now();
    }
    changed();
    if (column.state != AnswerState::Done)
        co_return false;
    startWithoutWaiting(keep(index));
    co_return true;
}

ResponseStateLook ChatAnswersController::stateLook(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    return [self, index, generation] { return self->lookAtState(index, generation); };
}

std::function<bool()> ChatAnswersController::keepFollowing(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    return [self, index, generation] { return self && self->following(index, generation); };
}

QCoro::Task<AiResponseState> ChatAnswersController::lookAtState(qsizetype index, quint64 generation) {
    const QPointer<ChatAnswersController> self(this);
    QCoro::Task<bool> waiting = waitForTurn(index, generation);
    const bool ourTurn = co_await waiting;
    if (!self || !following(index, generation))
        co_return AiResponseState{};
    if (!ourTurn)
        co_return AiResponseState{};
    const AnswerTarget target = m_columns.at(index).target;
    QCoro::Task<AiResponseState> looking = m_environment.readState(target.provider, target.windowHandle);
    co_return co_await looking;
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

AnswerNote ChatAnswersController::unobservedWhy(const AiResponseState& state) const {
    // A look that never got its turn saw nothing and says nothing: the wait is the reason.
    if (state.detail.isEmpty() && (browserBusy() || userTyping()))
        return busyWhy();
    return {.kind = Kind::Page, .detail = state.detail};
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
QCoro::Task<> ChatAnswersController::keep(qsizetype index) {
    const QPointer<ChatAnswersController> self(this);
    const AnswerColumn& column = m_columns.at(index);
    const AnswerBridge bridge = column.target.bridge;
    const TurnAnswer answer{.threadNumber = column.target.threadNumber,
                            .savedAt = context().clock().now(),
                            .tag = column.target.tag,
                            .provider = column.target.provider.name,
                            .text = column.text,
                            .startedAt = column.startedAt,
                            .endedAt = column.endedAt,
                            .readAt = column.readAt.value_or(context().clock().now())};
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
            target.provider.name == answer.provider && column.text == answer.text) {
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
