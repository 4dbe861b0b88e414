#include "app/kit/answer_outcome.h"

#include "app/kit/app_language_utf8.h"

#include <array>
#include <utility>

namespace vexa::app {

namespace {

const std::array<std::pair<AnswerOutcome, const char*>, 10> kNames{{
    {AnswerOutcome::Answered, "Answered"},
    {AnswerOutcome::NotDelivered, "Not delivered"},
    {AnswerOutcome::NotLoggedIn, "Not logged in"},
    {AnswerOutcome::VerificationPage, "Verification page"},
    {AnswerOutcome::UsageLimit, "Usage limit"},
    {AnswerOutcome::SiteError, "Site error"},
    {AnswerOutcome::PageChanged, "Page changed"},
    {AnswerOutcome::StillAnswering, "Still answering"},
    {AnswerOutcome::NoAnswer, "No answer"},
    {AnswerOutcome::Unknown, "Unknown"},
}};

}  // namespace

QString answerOutcomeName(AnswerOutcome outcome) {
    for (const auto& [known, name] : kNames)
        if (known == outcome)
            return QString::fromLatin1(name);
    return {};
}

AnswerOutcome answerOutcomeFromName(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return AnswerOutcome::None;
    for (const auto& [known, english] : kNames)
        if (wanted.compare(QLatin1String(english), Qt::CaseInsensitive) == 0)
            return known;
    return AnswerOutcome::Unknown;
}

QString answer_texts::outcomeName(const QString& language, AnswerOutcome outcome) {
    switch (outcome) {
    case AnswerOutcome::None:
        return {};
    case AnswerOutcome::Answered:
        return appText(language, "Answered", "已回答", "已回答", "Respondida", "उत्तर मिला", "تمت الإجابة",
                       "جواب ملا");
    case AnswerOutcome::NotDelivered:
        return appText(language, "Not delivered", "未送達", "未送达", "No entregado", "नहीं पहुँचा", "لم يُسلَّم",
                       "نہیں پہنچا");
    case AnswerOutcome::NotLoggedIn:
        return appText(language, "Not logged in", "未登入", "未登录", "Sin sesión iniciada", "लॉग इन नहीं है",
                       "لم يتم تسجيل الدخول", "لاگ ان نہیں");
    case AnswerOutcome::VerificationPage:
        return appText(language, "Verification page", "驗證頁面", "验证页面", "Página de verificación",
                       "सत्यापन पृष्ठ", "صفحة تحقق", "تصدیقی صفحہ");
    case AnswerOutcome::UsageLimit:
        return appText(language, "Usage limit", "使用量上限", "使用量上限", "Límite de uso", "उपयोग सीमा",
                       "حد الاستخدام", "استعمال کی حد");
    case AnswerOutcome::SiteError:
        return appText(language, "Site error", "網站錯誤", "网站错误", "Error del sitio", "साइट त्रुटि",
                       "خطأ في الموقع", "سائٹ کی خرابی");
    case AnswerOutcome::PageChanged:
        return appText(language, "Page changed", "頁面已變更", "页面已更改", "La página cambió",
                       "पृष्ठ बदल गया", "تغيّرت الصفحة", "صفحہ بدل گیا");
    case AnswerOutcome::StillAnswering:
        return appText(language, "Still answering", "仍在回答", "仍在回答", "Aún respondiendo",
                       "अभी उत्तर दे रहा है", "لا يزال يجيب", "ابھی جواب دے رہا ہے");
    case AnswerOutcome::NoAnswer:
        return appText(language, "No answer", "沒有回答", "没有回答", "Sin respuesta", "कोई उत्तर नहीं",
                       "لا إجابة", "کوئی جواب نہیں");
    case AnswerOutcome::Unknown:
        return appText(language, "Unknown", "未知", "未知", "Desconocido", "अज्ञात", "غير معروف", "نامعلوم");
    }
    return {};
}

}  // namespace vexa::app
