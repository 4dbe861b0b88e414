#include "app/chat/chat_answer_column.h"

#include "app/kit/app_language.h"

namespace vexa::app {

namespace {

std::optional<qint64> msSince(const QDateTime& from, const std::optional<QDateTime>& to) {
    if (!to || !from.isValid())
        return std::nullopt;
    return from.msecsTo(*to);
}

}  // namespace

std::optional<qint64> AnswerColumn::msToStart() const { return msSince(target.deliveredAt, startedAt); }

std::optional<qint64> AnswerColumn::msToEnd() const { return msSince(target.deliveredAt, endedAt); }

QString answerStateText(AnswerState state, const QString& language) {
    switch (state) {
    case AnswerState::Waiting:
        return AppLanguage::t(language, QStringLiteral("Waiting"), QStringLiteral("等待中"),
                              QStringLiteral("等待中"), QStringLiteral("Esperando"),
                              QStringLiteral("प्रतीक्षा में"), QStringLiteral("في الانتظار"),
                              QStringLiteral("انتظار میں"));
    case AnswerState::Answering:
        return AppLanguage::t(language, QStringLiteral("Answering"), QStringLiteral("回答中"),
                              QStringLiteral("回答中"), QStringLiteral("Respondiendo"),
                              QStringLiteral("उत्तर दे रहा है"), QStringLiteral("يجيب الآن"),
                              QStringLiteral("جواب دے رہا ہے"));
    case AnswerState::Done:
        return AppLanguage::t(language, QStringLiteral("Done"), QStringLiteral("完成"),
                              QStringLiteral("完成"), QStringLiteral("Listo"), QStringLiteral("पूर्ण"),
                              QStringLiteral("اكتمل"), QStringLiteral("مکمل"));
    case AnswerState::NotRead:
        return AppLanguage::t(language, QStringLiteral("Not read"), QStringLiteral("未讀取"),
                              QStringLiteral("未读取"), QStringLiteral("No leída"),
                              QStringLiteral("पढ़ा नहीं गया"), QStringLiteral("لم تُقرأ"),
                              QStringLiteral("نہیں پڑھا گیا"));
    }
    return {};
}

QString answerDurationText(qint64 ms) {
    if (ms < 60'000)
        return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace vexa::app
