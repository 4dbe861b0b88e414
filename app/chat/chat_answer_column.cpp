#include "app/chat/chat_answer_column.h"

#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/providers/ai_page_signs.h"

#include <QLocale>

#include <algorithm>

namespace vexa::app {

namespace {

QString t(const QString& language, const QString& english, const char* tw, const char* cn, const char* es,
          const char* hi, const char* ar, const char* ur) {
    return AppLanguage::t(language, english, QString::fromUtf8(tw), QString::fromUtf8(cn),
                          QString::fromUtf8(es), QString::fromUtf8(hi), QString::fromUtf8(ar),
                          QString::fromUtf8(ur));
}

// The waits are told with their minutes in the language's own plural ("1 minute", "دقيقتين").
QString minutesNoteText(const AnswerNote& note, const QString& language) {
    using Kind = AnswerNote::Kind;
    const QString minutes = answer_texts::minutes(language, note.minutes);
    switch (note.kind) {
    case Kind::NoAnswerWithin:
        return t(language, QStringLiteral("No answer within %1."), "%1內沒有回答。", "%1内没有回答。",
                 "Sin respuesta en %1.", "%1 में कोई उत्तर नहीं आया।", "لم تصل إجابة خلال %1.",
                 "%1 میں کوئی جواب نہیں آیا۔")
            .arg(minutes);
    case Kind::StillAnswering:
        return t(language,
                 QStringLiteral(
                     "Still answering after %1. Press \u201CCollect answers\u201D when it has ended."),
                 "%1後仍在回答。回答結束後請按「收集回答」。", "%1后仍在回答。回答结束后请按“收集回答”。",
                 "Sigue respondiendo después de %1. Pulse «Recoger respuestas» cuando haya terminado.",
                 "%1 बाद भी उत्तर दे रहा है। समाप्त होने पर “उत्तर एकत्र करें” दबाएँ।",
                 "لا يزال يجيب بعد %1. اضغط «جمع الإجابات» عندما ينتهي.",
                 "%1 بعد بھی جواب دے رہا ہے۔ ختم ہونے پر “جوابات جمع کریں” دبائیں۔")
            .arg(minutes);
    case Kind::BrowserBusy:
        return t(language, QStringLiteral("A send or the traffic test kept the browser busy for %1."),
                 "傳送或流量測試使瀏覽器忙碌了 %1。", "发送或流量测试使浏览器忙碌了 %1。",
                 "Un envío o la prueba de tráfico mantuvo ocupado el navegador durante %1.",
                 "किसी भेजने या ट्रैफ़िक परीक्षण ने ब्राउज़र को %1 तक व्यस्त रखा।",
                 "أبقى إرسالٌ أو اختبار حركة المرور المتصفحَ مشغولًا لمدة %1.",
                 "بھیجنے یا ٹریفک ٹیسٹ نے براؤزر کو %1 تک مصروف رکھا۔")
            .arg(minutes);
    case Kind::Typing:
        return t(language,
                 QStringLiteral("You were typing for %1. Press \u201CCollect answers\u201D when you pause."),
                 "您已輸入了 %1。暫停時請按「收集回答」。", "您已输入了 %1。暂停时请按“收集回答”。",
                 "Estuvo escribiendo durante %1. Pulse «Recoger respuestas» cuando haga una pausa.",
                 "आप %1 तक टाइप कर रहे थे। रुकने पर “उत्तर एकत्र करें” दबाएँ।",
                 "كنت تكتب لمدة %1. اضغط «جمع الإجابات» عندما تتوقف.",
                 "آپ %1 تک ٹائپ کر رہے تھے۔ رکنے پر “جوابات جمع کریں” دبائیں۔")
            .arg(minutes);
    default:
        return {};
    }
}

QString unreadableText(const QString& language) {
    return t(language, QStringLiteral("The page could not be read."), "無法讀取此頁面。", "无法读取此页面。",
             "No se pudo leer la página.", "पेज पढ़ा नहीं जा सका।", "تعذّرت قراءة الصفحة.",
             "صفحہ پڑھا نہیں جا سکا۔");
}

// What the runner said of a page, in the UI language: the runner speaks English, so in
// another language its words are told by what they mean (the view keeps them as a tooltip).
QString pageNoteText(const QString& detail, const QString& language) {
    if (detail.isEmpty())
        return unreadableText(language);
    if (!AppLanguage::isLanguageName(language) || language == appLanguageNames().constFirst())
        return detail;
    const auto says = [&detail](std::initializer_list<const char*> signs) {
        return std::any_of(signs.begin(), signs.end(), [&detail](const char* sign) {
            return detail.contains(QLatin1String(sign), Qt::CaseInsensitive);
        });
    };
    if (says({"window is gone", "No browser window"}))
        return t(language, QStringLiteral("The AI's browser window is gone."), "AI 的瀏覽器視窗已不在。",
                 "AI 的浏览器窗口已不在。", "La ventana del navegador de la IA ya no está.",
                 "AI की ब्राउज़र विंडो अब नहीं है।", "لم تعد نافذة متصفح الذكاء الاصطناعي موجودة.",
                 "AI کی براؤزر ونڈو اب موجود نہیں۔");
    if (says({"not on the chat host", "holds a page on the chat host"}))
        return t(language, QStringLiteral("The AI's tab no longer shows its chat page."),
                 "AI 的分頁已不再顯示其聊天頁面。", "AI 的标签页已不再显示其聊天页面。",
                 "La pestaña de la IA ya no muestra su página de chat.", "AI का टैब अब उसका चैट पेज नहीं दिखाता।",
                 "لم يعد تبويب الذكاء الاصطناعي يعرض صفحة الدردشة.",
                 "AI کا ٹیب اب اس کا چیٹ صفحہ نہیں دکھاتا۔");
    if (says({"not on the page"}))
        return t(language, QStringLiteral("The prompt that was sent is not on the page."),
                 "頁面上找不到已傳送的提示。", "页面上找不到已发送的提示。",
                 "El mensaje enviado no está en la página.", "भेजा गया प्रॉम्प्ट पेज पर नहीं है।",
                 "الطلب المُرسَل غير موجود في الصفحة.", "بھیجا گیا پرامپٹ صفحے پر نہیں ہے۔");
    return unreadableText(language);
}

std::optional<qint64> msSince(const QDateTime& from, const std::optional<QDateTime>& to) {
    if (!to || !from.isValid())
        return std::nullopt;
    return from.msecsTo(*to);
}

}  // namespace

AnswerOutcome handedOnAs(const AnswerColumn& column) {
    const bool answered = column.outcome == AnswerOutcome::Answered ||
                          (column.outcome == AnswerOutcome::None && column.state == AnswerState::Done);
    if (!answered)
        return column.outcome;
    if (column.text.trimmed().isEmpty())
        return AnswerOutcome::NoAnswer;
    const AnswerOutcome notice = noticeOutcome(column.target.provider, column.text);
    return notice == AnswerOutcome::None ? AnswerOutcome::Answered : notice;
}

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

QString answerNoteText(const AnswerNote& note, const QString& language) {
    using Kind = AnswerNote::Kind;
    switch (note.kind) {
    case Kind::None:
        return {};
    case Kind::NoAnswerYet:
        return t(language, QStringLiteral("No answer yet."), "尚無回答。", "尚无回答。",
                 "Aún no hay respuesta.", "अभी कोई उत्तर नहीं।", "لا توجد إجابة بعد.", "ابھی کوئی جواب نہیں۔");
    case Kind::Unreadable:
        return unreadableText(language);
    case Kind::EndedWithoutAnswer:
        return t(language, QStringLiteral("The page ended without an answer after the prompt."),
                 "頁面已停止，提示之後沒有回答。", "页面已停止，提示之后没有回答。",
                 "La página terminó sin una respuesta después del mensaje.",
                 "पेज ने प्रॉम्प्ट के बाद बिना उत्तर के समाप्त किया।", "انتهت الصفحة دون إجابة بعد الطلب.",
                 "صفحہ پرامپٹ کے بعد بغیر جواب کے ختم ہو گیا۔");
    case Kind::NotKept:
        return t(language, QStringLiteral("Read, but not kept in the Bridge workbook: %1"),
                 "已讀取，但未保存在 Bridge 活頁簿中：%1", "已读取，但未保存在 Bridge 工作簿中：%1",
                 "Leída, pero no guardada en el libro Bridge: %1",
                 "पढ़ा गया, पर Bridge वर्कबुक में नहीं रखा गया: %1", "قُرئت، لكنها لم تُحفظ في مصنف Bridge: %1",
                 "پڑھا گیا، مگر Bridge ورک بک میں محفوظ نہیں ہوا: %1")
            .arg(note.detail);
    case Kind::Page:
        return pageNoteText(note.detail, language);
    case Kind::HiddenInFront:
        return t(language,
                 QStringLiteral("%1 answered in a hidden tab: it is read when you leave that browser window"),
                 "%1 在隱藏的分頁中回答：離開該瀏覽器視窗後即會讀取",
                 "%1 在隐藏的标签页中回答：离开该浏览器窗口后即会读取",
                 "%1 respondió en una pestaña oculta: se leerá cuando deje esa ventana del navegador",
                 "%1 ने एक छिपे टैब में उत्तर दिया: उस ब्राउज़र विंडो को छोड़ने पर इसे पढ़ा जाएगा",
                 "أجاب %1 في تبويب مخفي: ستُقرأ الإجابة عندما تغادر نافذة المتصفح تلك",
                 "%1 نے ایک چھپے ٹیب میں جواب دیا: اس براؤزر ونڈو سے ہٹنے پر اسے پڑھا جائے گا")
            .arg(note.detail);
    case Kind::HiddenMinimized:
        return t(language,
                 QStringLiteral(
                     "%1 answered in a hidden tab of a minimised browser window: it is read when you "
                     "restore that window"),
                 "%1 在已最小化瀏覽器視窗的隱藏分頁中回答：還原該視窗後即會讀取",
                 "%1 在已最小化浏览器窗口的隐藏标签页中回答：还原该窗口后即会读取",
                 "%1 respondió en una pestaña oculta de una ventana del navegador minimizada: se leerá "
                 "cuando "
                 "restaure esa ventana",
                 "%1 ने छोटी की गई ब्राउज़र विंडो के एक छिपे टैब में उत्तर दिया: उस विंडो को वापस खोलने पर इसे पढ़ा जाएगा",
                 "أجاب %1 في تبويب مخفي في نافذة متصفح مصغّرة: ستُقرأ الإجابة عندما تستعيد تلك النافذة",
                 "%1 نے ایک چھوٹی کی گئی براؤزر ونڈو کے چھپے ٹیب میں جواب دیا: اس ونڈو کو بحال کرنے پر اسے "
                 "پڑھا جائے گا")
            .arg(note.detail);
    case Kind::CoveredWindow:
        return t(language,
                 QStringLiteral("%1's browser window is covered by other windows, and the browser does not "
                                "update a covered window's page: it is read when that window shows again. "
                                "Started with --disable-backgrounding-occluded-windows, the browser lets "
                                "VexaAI read it while covered."),
                 "%1 "
                 "的瀏覽器視窗被其他視窗遮住，而瀏覽器不會更新被遮住視窗中的頁面：該視窗再次顯示時即會讀取。"
                 "以 --disable-backgrounding-occluded-windows 啟動瀏覽器，VexaAI 即可在遮住時讀取。",
                 "%1 "
                 "的浏览器窗口被其他窗口遮住，而浏览器不会更新被遮住窗口中的页面：该窗口再次显示时即会读取。"
                 "以 --disable-backgrounding-occluded-windows 启动浏览器，VexaAI 即可在遮住时读取。",
                 "La ventana del navegador de %1 está cubierta por otras ventanas y el navegador no "
                 "actualiza "
                 "la página de una ventana cubierta: se leerá cuando esa ventana vuelva a verse. Iniciado "
                 "con "
                 "--disable-backgrounding-occluded-windows, el navegador deja que VexaAI la lea aunque esté "
                 "cubierta.",
                 "%1 की ब्राउज़र विंडो दूसरी विंडो के नीचे ढकी है, और ब्राउज़र ढकी विंडो का पेज अपडेट नहीं करता: वह "
                 "विंडो फिर दिखने पर इसे पढ़ा जाएगा। --disable-backgrounding-occluded-windows के साथ शुरू "
                 "करने पर ब्राउज़र VexaAI को ढकी होने पर भी इसे पढ़ने देता है।",
                 "نافذة متصفح %1 تغطيها نوافذ أخرى، والمتصفح لا يحدّث صفحة نافذة مغطاة: ستُقرأ الإجابة عندما "
                 "تظهر تلك النافذة مجددًا. إذا بدأ المتصفح مع --disable-backgrounding-occluded-windows فإنه "
                 "يتيح لـ VexaAI قراءتها وهي مغطاة.",
                 "%1 کی براؤزر ونڈو دوسری ونڈوز کے نیچے ڈھکی ہے، اور براؤزر ڈھکی ونڈو کا صفحہ تازہ نہیں "
                 "کرتا: "
                 "وہ ونڈو دوبارہ دکھنے پر اسے پڑھا جائے گا۔ --disable-backgrounding-occluded-windows کے "
                 "ساتھ شروع کرنے پر براؤزر VexaAI کو ڈھکی ہونے پر بھی اسے پڑھنے دیتا ہے۔")
            .arg(note.detail);
    default:
        return minutesNoteText(note, language);
    }
}

QString answerTimesText(const AnswerColumn& column, const QString& language) {
    const QString start = t(language, QStringLiteral("Start: %1"), "開始：%1", "开始：%1", "Inicio: %1",
                            "शुरुआत: %1", "البداية: %1", "آغاز: %1");
    const QString end = t(language, QStringLiteral("End: %1"), "結束：%1", "结束：%1", "Fin: %1", "अंत: %1",
                          "النهاية: %1", "اختتام: %1");
    const QString dash = QStringLiteral("\u2014");
    // A kept answer of a reopened turn knows when its page wrote, not when its send delivered:
    // its times are the clock's.
    if (!column.target.deliveredAt.isValid()) {
        // A time not seen as it happened is the clock's time it had happened by.
        const auto clock = [&dash](const std::optional<QDateTime>& at, bool bounded) {
            if (!at || !at->isValid())
                return dash;
            return (bounded ? QStringLiteral("\u2264 ") : QString()) +
                   QLocale::c().toString(*at, QStringLiteral("h:mm:ss AP"));
        };
        return start.arg(clock(column.startedAt, column.startBounded)) + QStringLiteral("   ") +
               end.arg(clock(column.endedAt, column.endBounded));
    }
    const auto time = [&](std::optional<qint64> ms) {
        return ms ? answerDurationText(std::max<qint64>(*ms, 0), language) : dash;
    };
    // A change seen only between two looks is bounded by the later one.
    const auto bound = [&time](std::optional<qint64> ms, bool bounded) {
        return ms && bounded ? QStringLiteral("\u2264 ") + time(ms) : time(ms);
    };
    // An answer over before the first look was not seen to end: it ended by the time it was read.
    QString ended = bound(column.msToEnd(), column.endBounded);
    if (!column.msToEnd() && column.state == AnswerState::Done && column.readAt)
        ended = QStringLiteral("\u2264 ") +
                answerDurationText(std::max<qint64>(column.target.deliveredAt.msecsTo(*column.readAt), 0),
                                   language);
    return start.arg(bound(column.msToStart(), column.startBounded)) + QStringLiteral("   ") + end.arg(ended);
}

QString answerCutText(qsizetype shown, qsizetype whole, const QString& language) {
    const QLocale c = QLocale::c();
    return t(language, QStringLiteral("Showing the first %1 of %2 characters; the whole answer is kept."),
             "顯示 %2 個字元中的前 %1 個；完整回答已保存。", "显示 %2 个字符中的前 %1 个；完整回答已保存。",
             "Se muestran los primeros %1 de %2 caracteres; la respuesta completa se conserva.",
             "%2 में से पहले %1 अक्षर दिखाए जा रहे हैं; पूरा उत्तर रखा गया है।",
             "يُعرض أول %1 من %2 حرفًا؛ الإجابة كاملة محفوظة.",
             "%2 میں سے پہلے %1 حروف دکھائے جا رہے ہیں؛ پورا جواب محفوظ ہے۔")
        .arg(c.toString(shown), c.toString(whole));
}

QString answerReadNowText(const QString& language) {
    return t(language, QStringLiteral("Read it now"), "立即讀取", "立即读取", "Leerla ahora", "अभी पढ़ें",
             "اقرأها الآن", "ابھی پڑھیں");
}

QString answerDurationText(qint64 ms, const QString& language) {
    return answer_texts::duration(language, ms);
}

}  // namespace vexa::app
