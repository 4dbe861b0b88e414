#include "app/chat/judge_texts.h"

#include "app/kit/app_language_utf8.h"

namespace vexa::app::judge_texts {

QString judgeOrder(const QString& language, int order) {
    return appText(language, "Order %1 of 2", "第 %1 種順序（共 2 種）", "第 %1 种顺序（共 2 种）",
                   "Orden %1 de 2", "क्रम 2 में से %1", "الترتيب %1 من 2", "ترتیب 2 میں سے %1")
        .arg(order);
}

QString verdictNotRead(const QString& language) {
    return appText(language, "Not read: no verdict line VexaAI can read; kept as written",
                   "未讀取：沒有 VexaAI 能讀取的評判行；按原文保存",
                   "未读取：没有 VexaAI 能读取的评判行；按原文保存",
                   "No leído: no hay una línea de veredicto que VexaAI pueda leer; se guarda tal como está",
                   "पढ़ा नहीं गया: कोई निर्णय-पंक्ति नहीं जिसे VexaAI पढ़ सके; जैसा लिखा वैसा रखा गया",
                   "لم يُقرأ: لا يوجد سطر حكم يستطيع VexaAI قراءته؛ حُفظ كما كُتب",
                   "پڑھا نہیں گیا: کوئی فیصلہ لائن نہیں جو VexaAI پڑھ سکے؛ جیسا لکھا ویسا محفوظ");
}

QString bothOrdersAgree(const QString& language, const QString& ranking) {
    return appText(language, "Both orders agree: %1", "兩種順序一致：%1", "两种顺序一致：%1",
                   "Ambos órdenes coinciden: %1", "दोनों क्रम सहमत हैं: %1", "يتفق الترتيبان: \u2068%1\u2069",
                   "دونوں ترتیبیں متفق ہیں: \u2068%1\u2069")
        .arg(ranking);
}

QString bothOrdersAgreeOnBest(const QString& language, const QString& best) {
    return appText(language, "Both orders agree on the best: %1", "兩種順序的最佳一致：%1",
                   "两种顺序的最佳一致：%1", "Ambos órdenes coinciden en la mejor: %1",
                   "दोनों क्रम सर्वश्रेष्ठ पर सहमत हैं: %1", "يتفق الترتيبان على الأفضل: \u2068%1\u2069",
                   "دونوں ترتیبیں بہترین پر متفق ہیں: \u2068%1\u2069")
        .arg(best);
}

QString contested(const QString& language) {
    return appText(language, "Contested: the two orders disagree", "有爭議：兩種順序不一致",
                   "有争议：两种顺序不一致", "Disputado: los dos órdenes no coinciden",
                   "विवादित: दोनों क्रम असहमत हैं", "متنازع عليه: الترتيبان مختلفان",
                   "متنازع: دونوں ترتیبیں مختلف ہیں");
}

QString judgeAnswered(const QString& language, const QString& judge) {
    return appText(language, "%1 also answered: it judged its own answer", "%1 也回答了：它評判了自己的回答",
                   "%1 也回答了：它评判了自己的回答", "%1 también respondió: juzgó su propia respuesta",
                   "%1 ने भी उत्तर दिया था: उसने अपने ही उत्तर का निर्णय किया",
                   "\u2068%1\u2069 أجاب أيضًا: حكم على إجابته نفسها",
                   "\u2068%1\u2069 نے بھی جواب دیا: اس نے اپنے ہی جواب کا فیصلہ کیا")
        .arg(judge);
}

QString judgedLengths(const QString& language, const QString& lengths) {
    return appText(language, "Judged lengths (characters): %1", "評判的長度（字元）：%1",
                   "评判的长度（字符）：%1", "Longitudes juzgadas (caracteres): %1",
                   "जाँचे गए उत्तरों की लंबाई (अक्षर): %1", "أطوال الإجابات المحكوم عليها (أحرف): \u2068%1\u2069",
                   "جانچے گئے جوابات کی لمبائی (حروف): \u2068%1\u2069")
        .arg(lengths);
}

QString voteName(const QString& language) {
    return appText(language, "Vote blind...", "盲投...", "盲投...", "Votar a ciegas...",
                   "बिना नाम देखे वोट दें...", "صوّت دون أسماء...", "نام دیکھے بغیر ووٹ دیں...");
}

QString voteTitle(const QString& language) {
    return appText(language, "Blind vote", "盲投", "盲投", "Voto a ciegas", "बिना नाम का वोट",
                   "تصويت دون أسماء", "نام کے بغیر ووٹ");
}

QString voteQuestion(const QString& language) {
    return appText(language, "Which answer is best? The names are shown after your vote.",
                   "哪個回答最好？投票後才會顯示名稱。", "哪个回答最好？投票后才会显示名称。",
                   "¿Qué respuesta es la mejor? Los nombres se muestran después de votar.",
                   "कौन-सा उत्तर सबसे अच्छा है? नाम आपके वोट के बाद दिखाए जाएँगे।",
                   "أي إجابة هي الأفضل؟ تظهر الأسماء بعد تصويتك.",
                   "کون سا جواب بہترین ہے؟ نام آپ کے ووٹ کے بعد دکھائے جائیں گے۔");
}

QString answerLetter(const QString& language, const QString& letter) {
    return appText(language, "Answer %1", "回答 %1", "回答 %1", "Respuesta %1", "उत्तर %1", "الإجابة %1",
                   "جواب %1")
        .arg(letter);
}

QString isBest(const QString& language, const QString& letter) {
    return appText(language, "%1 is best", "%1 最好", "%1 最好", "%1 es la mejor", "%1 सबसे अच्छा",
                   "%1 هي الأفضل", "%1 بہترین ہے")
        .arg(letter);
}

QString tie(const QString& language) {
    return appText(language, "Tie", "平手", "平局", "Empate", "बराबर", "تعادل", "برابر");
}

QString youVoted(const QString& language, const QString& choice) {
    return appText(language, "You voted: %1", "您的投票：%1", "您的投票：%1", "Tu voto: %1", "आपका वोट: %1",
                   "صوّتَّ لـ: \u2068%1\u2069", "آپ کا ووٹ: \u2068%1\u2069")
        .arg(choice);
}

QString youVotedTie(const QString& language) {
    return appText(language, "You voted: tie", "您的投票：平手", "您的投票：平局", "Tu voto: empate",
                   "आपका वोट: बराबर", "صوّتَّ: تعادل", "آپ کا ووٹ: برابر");
}

QString revealed(const QString& language, const QString& map) {
    return appText(language, "The answers were: %1", "各回答來自：%1", "各回答来自：%1",
                   "Las respuestas eran: %1", "उत्तर इनके थे: %1", "كانت الإجابات: \u2068%1\u2069",
                   "جوابات یہ تھے: \u2068%1\u2069")
        .arg(map);
}

QString voteNotKept(const QString& language, const QString& why) {
    return appText(language, "Your vote was not kept: %1", "您的投票未保存：%1", "您的投票未保存：%1",
                   "Tu voto no se guardó: %1", "आपका वोट नहीं रखा गया: %1", "لم يُحفظ تصويتك: %1",
                   "آپ کا ووٹ محفوظ نہیں ہوا: %1")
        .arg(why);
}

QString voteNeedsTwoAnswers(const QString& language) {
    return appText(language, "A vote needs two answers.", "投票需要兩個回答。", "投票需要两个回答。",
                   "Para votar hacen falta dos respuestas.", "वोट के लिए दो उत्तर चाहिए।",
                   "يحتاج التصويت إلى إجابتين.", "ووٹ کے لیے دو جوابات درکار ہیں۔");
}

QString close(const QString& language) {
    return appText(language, "Close", "關閉", "关闭", "Cerrar", "बंद करें", "إغلاق", "بند کریں");
}

QString rankingName(const QString& language) {
    return appText(language, "Ranking...", "排名...", "排名...", "Clasificación...", "रैंकिंग...", "الترتيب...",
                   "درجہ بندی...");
}

QString rankingTitle(const QString& language) {
    return appText(language, "Ranking of your AIs", "您的 AI 排名", "您的 AI 排名", "Clasificación de tus IA",
                   "आपके AI की रैंकिंग", "ترتيب أدوات الذكاء الاصطناعي لديك", "آپ کے AI کی درجہ بندی");
}

QString thisProject(const QString& language) {
    return appText(language, "This project", "此專案", "此项目", "Este proyecto", "यह प्रोजेक्ट", "هذا المشروع",
                   "یہ پروجیکٹ");
}

QString allProjects(const QString& language) {
    return appText(language, "All projects", "所有專案", "所有项目", "Todos los proyectos", "सभी प्रोजेक्ट",
                   "كل المشاريع", "تمام پروجیکٹس");
}

QString columnAi(const QString& language) {
    return appText(language, "AI", "AI", "AI", "IA", "AI", "الذكاء الاصطناعي", "AI");
}

QString columnEstimate(const QString& language) {
    return appText(language, "Estimate", "估計值", "估计值", "Estimación", "अनुमान", "التقدير", "تخمینہ");
}

QString columnInterval(const QString& language) {
    return appText(language, "95 % interval", "95 % 區間", "95 % 区间", "Intervalo del 95 %", "95 % अंतराल",
                   "مجال 95\u066A", "95\u066A وقفہ");
}

QString columnComparisons(const QString& language) {
    return appText(language, "Comparisons", "比較次數", "比较次数", "Comparaciones", "तुलनाएँ", "المقارنات",
                   "موازنے");
}

QString columnLengthControlled(const QString& language) {
    return appText(language, "Length-controlled", "控制長度後", "控制长度后", "Con la longitud controlada",
                   "लंबाई-नियंत्रित", "مع ضبط الطول", "لمبائی کے اثر کے بغیر");
}

QString columnNote(const QString& language) {
    return appText(language, "Note", "備註", "备注", "Nota", "टिप्पणी", "ملاحظة", "نوٹ");
}

QString tooFewComparisons(const QString& language) {
    return appText(language, "Too few comparisons", "比較次數太少", "比较次数太少", "Muy pocas comparaciones",
                   "बहुत कम तुलनाएँ", "مقارنات قليلة جدًا", "بہت کم موازنے");
}

QString noComparisons(const QString& language) {
    return appText(language, "No kept verdicts or votes yet.", "尚無保存的評判或投票。",
                   "尚无保存的评判或投票。", "Aún no hay veredictos ni votos guardados.",
                   "अभी तक कोई रखा गया निर्णय या वोट नहीं है।", "لا توجد أحكام أو أصوات محفوظة بعد.",
                   "ابھی تک کوئی محفوظ فیصلہ یا ووٹ نہیں۔");
}

QString rankingSummary(const QString& language, int comparisons) {
    return appText(
               language, "From %1 comparisons: verdicts both orders agreed on, and your votes.",
               "來自 %1 次比較：兩種順序一致的評判，以及您的投票。",
               "来自 %1 次比较：两种顺序一致的评判，以及您的投票。",
               "A partir de %1 comparaciones: veredictos en los que coincidieron ambos órdenes y tus votos.",
               "%1 तुलनाओं से: वे निर्णय जिन पर दोनों क्रम सहमत थे, और आपके वोट।",
               "من %1 مقارنة: الأحكام التي اتفق عليها الترتيبان، وأصواتك.",
               "%1 موازنوں سے: وہ فیصلے جن پر دونوں ترتیبیں متفق تھیں، اور آپ کے ووٹ۔")
        .arg(comparisons);
}

}  // namespace vexa::app::judge_texts
