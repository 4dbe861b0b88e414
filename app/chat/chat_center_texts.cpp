#include "app/chat/chat_center_texts.h"

#include "app/kit/app_language_utf8.h"

namespace vexa::app::chat_center_texts {

QString noAnswersRead(const QString& language) {
    return appText(language, "No answers have been read yet.", "尚未讀取任何回答。", "尚未读取任何回答。",
                   "Aún no se ha leído ninguna respuesta.", "अभी तक कोई उत्तर पढ़ा नहीं गया है।",
                   "لم تُقرأ أي إجابات بعد.", "ابھی تک کوئی جواب نہیں پڑھا گیا۔");
}

QString differencesNeedTwoAnswers(const QString& language) {
    return appText(language, "Differences need two answers read.", "需要讀取兩個回答才能顯示差異。",
                   "需要读取两个回答才能显示差异。", "Para ver diferencias hay que leer dos respuestas.",
                   "अंतर देखने के लिए दो उत्तर पढ़े जाने चाहिए।", "تحتاج الاختلافات إلى قراءة إجابتين.",
                   "فرق دیکھنے کے لیے دو جوابات پڑھے جانے چاہییں۔");
}

QString showDifferencesName(const QString& language) {
    return appText(language, "Show differences...", "顯示差異...", "显示差异...", "Mostrar diferencias...",
                   "अंतर दिखाएँ...", "إظهار الاختلافات...", "فرق دکھائیں...");
}

QString verdictWord(const QString& language) {
    return appText(language, "Verdict", "評判", "评判", "Veredicto", "निर्णय", "الحكم", "فیصلہ");
}

QString exportComparisonName(const QString& language) {
    return appText(language, "Export comparison...", "匯出比較...", "导出比较...", "Exportar comparación...",
                   "तुलना निर्यात करें...", "تصدير المقارنة...", "موازنہ برآمد کریں...");
}

QString exportComparisonTitle(const QString& language) {
    return appText(language, "Export comparison", "匯出比較", "导出比较", "Exportar comparación",
                   "तुलना निर्यात करें", "تصدير المقارنة", "موازنہ برآمد کریں");
}

QString wordDocumentFilter(const QString& language) {
    return appText(language, "Word documents (*.docx)", "Word 文件 (*.docx)", "Word 文档 (*.docx)",
                   "Documentos de Word (*.docx)", "Word दस्तावेज़ (*.docx)", "مستندات Word (*.docx)",
                   "Word دستاویزات (*.docx)");
}

QString excelWorkbookFilter(const QString& language) {
    return appText(language, "Excel workbooks (*.xlsx)", "Excel 活頁簿 (*.xlsx)", "Excel 工作簿 (*.xlsx)",
                   "Libros de Excel (*.xlsx)", "Excel वर्कबुक (*.xlsx)", "مصنفات Excel (*.xlsx)",
                   "Excel ورک بکس (*.xlsx)");
}

QString comparisonSaved(const QString& language, const QString& path) {
    return appText(language, "Comparison saved: %1.", "比較已儲存：%1。", "比较已保存：%1。",
                   "Comparación guardada: %1.", "तुलना सहेजी गई: %1।", "حُفظت المقارنة: %1.",
                   "موازنہ محفوظ ہو گیا: %1۔")
        .arg(path);
}

QString comparisonNotSaved(const QString& language, const QString& why) {
    return appText(language, "The comparison was not saved: %1", "比較未儲存：%1", "比较未保存：%1",
                   "La comparación no se guardó: %1", "तुलना सहेजी नहीं गई: %1", "لم تُحفظ المقارنة: %1",
                   "موازنہ محفوظ نہیں ہوا: %1")
        .arg(why);
}

QString smartInputGuidance(const QString& language) {
    return appText(language, "%1 selects; %2 accepts; %3 dismisses.", "%1 選擇；%2 接受；%3 關閉。",
                   "%1 选择；%2 接受；%3 关闭。", "%1 selecciona; %2 acepta; %3 descarta.",
                   "%1 चुनता है; %2 स्वीकार करता है; %3 हटाता है।", "%1 للاختيار؛ %2 للقبول؛ %3 للإغلاق.",
                   "%1 منتخب کرتا ہے؛ %2 قبول کرتا ہے؛ %3 ہٹاتا ہے۔");
}

QString spellerUnavailable(const QString& language) {
    const QString name = AppLanguage::isLanguageName(language) ? language : QStringLiteral("English");
    return appText(language, "No Hunspell spelling dictionary for %1 (%2) is installed.",
                   "未安裝 %1（%2）的 Hunspell 拼字字典。", "未安装 %1（%2）的 Hunspell 拼写词典。",
                   "No hay instalado ningún diccionario ortográfico de Hunspell para %1 (%2).",
                   "%1 (%2) के लिए कोई Hunspell वर्तनी शब्दकोश स्थापित नहीं है।",
                   "لا يوجد قاموس إملائي Hunspell مثبّت للغة %1 (%2).",
                   "%1 (%2) کے لیے کوئی Hunspell املا لغت انسٹال نہیں ہے۔")
        .arg(name, AppLanguage::spellingLocale(language));
}

}  // namespace vexa::app::chat_center_texts
