#include "app/chat/chat_ai_row_texts.h"

#include "app/kit/app_language.h"

namespace vexa::app::chat_ai_row_texts {

namespace {

QString t(const QString& language, const char* en, const char* tw, const char* cn, const char* es,
          const char* hi, const char* ar, const char* ur) {
    return AppLanguage::t(language, QString::fromUtf8(en), QString::fromUtf8(tw), QString::fromUtf8(cn),
                          QString::fromUtf8(es), QString::fromUtf8(hi), QString::fromUtf8(ar),
                          QString::fromUtf8(ur));
}

}  // namespace

// Long translated texts keep their hand-made line breaks.
// clang-format off
QString selectAi(const QString& language) {
    return t(language, "Select AI", "選擇 AI", "选择 AI", "Seleccionar IA", "AI चुनें", "اختيار AI",
             "AI منتخب کریں");
}

QString close(const QString& language) {
    return t(language, "Close", "關閉", "关闭", "Cerrar", "बंद करें", "إغلاق", "بند کریں");
}

QString primarySecondaryInfoTitle(const QString& language) {
    return t(language, "Primary & Secondary AI — More Info", "主要與次要 AI — 更多資訊",
             "主要与次要 AI — 更多信息", "IA principal y secundaria — Más información",
             "प्राथमिक और द्वितीयक AI — अधिक जानकारी",
             "الذكاء الاصطناعي الأساسي والثانوي — مزيد من المعلومات", "بنیادی اور ثانوی AI — مزید معلومات");
}

// The Primary & Secondary AI information, one text a UI language. The orange-circle paragraph
// describes what the row does: a name click that finds the AI's window moves the circle for this
// session; only the circle itself is remembered.
namespace primary_secondary_info {
constexpr char english[] =
        "Primary AI\n"
        "ChatGPT, Gemini, and Claude are VexaAI’s main AI choices. Select AI controls which of them receive "
        "Send to AI.\n\n"
        "Special AI\n"
        "A configurable AI service for images, clips, or other specialized tasks. Selecting it routes Send to "
        "AI only to that service. Foreground control and submission are best effort; use manual paste if "
        "needed.\n\n"
        "My Web\n"
        "Opens or foregrounds your saved webpage. It is a browser fallback, not an AI: its indicator is red, "
        "never gold, and Send to AI is disabled while it is active. Select an AI to resume AI dispatch.\n\n"
        "Secondary AI\n"
        "Other Applications can be associated with a Primary AI as companion applications. Use the row below "
        "for their specific setup.\n\n"
        "Orange circle\n"
        "The orange circle marks the AI VexaAI should leave in the foreground after a multi-AI send. Clicking "
        "an AI name brings that AI to the foreground and, when its window is found, moves the orange circle to "
        "it for this session. Click the circle itself to change this designation and keep it for next time.\n\n"
        "How to choose\n"
        "Use one AI for a simple focused task. Select two or three when independent answers, comparison, or "
        "collaboration are useful. VexaAI sends to the selected AIs and finishes on the AI marked by the "
        "orange circle.";

constexpr char traditionalChinese[] =
        "主要 AI\n"
        "ChatGPT、Gemini 和 Claude 是 VexaAI 的主要 AI 選項。「選擇 AI」決定其中哪些會收到「傳送到 AI」。\n\n"
        "Special AI\n"
        "可設定的 AI 服務，用於圖片、短片或其他專門工作。選取它後，「傳送到 AI」只會送往該服務。前景控制與提交"
        "僅盡力而為；必要時請手動貼上。\n\n"
        "我的網頁\n"
        "開啟您儲存的網頁或將其帶到前景。它是瀏覽器的備用方式，不是 AI：其指示燈為紅色，絕不會是金色；啟用期間"
        "「傳送到 AI」會停用。選擇一個 AI 即可恢復 AI 傳送。\n\n"
        "次要 AI\n"
        "其他應用程式可作為搭配的應用程式與某個主要 AI 關聯。請使用下方那一列進行各自的設定。\n\n"
        "橘色圓圈\n"
        "橘色圓圈標示 VexaAI 在多 AI 傳送後應留在前景的 AI。點按 AI 名稱會將該 AI 帶到前景，並在找到其視窗時"
        "於本次工作階段將橘色圓圈移到它上面。點按圓圈本身可變更此指定，並保留到下次使用。\n\n"
        "如何選擇\n"
        "簡單、專注的工作使用一個 AI。需要獨立回答、比較或協作時，請選擇兩個或三個。VexaAI 會傳送給所選的 AI，"
        "並以橘色圓圈標示的 AI 結束。";

constexpr char simplifiedChinese[] =
        "主要 AI\n"
        "ChatGPT、Gemini 和 Claude 是 VexaAI 的主要 AI 选项。“选择 AI”决定其中哪些会收到“发送到 AI”。\n\n"
        "Special AI\n"
        "可配置的 AI 服务，用于图片、短片或其他专门任务。选中它后，“发送到 AI”只会发往该服务。前台控制与提交"
        "仅尽力而为；必要时请手动粘贴。\n\n"
        "我的网页\n"
        "打开您保存的网页或将其带到前台。它是浏览器的备用方式，不是 AI：其指示灯为红色，绝不会是金色；启用期间"
        "“发送到 AI”会被禁用。选择一个 AI 即可恢复 AI 发送。\n\n"
        "次要 AI\n"
        "其他应用可作为配套应用与某个主要 AI 关联。请使用下方那一行进行各自的设置。\n\n"
        "橙色圆圈\n"
        "橙色圆圈标示 VexaAI 在多 AI 发送后应留在前台的 AI。点击 AI 名称会将该 AI 带到前台，并在找到其窗口时"
        "于本次会话中将橙色圆圈移到它上面。点击圆圈本身可更改此指定，并保留到下次使用。\n\n"
        "如何选择\n"
        "简单、专注的任务使用一个 AI。需要独立回答、比较或协作时，请选择两个或三个。VexaAI 会发送给所选的 AI，"
        "并以橙色圆圈标示的 AI 结束。";

constexpr char spanish[] =
        "IA principal\n"
        "ChatGPT, Gemini y Claude son las opciones de IA principales de VexaAI. Seleccionar IA controla cuáles "
        "de ellas reciben Enviar a IA.\n\n"
        "Special AI\n"
        "Un servicio de IA configurable para imágenes, clips u otras tareas especializadas. Al seleccionarlo, "
        "Enviar a IA se dirige solo a ese servicio. El control del primer plano y el envío se hacen en la "
        "medida de lo posible; pegue manualmente si es necesario.\n\n"
        "Mi web\n"
        "Abre o trae al primer plano su página web guardada. Es un recurso del navegador, no una IA: su "
        "indicador es rojo, nunca dorado, y Enviar a IA está desactivado mientras está activo. Seleccione una "
        "IA para reanudar el envío a IA.\n\n"
        "IA secundaria\n"
        "Las otras aplicaciones pueden asociarse a una IA principal como aplicaciones complementarias. Use la "
        "fila de abajo para su configuración específica.\n\n"
        "Círculo naranja\n"
        "El círculo naranja marca la IA que VexaAI debe dejar en primer plano después de un envío a varias IA. "
        "Al hacer clic en el nombre de una IA, esa IA pasa al primer plano y, cuando se encuentra su ventana, el "
        "círculo naranja se mueve a ella durante esta sesión. Haga clic en el propio círculo para cambiar esta "
        "designación y conservarla para la próxima vez.\n\n"
        "Cómo elegir\n"
        "Use una IA para una tarea sencilla y concreta. Seleccione dos o tres cuando sean útiles respuestas "
        "independientes, comparaciones o colaboración. VexaAI envía a las IA seleccionadas y termina en la IA "
        "marcada con el círculo naranja.";

constexpr char hindi[] =
        "प्राथमिक AI\n"
        "ChatGPT, Gemini और Claude VexaAI के मुख्य AI विकल्प हैं। AI चुनें तय करता है कि इनमें से किन्हें Send "
        "to AI मिलेगा।\n\n"
        "Special AI\n"
        "चित्रों, क्लिपों या अन्य विशेष कार्यों के लिए एक कॉन्फ़िगर करने योग्य AI सेवा। इसे चुनने पर Send to AI "
        "केवल उसी सेवा को जाता है। सामने लाना और सबमिट करना यथासंभव किया जाता है; ज़रूरत हो तो मैन्युअल रूप "
        "से पेस्ट करें।\n\n"
        "मेरा वेब\n"
        "आपका सहेजा गया वेबपेज खोलता है या उसे सामने लाता है। यह ब्राउज़र का विकल्प है, AI नहीं: इसका संकेतक "
        "लाल है, कभी सुनहरा नहीं, और इसके सक्रिय रहते Send to AI बंद रहता है। AI को भेजना फिर से शुरू करने के "
        "लिए कोई AI चुनें।\n\n"
        "द्वितीयक AI\n"
        "अन्य एप्लिकेशन को किसी प्राथमिक AI के साथ सहायक एप्लिकेशन के रूप में जोड़ा जा सकता है। उनकी अलग "
        "सेटिंग के लिए नीचे वाली पंक्ति का उपयोग करें।\n\n"
        "नारंगी घेरा\n"
        "नारंगी घेरा उस AI को चिह्नित करता है जिसे VexaAI कई AI को भेजने के बाद सामने छोड़ेगा। किसी AI के नाम "
        "पर क्लिक करने से वह AI सामने आता है और उसकी विंडो मिलने पर इस सत्र के लिए नारंगी घेरा उस पर चला जाता "
        "है। यह चुनाव बदलने और अगली बार के लिए रखने हेतु स्वयं घेरे पर क्लिक करें।\n\n"
        "कैसे चुनें\n"
        "सरल, केंद्रित कार्य के लिए एक AI का उपयोग करें। जब स्वतंत्र उत्तर, तुलना या सहयोग उपयोगी हों, तब दो या "
        "तीन चुनें। VexaAI चुने गए AI को भेजता है और नारंगी घेरे से चिह्नित AI पर समाप्त करता है।";

constexpr char arabic[] =
        "الذكاء الاصطناعي الأساسي\n"
        "ChatGPT وGemini وClaude هي خيارات الذكاء الاصطناعي الرئيسية في VexaAI. يحدد «اختيار AI» أيها يتلقى "
        "«الإرسال إلى AI».\n\n"
        "Special AI\n"
        "خدمة ذكاء اصطناعي قابلة للتهيئة للصور أو المقاطع أو المهام المتخصصة الأخرى. عند اختيارها يُوجَّه "
        "«الإرسال إلى AI» إلى تلك الخدمة وحدها. جلب النافذة إلى الواجهة والإرسال يتمان بأفضل جهد؛ استخدم "
        "اللصق اليدوي عند الحاجة.\n\n"
        "صفحة الويب الخاصة بي\n"
        "تفتح صفحة الويب المحفوظة أو تجلبها إلى الواجهة. إنها بديل عبر المتصفح وليست ذكاءً اصطناعيًا: مؤشرها "
        "أحمر وليس ذهبيًا أبدًا، ويُعطَّل «الإرسال إلى AI» ما دامت نشطة. اختر ذكاءً اصطناعيًا لاستئناف "
        "الإرسال.\n\n"
        "الذكاء الاصطناعي الثانوي\n"
        "يمكن ربط التطبيقات الأخرى بذكاء اصطناعي أساسي كتطبيقات مرافقة. استخدم الصف أدناه لإعدادها.\n\n"
        "الدائرة البرتقالية\n"
        "تحدد الدائرة البرتقالية الذكاء الاصطناعي الذي يتركه VexaAI في الواجهة بعد الإرسال إلى عدة أنظمة. "
        "النقر على اسم ذكاء اصطناعي يجلبه إلى الواجهة، وعند العثور على نافذته تنتقل الدائرة البرتقالية إليه في "
        "هذه الجلسة. انقر على الدائرة نفسها لتغيير هذا التحديد والاحتفاظ به للمرة القادمة.\n\n"
        "كيف تختار\n"
        "استخدم ذكاءً اصطناعيًا واحدًا لمهمة بسيطة ومركزة. اختر اثنين أو ثلاثة عندما تفيد الإجابات المستقلة أو "
        "المقارنة أو التعاون. يرسل VexaAI إلى الأنظمة المختارة وينتهي عند الذكاء الاصطناعي المعلَّم بالدائرة "
        "البرتقالية.";

constexpr char urdu[] =
        "بنیادی AI\n"
        "ChatGPT، Gemini اور Claude، VexaAI کے اہم AI انتخاب ہیں۔ AI منتخب کریں طے کرتا ہے کہ ان میں سے کون "
        "Send to AI وصول کرے گا۔\n\n"
        "Special AI\n"
        "تصاویر، کلپس یا دیگر خاص کاموں کے لیے قابلِ ترتیب AI سروس۔ اسے منتخب کرنے پر Send to AI صرف اسی "
        "سروس کو جاتا ہے۔ سامنے لانے اور جمع کرانے کی پوری کوشش کی جاتی ہے؛ ضرورت ہو تو دستی طور پر پیسٹ "
        "کریں۔\n\n"
        "میرا ویب\n"
        "آپ کا محفوظ ویب صفحہ کھولتا ہے یا سامنے لاتا ہے۔ یہ براؤزر کا متبادل ہے، AI نہیں: اس کا اشارہ سرخ ہے، "
        "کبھی سنہرا نہیں، اور اس کے فعال رہتے Send to AI بند رہتا ہے۔ AI کو بھیجنا دوبارہ شروع کرنے کے لیے "
        "کوئی AI منتخب کریں۔\n\n"
        "ثانوی AI\n"
        "دیگر ایپلیکیشنز کو کسی بنیادی AI کے ساتھ معاون ایپلیکیشنز کے طور پر جوڑا جا سکتا ہے۔ ان کی الگ ترتیب "
        "کے لیے نیچے والی قطار استعمال کریں۔\n\n"
        "نارنجی دائرہ\n"
        "نارنجی دائرہ اس AI کی نشان دہی کرتا ہے جسے VexaAI کئی AI کو بھیجنے کے بعد سامنے چھوڑے گا۔ کسی AI کے "
        "نام پر کلک کرنے سے وہ AI سامنے آتا ہے اور اس کی ونڈو ملنے پر اس سیشن کے لیے نارنجی دائرہ اس پر چلا "
        "جاتا ہے۔ یہ انتخاب بدلنے اور اگلی بار کے لیے رکھنے کے لیے خود دائرے پر کلک کریں۔\n\n"
        "انتخاب کیسے کریں\n"
        "سادہ اور مرکوز کام کے لیے ایک AI استعمال کریں۔ جب آزاد جوابات، موازنہ یا تعاون مفید ہو تو دو یا تین "
        "منتخب کریں۔ VexaAI منتخب AI کو بھیجتا ہے اور نارنجی دائرے والے AI پر ختم کرتا ہے۔";

}  // namespace primary_secondary_info

QString primarySecondaryInfoText(const QString& language) {
    namespace text = primary_secondary_info;
    return t(language, text::english, text::traditionalChinese, text::simplifiedChinese, text::spanish,
             text::hindi, text::arabic, text::urdu);
}

QString configureSpecialAi(const QString& language) {
    return t(language, "Configure Special AI", "設定 Special AI", "配置 Special AI", "Configurar Special AI",
             "Special AI कॉन्फ़िगर करें", "تهيئة Special AI", "Special AI ترتیب دیں");
}

QString configureMyWeb(const QString& language) {
    return t(language, "Configure My Web", "設定我的網頁", "配置我的网页", "Configurar Mi web",
             "मेरा वेब कॉन्फ़िगर करें", "تهيئة صفحة الويب الخاصة بي", "میرا ویب ترتیب دیں");
}

QString otherApplicationsInfoTitle(const QString& language) {
    return t(language, "Other Applications — More Info", "其他應用程式 — 更多資訊", "其他应用 — 更多信息",
             "Otras aplicaciones — Más información", "अन्य एप्लिकेशन — अधिक जानकारी",
             "تطبيقات أخرى — مزيد من المعلومات", "دیگر ایپلیکیشنز — مزید معلومات");
}

QString otherApplicationsInfoText(const QString& language) {
    return t(language,
             "These are optional additional AI applications.\n\n"
             "• Click a configured application to open it.\n"
             "• Click its gear to revise or reconfigure its name, address, and associated Primary AI.\n"
             "• Click an unused My AI entry or its gear to configure it.",
             "這些是選用的其他 AI 應用程式。\n\n"
             "• 點按已設定的應用程式即可開啟。\n"
             "• 點按其齒輪圖示可修改或重新設定名稱、網址及關聯的主要 AI。\n"
             "• 點按未使用的 My AI 項目或其齒輪圖示即可進行設定。",
             "这些是可选的其他 AI 应用。\n\n"
             "• 点击已配置的应用即可打开。\n"
             "• 点击其齿轮图标可修改或重新配置名称、网址及关联的主要 AI。\n"
             "• 点击未使用的 My AI 项目或其齿轮图标即可进行配置。",
             "Estas son aplicaciones de IA adicionales opcionales.\n\n"
             "• Haga clic en una aplicación configurada para abrirla.\n"
             "• Haga clic en su engranaje para revisar o volver a configurar su nombre, su dirección y la IA "
             "principal asociada.\n"
             "• Haga clic en una entrada My AI sin usar o en su engranaje para configurarla.",
             "ये वैकल्पिक अतिरिक्त AI एप्लिकेशन हैं।\n\n"
             "• किसी कॉन्फ़िगर किए गए एप्लिकेशन को खोलने के लिए उस पर क्लिक करें।\n"
             "• उसका नाम, पता और संबद्ध प्राथमिक AI बदलने या फिर से कॉन्फ़िगर करने के लिए उसके गियर पर क्लिक "
             "करें।\n"
             "• किसी अप्रयुक्त My AI प्रविष्टि या उसके गियर पर क्लिक करके उसे कॉन्फ़िगर करें।",
             "هذه تطبيقات ذكاء اصطناعي إضافية اختيارية.\n\n"
             "• انقر على تطبيق مهيأ لفتحه.\n"
             "• انقر على الترس الخاص به لمراجعة اسمه وعنوانه والذكاء الاصطناعي الأساسي المرتبط به أو إعادة "
             "تهيئتها.\n"
             "• انقر على إدخال My AI غير مستخدم أو على الترس الخاص به لتهيئته.",
             "یہ اختیاری اضافی AI ایپلیکیشنز ہیں۔\n\n"
             "• کسی ترتیب شدہ ایپلیکیشن کو کھولنے کے لیے اس پر کلک کریں۔\n"
             "• اس کا نام، پتا اور منسلک بنیادی AI بدلنے یا دوبارہ ترتیب دینے کے لیے اس کے گیئر پر کلک کریں۔\n"
             "• کسی غیر استعمال شدہ My AI اندراج یا اس کے گیئر پر کلک کر کے اسے ترتیب دیں۔");
}

// clang-format on

}  // namespace vexa::app::chat_ai_row_texts
