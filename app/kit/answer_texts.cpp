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
