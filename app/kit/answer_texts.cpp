#include "app/kit/answer_texts.h"

#include "app/kit/app_language_utf8.h"

namespace vexa::app::answer_texts {

namespace {

// Arabic counts a noun four ways: one and two have forms of their own, three to ten take the
// plural, and from eleven on the singular again.
QString arabicMinutes(qint64 count) {
    if (count == 1)
        return QString::fromUtf8("دقيقة واحدة");
    if (count == 2)
        return QString::fromUtf8("دقيقتين");
    const qint64 lastTwo = count % 100;
    if (lastTwo >= 3 && lastTwo <= 10)
        return QString::fromUtf8("%1 دقائق").arg(count);
    return QString::fromUtf8("%1 دقيقة").arg(count);
}

}  // namespace

QString compareInName(const QString& language) {
    return appText(language, "Compare in...", "在此比較...", "在此比较...", "Comparar en...",
                   "इसमें तुलना करें...", "قارِن في...", "اس میں موازنہ کریں...");
}

QString judgeInName(const QString& language) {
    return appText(language, "Judge in...", "在此評判...", "在此评判...", "Juzgar en...", "इसमें निर्णय कराएँ...",
                   "احكم في...", "اس میں فیصلہ کرائیں...");
}

QString askAgainWhereFailed(const QString& language) {
    return appText(language, "Ask again where it failed", "在失敗處重新詢問", "在失败处重新询问",
                   "Volver a preguntar donde falló", "जहाँ विफल हुआ वहाँ फिर से पूछें", "اسأل مجددًا حيث أخفق",
                   "جہاں ناکام ہوا وہاں دوبارہ پوچھیں");
}

QString continueConversations(const QString& language) {
    return appText(language, "Continue the same conversations", "繼續相同的對話", "继续相同的对话",
                   "Continuar las mismas conversaciones", "उन्हीं बातचीतों को जारी रखें", "متابعة المحادثات نفسها",
                   "انہی گفتگوؤں کو جاری رکھیں");
}

QString askAgain(const QString& language) {
    return appText(language, "Ask again", "重新詢問", "重新询问", "Volver a preguntar", "फिर से पूछें",
                   "اسأل مجددًا", "دوبارہ پوچھیں");
}

QString nothingToAskAgain(const QString& language) {
    return appText(
        language, "No AI of this turn needs asking again: each one answered or is still followed.",
        "此輪沒有需要重新詢問的 AI：每個都已回答或仍在追蹤中。",
        "此轮没有需要重新询问的 AI：每个都已回答或仍在跟踪中。",
        "Ninguna IA de este turno necesita otra pregunta: todas respondieron o aún se siguen.",
        "इस बारी में किसी AI से फिर पूछने की ज़रूरत नहीं: हर एक ने उत्तर दिया या अभी देखा जा रहा है।",
        "لا يحتاج أي ذكاء اصطناعي في هذه الجولة إلى سؤال جديد: كلٌّ أجاب أو ما زال قيد المتابعة.",
        "اس باری میں کسی AI سے دوبارہ پوچھنے کی ضرورت نہیں: ہر ایک نے جواب دیا یا ابھی دیکھا جا رہا ہے۔");
}

QString attempt(const QString& language, int number) {
    return appText(language, "Attempt %1", "第 %1 次嘗試", "第 %1 次尝试", "Intento %1", "प्रयास %1",
                   "المحاولة %1", "کوشش %1")
        .arg(number);
}

QString minutes(const QString& language, qint64 count) {
    if (language == QString::fromUtf8("العربية"))
        return arabicMinutes(count);
    const bool one = count == 1;
    return appText(language, one ? "%1 minute" : "%1 minutes", "%1 分鐘", "%1 分钟",
                   one ? "%1 minuto" : "%1 minutos", "%1 मिनट", "", "%1 منٹ")
        .arg(count);
}

QString duration(const QString& language, qint64 ms) {
    const QString second = appText(language, "s", "秒", "秒", "s", "सेकंड", "ث", "سیکنڈ");
    if (ms < 60'000)
        return QStringLiteral("%1 %2").arg(double(ms) / 1000.0, 0, 'f', 1).arg(second);
    const QString minute = appText(language, "min", "分", "分", "min", "मिनट", "د", "منٹ");
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 %2 %3 %4")
        .arg(seconds / 60)
        .arg(minute)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(second);
}

}  // namespace vexa::app::answer_texts
