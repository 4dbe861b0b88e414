#include "app/chat/chat_center_labels.h"

#include "app/kit/app_language_utf8.h"

namespace vexa::app::chat_center_labels {

QString chatNoteNumber(const QString& language) {
    return appText(language, "Chat/Note#", "對話/筆記編號", "对话/笔记编号", "N.º de chat/nota",
                   "चैट/नोट संख्या", "رقم الدردشة/الملاحظة", "چیٹ/نوٹ نمبر");
}

QString chatNoteTag(const QString& language) {
    return appText(language, "Chat/Note Tag", "對話/筆記標籤", "对话/笔记标签", "Etiqueta de chat/nota",
                   "चैट/नोट टैग", "وسم الدردشة/الملاحظة", "چیٹ/نوٹ ٹیگ");
}

QString saveTags(const QString& language) {
    return appText(language, "Save Tags", "儲存標籤", "保存标签", "Guardar etiquetas", "टैग सहेजें", "حفظ الوسوم",
                   "ٹیگ محفوظ کریں");
}

QString sessionQa(const QString& language) {
    return appText(
        language, "Session Q&A:", "工作階段問答：", "会话问答：",
        "Preguntas y respuestas de la sesión:", "सत्र प्रश्नोत्तर:", "أسئلة وأجوبة الجلسة:", "سیشن سوال و جواب:");
}

QString userName(const QString& language) {
    return appText(language, "Name: ", "名稱：", "名称：", "Nombre: ", "नाम: ", "الاسم: ", "نام: ");
}

QString otherApplications(const QString& language) {
    return appText(language, "Other Applications:", "其他應用程式：", "其他应用：",
                   "Otras aplicaciones:", "अन्य ऐप्लिकेशन:", "تطبيقات أخرى:", "دیگر ایپلیکیشنز:");
}

QString projectDirectory(const QString& language) {
    return appText(language, "Proj Dir: ", "專案資料夾：", "项目文件夹：",
                   "Carpeta del proyecto: ", "प्रोजेक्ट फ़ोल्डर: ", "مجلد المشروع: ", "پروجیکٹ فولڈر: ");
}

QString promptFile(const QString& language, int slot) {
    return appText(language, "Prompt File %1", "提示檔案 %1", "提示文件 %1", "Archivo de prompts %1",
                   "प्रॉम्प्ट फ़ाइल %1", "ملف المطالبات %1", "پرامپٹ فائل %1")
        .arg(slot);
}

QString copy(const QString& language) {
    return appText(language, "Copy", "複製", "复制", "Copiar", "कॉपी", "نسخ", "کاپی");
}

QString clear(const QString& language) {
    return appText(language, "Clear", "清除", "清除", "Borrar", "साफ़ करें", "مسح", "صاف کریں");
}

QString sendEmailSocialShare(const QString& language) {
    return appText(language, "Send Email\nSocial Share", "傳送電子郵件\n社群分享", "发送电子邮件\n社交分享",
                   "Enviar correo\nCompartir en redes", "ईमेल भेजें\nसोशल शेयर", "إرسال بريد\nمشاركة اجتماعية",
                   "ای میل بھیجیں\nسوشل شیئر");
}

QString noteEditor(const QString& language) {
    return appText(language, "Note Editor", "筆記編輯器", "笔记编辑器", "Editor de notas", "नोट संपादक",
                   "محرر الملاحظات", "نوٹ ایڈیٹر");
}

QString spell(const QString& language) {
    return appText(language, "Spell:", "拼字：", "拼写：", "Ortografía:", "वर्तनी:", "الإملاء:", "املا:");
}

QString phrase(const QString& language) {
    return appText(language, "Phrase:", "片語：", "短语：", "Frase:", "वाक्यांश:", "العبارة:", "جملہ:");
}

QString newLine(const QString& language) {
    return appText(language, "New Line", "新行", "新行", "Nueva línea", "नई पंक्ति", "سطر جديد", "نئی سطر");
}

QString review(const QString& language) {
    return appText(language, "Review", "檢閱", "审阅", "Revisar", "समीक्षा", "مراجعة", "جائزہ");
}

QString suggestPhrase(const QString& language) {
    return appText(language, "Suggest phrase", "建議片語", "建议短语", "Sugerir frase", "वाक्यांश सुझाएँ",
                   "اقتراح عبارة", "جملہ تجویز کریں");
}

QString spellOff(const QString& language) {
    return appText(language, "Available in General / General + Personal", "可於「一般」/「一般 + 個人」使用",
                   "可在“通用”/“通用 + 个人”中使用", "Disponible en General / General + Personal",
                   "सामान्य / सामान्य + व्यक्तिगत में उपलब्ध", "متاح في عام / عام + شخصي",
                   "عام / عام + ذاتی میں دستیاب");
}

QString chatNumber(const QString& language, qint64 number) {
    return appText(language, "Chat# %1", "對話 #%1", "对话 #%1", "Chat n.º %1", "चैट #%1", "الدردشة رقم %1",
                   "چیٹ نمبر %1")
        .arg(number);
}

QString leftInFront(const QString& language) {
    return appText(language, "left in front", "留在最前", "留在最前", "queda al frente", "सामने रहेगा",
                   "يبقى في المقدمة", "سامنے رہے گا");
}

QString isLeftInFront(const QString& language, const QString& ai) {
    return appText(language, "%1 is sent to last and its browser is left in front.",
                   "%1 最後傳送，其瀏覽器留在最前。", "%1 最后发送，其浏览器留在最前。",
                   "%1 recibe el envío al final y su navegador queda al frente.",
                   "%1 को सबसे अंत में भेजा जाता है और उसका ब्राउज़र सामने रहता है।",
                   "يُرسل إلى %1 أخيرًا ويبقى متصفحه في المقدمة.",
                   "%1 کو سب سے آخر میں بھیجا جاتا ہے اور اس کا براؤزر سامنے رہتا ہے۔")
        .arg(ai);
}

QString leaveInFront(const QString& language, const QString& ai) {
    return appText(language, "Leave %1 in front", "將 %1 留在最前", "将 %1 留在最前", "Dejar %1 al frente",
                   "%1 को सामने छोड़ें", "اترك %1 في المقدمة", "%1 کو سامنے چھوڑیں")
        .arg(ai);
}

QString answersRoomTip(const QString& language) {
    return appText(
        language,
        "Drag to share the room between the input and the answers. Ctrl+Shift+Up: answers as large as "
        "possible; Ctrl+Shift+Down: as first shown.",
        "拖曳以分配輸入區與回答的空間。Ctrl+Shift+Up：回答盡量放大；Ctrl+Shift+Down：回到初始大小。",
        "拖动以分配输入区与回答的空间。Ctrl+Shift+Up：回答尽量放大；Ctrl+Shift+Down：回到初始大小。",
        "Arrastre para repartir el espacio entre la entrada y las respuestas. Ctrl+Shift+Up: respuestas lo "
        "más grandes posible; Ctrl+Shift+Down: como se mostraron al principio.",
        "इनपुट और उत्तरों के बीच जगह बाँटने के लिए खींचें। Ctrl+Shift+Up: उत्तर जितने बड़े हो सकें; "
        "Ctrl+Shift+Down: जैसे पहले दिखे थे।",
        "اسحب لتقسيم المساحة بين الإدخال والإجابات. Ctrl+Shift+Up: أكبر مساحة للإجابات؛ Ctrl+Shift+Down: كما "
        "ظهرت أولًا.",
        "ان پٹ اور جوابات کے درمیان جگہ بانٹنے کے لیے گھسیٹیں۔ Ctrl+Shift+Up: جوابات جتنے بڑے ہو سکیں؛ "
        "Ctrl+Shift+Down: جیسے پہلے دکھائے گئے تھے۔");
}

QString linkNotOpened(const QString& language, const QString& address) {
    return appText(language, "The link could not be opened in your browser: %1", "無法在瀏覽器中開啟連結：%1",
                   "无法在浏览器中打开链接：%1", "No se pudo abrir el enlace en su navegador: %1",
                   "लिंक आपके ब्राउज़र में नहीं खुल सका: %1", "تعذّر فتح الرابط في متصفحك: %1",
                   "لنک آپ کے براؤزر میں نہیں کھل سکا: %1")
        .arg(address);
}

}  // namespace vexa::app::chat_center_labels
