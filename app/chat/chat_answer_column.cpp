#include "app/chat/chat_answer_column.h"

#include "app/kit/app_language.h"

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

QString minutesNoteText(const AnswerNote& note, const QString& language) {
    using Kind = AnswerNote::Kind;
    switch (note.kind) {
    case Kind::NoAnswerWithin:
        return t(language, QStringLiteral("No answer within %1 minutes."), "%1 分鐘內沒有回答。",
                 "%1 分钟内没有回答。", "Sin respuesta en %1 minutos.", "%1 मिनट में कोई उत्तर नहीं आया।",
                 "لم تصل إجابة خلال %1 دقيقة.", "%1 منٹ میں کوئی جواب نہیں آیا۔")
            .arg(note.minutes);
    case Kind::StillAnswering:
        return t(language,
                 QStringLiteral("Still answering after %1 minutes. Press \u201CCollect answers\u201D when it "
                                "has ended."),
                 "%1 分鐘後仍在回答。回答結束後請按「收集回答」。",
                 "%1 分钟后仍在回答。回答结束后请按“收集回答”。",
                 "Sigue respondiendo después de %1 minutos. Pulse «Recoger respuestas» cuando haya "
                 "terminado.",
                 "%1 मिनट बाद भी उत्तर दे रहा है। समाप्त होने पर “उत्तर एकत्र करें” दबाएँ।",
                 "لا يزال يجيب بعد %1 دقيقة. اضغط «جمع الإجابات» عندما ينتهي.",
                 "%1 منٹ بعد بھی جواب دے رہا ہے۔ ختم ہونے پر “جوابات جمع کریں” دبائیں۔")
            .arg(note.minutes);
    case Kind::BrowserBusy:
        return t(language, QStringLiteral("A send or the traffic test kept the browser busy for %1 minutes."),
                 "傳送或流量測試使瀏覽器忙碌了 %1 分鐘。", "发送或流量测试使浏览器忙碌了 %1 分钟。",
                 "Un envío o la prueba de tráfico mantuvo ocupado el navegador durante %1 minutos.",
                 "किसी भेजने या ट्रैफ़िक परीक्षण ने ब्राउज़र को %1 मिनट तक व्यस्त रखा।",
                 "أبقى إرسالٌ أو اختبار حركة المرور المتصفحَ مشغولًا لمدة %1 دقيقة.",
                 "بھیجنے یا ٹریفک ٹیسٹ نے براؤزر کو %1 منٹ تک مصروف رکھا۔")
            .arg(note.minutes);
    case Kind::Typing:
        return t(language,
                 QStringLiteral(
                     "You were typing for %1 minutes. Press \u201CCollect answers\u201D when you pause."),
                 "您已輸入了 %1 分鐘。暫停時請按「收集回答」。", "您已输入了 %1 分钟。暂停时请按“收集回答”。",
                 "Estuvo escribiendo durante %1 minutos. Pulse «Recoger respuestas» cuando haga una pausa.",
                 "आप %1 मिनट तक टाइप कर रहे थे। रुकने पर “उत्तर एकत्र करें” दबाएँ।",
                 "كنت تكتب لمدة %1 دقيقة. اضغط «جمع الإجابات» عندما تتوقف.",
                 "آپ %1 منٹ تک ٹائپ کر رہے تھے۔ رکنے پر “جوابات جمع کریں” دبائیں۔")
            .arg(note.minutes);
    case Kind::BrowserInUse:
        return t(language,
                 QStringLiteral("Its tab stayed hidden in the browser window you used for %1 minutes. Press "
                                "\u201CCollect answers\u201D when you leave that window."),
                 "其分頁在您使用的瀏覽器視窗中隱藏了 %1 分鐘。離開該視窗後請按「收集回答」。",
                 "其标签页在您使用的浏览器窗口中隐藏了 %1 分钟。离开该窗口后请按“收集回答”。",
                 "Su pestaña siguió oculta en la ventana del navegador que usó durante %1 minutos. Pulse "
                 "«Recoger respuestas» cuando deje esa ventana.",
                 "इसका टैब आपके उपयोग वाली ब्राउज़र विंडो में %1 मिनट तक छिपा रहा। उस विंडो को छोड़ने पर “उत्तर "
                 "एकत्र करें” दबाएँ।",
                 "بقي تبويبه مخفيًا في نافذة المتصفح التي استخدمتها لمدة %1 دقيقة. اضغط «جمع الإجابات» عندما "
                 "تغادر تلك النافذة.",
                 "اس کا ٹیب آپ کی استعمال کردہ براؤزر ونڈو میں %1 منٹ تک چھپا رہا۔ اس ونڈو سے ہٹنے پر "
                 "“جوابات "
                 "جمع کریں” دبائیں۔")
            .arg(note.minutes);
    default:
        return {};
    }
}

QString unreadableText(const QString& language) {
    return t(language, QStringLiteral("The page could not be read."), "無法讀取此頁面。", "无法读取此页面。",
             "No se pudo leer la página.", "पेज पढ़ा नहीं जा सका।", "تعذّرت قراءة الصفحة.",
             "صفحہ پڑھا نہیں جا سکا۔");
}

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
        return note.detail.isEmpty() ? unreadableText(language) : note.detail;
    default:
        return minutesNoteText(note, language);
    }
}

QString answerTimesText(const AnswerColumn& column, const QString& language) {
    const auto time = [](std::optional<qint64> ms) {
        return ms ? answerDurationText(std::max<qint64>(*ms, 0)) : QStringLiteral("\u2014");
    };
    const QString start = t(language, QStringLiteral("Start: %1"), "開始：%1", "开始：%1", "Inicio: %1",
                            "शुरुआत: %1", "البداية: %1", "آغاز: %1");
    const QString end = t(language, QStringLiteral("End: %1"), "結束：%1", "结束：%1", "Fin: %1", "अंत: %1",
                          "النهاية: %1", "اختتام: %1");
    const auto bound = [&time](std::optional<qint64> ms, bool bounded) {
        return ms && bounded ? QStringLiteral("\u2264 ") + time(ms) : time(ms);
    };
    // An answer over before the first look was not seen to end: it ended by the time it was read.
    QString ended = bound(column.msToEnd(), column.endBounded);
    if (!column.msToEnd() && column.state == AnswerState::Done && column.readAt &&
        column.target.deliveredAt.isValid())
        ended = QStringLiteral("\u2264 ") +
                answerDurationText(std::max<qint64>(column.target.deliveredAt.msecsTo(*column.readAt), 0));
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

QString answerDurationText(qint64 ms) {
    if (ms < 60'000)
        return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace vexa::app
