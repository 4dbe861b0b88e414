#include "app/chat/chat_search_texts.h"

#include "app/kit/app_language_utf8.h"

namespace vexa::app::chat_search_texts {

QString title(const QString& language) {
    return appText(language, "Search all chats", "搜尋所有對話", "搜索所有对话", "Buscar en todos los chats",
                   "सभी चैट में खोजें", "البحث في كل المحادثات", "تمام چیٹس میں تلاش کریں");
}

QString placeholder(const QString& language) {
    return appText(language, "Search every prompt and answer", "搜尋每個提示與回答", "搜索每个提示和回答",
                   "Buscar en cada indicación y respuesta", "हर प्रॉम्प्ट और उत्तर में खोजें",
                   "ابحث في كل طلب وإجابة", "ہر پرامپٹ اور جواب میں تلاش کریں");
}

QString allAis(const QString& language) {
    return appText(language, "All AIs", "所有 AI", "所有 AI", "Todas las IA", "सभी AI",
                   "كل أدوات الذكاء الاصطناعي", "تمام AI");
}

QString allProjects(const QString& language) {
    return appText(language, "All projects", "所有專案", "所有项目", "Todos los proyectos", "सभी प्रोजेक्ट",
                   "كل المشاريع", "تمام پروجیکٹس");
}

QString anyDay(const QString& language) {
    return appText(language, "Any day", "任何日期", "任何日期", "Cualquier día", "कोई भी दिन", "أي يوم",
                   "کوئی بھی دن");
}

QString from(const QString& language) {
    return appText(language, "From", "從", "从", "Desde", "से", "من", "سے");
}

QString to(const QString& language) {
    return appText(language, "To", "到", "到", "Hasta", "तक", "إلى", "تک");
}

QString building(const QString& language) {
    return appText(language, "Building the search index… %p%", "正在建立搜尋索引… %p%",
                   "正在建立搜索索引… %p%", "Creando el índice de búsqueda… %p%",
                   "खोज अनुक्रमणिका बनाई जा रही है… %p%", "جارٍ إنشاء فهرس البحث… %p%",
                   "تلاش کا اشاریہ بنایا جا رہا ہے… %p%");
}

QString nothingFound(const QString& language) {
    return appText(language, "Nothing found.", "找不到任何結果。", "未找到任何结果。", "No se encontró nada.",
                   "कुछ नहीं मिला।", "لم يُعثر على شيء.", "کچھ نہیں ملا۔");
}

QString unreadableFooter(const QString& language) {
    return appText(language, "Not read, searched as last indexed: %1", "未讀取，依上次的索引搜尋：%1",
                   "未读取，按上次的索引搜索：%1", "Sin leer; se busca según el último índice: %1",
                   "पढ़ा नहीं गया, पिछली अनुक्रमणिका के अनुसार खोजा गया: %1",
                   "لم يُقرأ، ويُبحث فيه كما فُهرس آخر مرة: %1",
                   "پڑھا نہیں گیا، پچھلی اشاریہ بندی کے مطابق تلاش کیا گیا: %1");
}

QString rebuiltNotice(const QString& language) {
    return appText(language, "The search index was damaged or out of reach and is being built again.",
                   "搜尋索引已損毀或無法存取，正在重新建立。", "搜索索引已损坏或无法访问，正在重新建立。",
                   "El índice de búsqueda estaba dañado o fuera de alcance y se está creando de nuevo.",
                   "खोज अनुक्रमणिका क्षतिग्रस्त थी या पहुँच से बाहर थी, और फिर से बनाई जा रही है।",
                   "كان فهرس البحث تالفًا أو تعذّر الوصول إليه، ويُعاد إنشاؤه الآن.",
                   "تلاش کا اشاریہ خراب تھا یا دسترس سے باہر تھا، اور دوبارہ بنایا جا رہا ہے۔");
}

QString writeFailedNotice(const QString& language) {
    return appText(language,
                   "The search index could not be updated (%1). Search goes on with what is already indexed.",
                   "無法更新搜尋索引（%1）。搜尋會以已建立索引的內容繼續。",
                   "无法更新搜索索引（%1）。搜索将以已建立索引的内容继续。",
                   "No se pudo actualizar el índice de búsqueda (%1). La búsqueda sigue con lo ya indexado.",
                   "खोज अनुक्रमणिका अपडेट नहीं की जा सकी (%1)। खोज पहले से अनुक्रमित सामग्री के साथ जारी है।",
                   "تعذّر تحديث فهرس البحث (%1). يستمر البحث فيما فُهرس من قبل.",
                   "تلاش کا اشاریہ اپ ڈیٹ نہیں ہو سکا (%1)۔ تلاش پہلے سے اشاریہ شدہ مواد کے ساتھ جاری ہے۔");
}

QString cannotBeRead(const QString& language) {
    return appText(language, "%1 cannot be read: %2", "無法讀取 %1：%2", "无法读取 %1：%2",
                   "No se puede leer %1: %2", "%1 पढ़ा नहीं जा सकता: %2", "تتعذّر قراءة %1: %2",
                   "%1 پڑھا نہیں جا سکتا: %2");
}

}  // namespace vexa::app::chat_search_texts
