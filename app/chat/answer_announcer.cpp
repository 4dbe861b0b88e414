#include "app/chat/answer_announcer.h"

#include "app/kit/app_language_utf8.h"

namespace vexa::app {

namespace {

QString columnKey(const AnswerTarget& target) {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(target.provider.name)
        .arg(target.threadNumber)
        .arg(target.attempt)
        .arg(target.deliveredAt.isValid() ? target.deliveredAt.toMSecsSinceEpoch() : -1);
}

// Done, or not read with why: the column is followed no more.
bool ended(const AnswerColumn& column) {
    return column.state == AnswerState::Done || column.state == AnswerState::NotRead;
}

QString listSeparator(const QString& language) {
    return appText(language, ", ", "、", "、", ", ", ", ", "، ", "، ");
}

}  // namespace

void AnswerAnnouncer::prime(const QList<AnswerColumn>& followed) {
    m_ended.clear();
    for (const AnswerColumn& column : followed)
        m_ended.insert(columnKey(column.target), ended(column));
}

QStringList AnswerAnnouncer::update(const QList<AnswerColumn>& followed, const QString& language) {
    QStringList said;
    QHash<QString, bool> now;
    bool allEnded = true;
    int answered = 0;
    for (const AnswerColumn& column : followed) {
        const QString key = columnKey(column.target);
        const bool over = ended(column);
        now.insert(key, over);
        allEnded = allEnded && over;
        if (handedOnAs(column) == AnswerOutcome::Answered)
            ++answered;
        if (over && !m_ended.value(key, false))
            said << outcomeText(column, language);
    }
    m_ended = std::move(now);
    // After the last AI's outcome, in the same breath: a send to one AI needs no summary.
    if (!said.isEmpty() && allEnded && followed.size() > 1)
        said << summaryText(answered, int(followed.size()), language);
    return said;
}

QString AnswerAnnouncer::sendingText(const QStringList& ais, const QString& language) {
    return appText(language, "Sending to %1", "正在傳送給 %1", "正在发送给 %1", "Enviando a %1",
                   "%1 को भेजा जा रहा है", "جارٍ الإرسال إلى %1", "%1 کو بھیجا جا رہا ہے")
        .arg(ais.join(listSeparator(language)));
}

QString AnswerAnnouncer::summaryText(int answered, int all, const QString& language) {
    return appText(language, "All AIs have ended: %1 of %2 answered.",
                   "所有 AI 都已結束：%2 個中有 %1 個已回答。", "所有 AI 都已结束：%2 个中有 %1 个已回答。",
                   "Todas las IA han terminado: respondieron %1 de %2.",
                   "सभी AI समाप्त हो गए: %2 में से %1 ने उत्तर दिया।",
                   "انتهت كل أنظمة الذكاء الاصطناعي: أجاب %1 من %2.",
                   "تمام AI ختم ہو گئے: %2 میں سے %1 نے جواب دیا۔")
        .arg(answered)
        .arg(all);
}

QString AnswerAnnouncer::outcomeText(const AnswerColumn& column, const QString& language) {
    // A finished answer is "Done", as its column has always said it; anything else by its outcome.
    const bool named = column.outcome != AnswerOutcome::None && column.state != AnswerState::Done;
    const QString state =
        named ? answer_texts::outcomeName(language, column.outcome) : answerStateText(column.state, language);
    return QStringLiteral("%1: %2").arg(column.target.provider.name, state);
}

}  // namespace vexa::app
