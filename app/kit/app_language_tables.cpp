#include "app/kit/app_language_tables.h"

#include <iterator>

namespace vexa::app::language_tables {

namespace {

// Texts of the navigation bar, the settings page and its create-project dialog, the About
// page and the Hot Keys button. Keys are the exact English texts the screens pass: same
// case, typographic ellipsis and dashes, trailing spaces. Product and maker names stay in
// Latin letters; a sentence keeps its closing mark in the script's own form (। in Hindi,
// ۔ and ؟ in Urdu, ؟ in Arabic).
// clang-format off
constexpr Row kRows[] = {
    // 1
    {u"Chat Center",
     u"चैट केंद्र",
     u"مركز الدردشة",
     u"چیٹ سینٹر"},
    // 2
    {u"Comm Center",
     u"संचार केंद्र",
     u"مركز التواصل",
     u"رابطہ سینٹر"},
    // 3
    {u"Settings",
     u"सेटिंग्स",
     u"الإعدادات",
     u"ترتیبات"},
    // 4
    {u"Files",
     u"फ़ाइलें",
     u"الملفات",
     u"فائلیں"},
    // 5
    {u"Explore AI",
     u"AI एक्सप्लोर करें",
     u"استكشف الذكاء الاصطناعي",
     u"AI دریافت کریں"},
    // 6
    {u"Help",
     u"सहायता",
     u"المساعدة",
     u"مدد"},
    // 7
    {u"ToolBox",
     u"टूलबॉक्स",
     u"صندوق الأدوات",
     u"ٹول باکس"},
    // 8
    {u"Hot Keys",
     u"हॉट कीज़",
     u"مفاتيح الاختصار",
     u"ہاٹ کیز"},
    // 9
    {u"Manage the current project and choose how VexaAI looks.",
     u"वर्तमान प्रोजेक्ट का प्रबंधन करें और चुनें कि VexaAI कैसा दिखे।",
     u"أدر المشروع الحالي واختر مظهر VexaAI.",
     u"موجودہ پروجیکٹ کا نظم کریں اور منتخب کریں کہ VexaAI کیسا دکھائی دے۔"},
    // 10
    {u"Current Project",
     u"वर्तमान प्रोजेक्ट",
     u"المشروع الحالي",
     u"موجودہ پروجیکٹ"},
    // 11
    {u"Project Directory",
     u"प्रोजेक्ट निर्देशिका",
     u"مجلد المشروع",
     u"پروجیکٹ ڈائریکٹری"},
    // 12
    {u"Not selected",
     u"चयनित नहीं",
     u"غير محدد",
     u"منتخب نہیں کیا گیا"},
    // 13
    {u"Create New Project…",
     u"नया प्रोजेक्ट बनाएँ…",
     u"إنشاء مشروع جديد…",
     u"نیا پروجیکٹ بنائیں…"},
    // 14
    {u"Open Existing Project…",
     u"मौजूदा प्रोजेक्ट खोलें…",
     u"فتح مشروع موجود…",
     u"پہلے سے موجود پروجیکٹ کھولیں…"},
    // 15
    {u"Browse…",
     u"ब्राउज़ करें…",
     u"استعراض…",
     u"براؤز کریں…"},
    // 16
    {u"File/Folder Info",
     u"फ़ाइल/फ़ोल्डर जानकारी",
     u"معلومات الملف/المجلد",
     u"فائل/فولڈر کی معلومات"},
    // 17
    {u"More…",
     u"अधिक…",
     u"المزيد…",
     u"مزید…"},
    // 18
    {u"Project Prompt Files",
     u"प्रोजेक्ट प्रॉम्प्ट फ़ाइलें",
     u"ملفات مطالبات المشروع",
     u"پروجیکٹ کی پرامپٹ فائلیں"},
    // 19
    {u"Appearance",
     u"रूप-रंग",
     u"المظهر",
     u"ظاہری شکل"},
    // 20
    {u"White",
     u"सफ़ेद",
     u"أبيض",
     u"سفید"},
    // 21
    {u"Black",
     u"काला",
     u"أسود",
     u"سیاہ"},
    // 22
    {u"Deep Green",
     u"गहरा हरा",
     u"أخضر داكن",
     u"گہرا سبز"},
    // 23
    {u"Deep Blue",
     u"गहरा नीला",
     u"أزرق داكن",
     u"گہرا نیلا"},
    // 24
    {u"Language",
     u"भाषा",
     u"اللغة",
     u"زبان"},
    // 25
    {u"Font Size",
     u"फ़ॉन्ट आकार",
     u"حجم الخط",
     u"فونٹ سائز"},
    // 26
    {u"Small",
     u"छोटा",
     u"صغير",
     u"چھوٹا"},
    // 27
    {u"Comfortable",
     u"आरामदायक",
     u"مريح",
     u"آرام دہ"},
    // 28
    {u"Medium (Default)",
     u"मध्यम (डिफ़ॉल्ट)",
     u"متوسط (افتراضي)",
     u"درمیانہ (پیش فرض)"},
    // 29
    {u"Large",
     u"बड़ा",
     u"كبير",
     u"بڑا"},
    // 30
    {u"Extra Large",
     u"बहुत बड़ा",
     u"كبير جدًا",
     u"بہت بڑا"},
    // 31
    {u"VexaAI uses the standard font supplied by Windows. Only its size needs to be selected.",
     u"VexaAI उस मानक फ़ॉन्ट का उपयोग करता है जो Windows द्वारा उपलब्ध कराया जाता है। केवल इसका आकार चुनना आवश्यक है।",
     u"يستخدم VexaAI الخط القياسي الذي يوفره Windows. لا يلزم سوى اختيار حجمه.",
     u"VexaAI وہ معیاری فونٹ استعمال کرتا ہے جو Windows فراہم کرتا ہے۔ صرف اس کا سائز منتخب کرنا ہوتا ہے۔"},
    // 32
    {u"Cancel",
     u"रद्द करें",
     u"إلغاء",
     u"منسوخ"},
    // 33
    {u"Create Project",
     u"प्रोजेक्ट बनाएँ",
     u"إنشاء المشروع",
     u"پروجیکٹ بنائیں"},
    // 34
    {u"Create New Project",
     u"नया प्रोजेक्ट बनाएँ",
     u"إنشاء مشروع جديد",
     u"نیا پروجیکٹ بنائیں"},
    // 35
    {u"Drive",
     u"ड्राइव",
     u"محرك الأقراص",
     u"ڈرائیو"},
    // 36
    {u"New Project Name",
     u"नए प्रोजेक्ट का नाम",
     u"اسم المشروع الجديد",
     u"نئے پروجیکٹ کا نام"},
    // 37
    {u"Project will be created at:",
     u"प्रोजेक्ट यहाँ बनाया जाएगा:",
     u"سيتم إنشاء المشروع في:",
     u"پروجیکٹ یہاں بنایا جائے گا:"},
    // 38
    {u"Prompt File",
     u"प्रॉम्प्ट फ़ाइल",
     u"ملف المطالبات",
     u"پرامپٹ فائل"},
    // 39
    {u"Select Prompt File",
     u"प्रॉम्प्ट फ़ाइल चुनें",
     u"اختيار ملف المطالبات",
     u"پرامپٹ فائل منتخب کریں"},
    // 40
    {u"Choose an Excel prompt file",
     u"एक Excel प्रॉम्प्ट फ़ाइल चुनें",
     u"اختر ملف مطالبات بتنسيق Excel",
     u"Excel کی ایک پرامپٹ فائل منتخب کریں"},
    // 41
    {u"Prompt files belong to this project. Prompt File 1 is supplied by VexaAI; the others can be your own Excel workbooks.",
     u"प्रॉम्प्ट फ़ाइलें इस प्रोजेक्ट का हिस्सा हैं। प्रॉम्प्ट फ़ाइल 1 VexaAI द्वारा उपलब्ध कराई जाती है; बाकी आपकी अपनी Excel वर्कबुक हो सकती हैं।",
     u"تنتمي ملفات المطالبات إلى هذا المشروع. يوفر VexaAI ملف المطالبات 1، ويمكن أن تكون الملفات الأخرى مصنفات Excel خاصة بك.",
     u"پرامپٹ فائلیں اس پروجیکٹ کا حصہ ہیں۔ پرامپٹ فائل 1 VexaAI فراہم کرتا ہے؛ باقی فائلیں آپ کی اپنی Excel ورک بکس ہو سکتی ہیں۔"},
    // 42
    {u"A new project can be created or opened at any point. VexaAI automatically initializes its working files.",
     u"नया प्रोजेक्ट किसी भी समय बनाया या खोला जा सकता है। VexaAI अपनी कार्य-फ़ाइलें अपने-आप तैयार कर देता है।",
     u"يمكن إنشاء مشروع جديد أو فتحه في أي وقت. يهيئ VexaAI ملفات العمل الخاصة به تلقائيًا.",
     u"نیا پروجیکٹ کسی بھی وقت بنایا یا کھولا جا سکتا ہے۔ VexaAI اپنی کام کی فائلیں خود بخود تیار کر دیتا ہے۔"},
    // 43
    {u"Work more effectively with one AI.",
     u"एक AI के साथ अधिक प्रभावी ढंग से काम करें।",
     u"اعمل بفعالية أكبر مع ذكاء اصطناعي واحد.",
     u"ایک AI کے ساتھ زیادہ مؤثر طریقے سے کام کریں۔"},
    // 44
    {u"Consult multiple AIs when useful.",
     u"उपयोगी होने पर कई AI से परामर्श करें।",
     u"استشر عدة أنظمة ذكاء اصطناعي عندما يكون ذلك مفيدًا.",
     u"جب مفید ہو تو متعدد AI سے مشورہ کریں۔"},
    // 45
    {u"Keep your work connected across sessions, days, and projects.",
     u"सत्रों, दिनों और प्रोजेक्ट्स के बीच अपने काम को जोड़े रखें।",
     u"حافظ على ترابط عملك عبر الجلسات والأيام والمشاريع.",
     u"سیشنز، دنوں اور پروجیکٹس کے درمیان اپنے کام کو مربوط رکھیں۔"},
    // 46
    {u"About VexaAI",
     u"VexaAI के बारे में",
     u"حول VexaAI",
     u"VexaAI کے بارے میں"},
    // 47
    {u"Why use VexaAI?",
     u"VexaAI का उपयोग क्यों करें?",
     u"لماذا تستخدم VexaAI؟",
     u"VexaAI کیوں استعمال کریں؟"},
    // 48
    {u"VexaAI helps you collaborate effectively with one or multiple AIs from one convenient place.",
     u"VexaAI एक ही सुविधाजनक स्थान से एक या कई AI के साथ प्रभावी ढंग से सहयोग करने में आपकी मदद करता है।",
     u"يساعدك VexaAI على التعاون بفعالية مع ذكاء اصطناعي واحد أو أكثر من مكان واحد ملائم.",
     u"VexaAI ایک ہی آسان جگہ سے ایک یا متعدد AI کے ساتھ مؤثر طریقے سے مل کر کام کرنے میں آپ کی مدد کرتا ہے۔"},
    // 49
    {u"When working with one AI, VexaAI helps improve the productivity, continuity, and effectiveness of your work across different sessions, days, and phases of a project. It helps you stay organized and continue your work without losing important questions, files, notes, or project context.",
     u"एक AI के साथ काम करते समय, VexaAI अलग-अलग सत्रों, दिनों और प्रोजेक्ट के विभिन्न चरणों में आपके काम की उत्पादकता, निरंतरता और प्रभावशीलता बढ़ाने में मदद करता है। यह आपको व्यवस्थित रहने और महत्वपूर्ण प्रश्न, फ़ाइलें, नोट्स या प्रोजेक्ट का संदर्भ खोए बिना अपना काम जारी रखने में मदद करता है।",
     u"عند العمل مع ذكاء اصطناعي واحد، يساعد VexaAI على تحسين إنتاجية عملك واستمراريته وفعاليته عبر الجلسات والأيام ومراحل المشروع المختلفة. كما يساعدك على البقاء منظمًا ومواصلة عملك دون أن تفقد الأسئلة المهمة أو الملفات أو الملاحظات أو سياق المشروع.",
     u"ایک AI کے ساتھ کام کرتے ہوئے VexaAI مختلف سیشنز، دنوں اور پروجیکٹ کے مراحل میں آپ کے کام کی پیداواری صلاحیت، تسلسل اور تاثیر بہتر بنانے میں مدد کرتا ہے۔ یہ آپ کو منظم رہنے اور اہم سوالات، فائلیں، نوٹس یا پروجیکٹ کا سیاق و سباق کھوئے بغیر اپنا کام جاری رکھنے میں مدد دیتا ہے۔"},
    // 50
    {u"When additional perspectives are useful, VexaAI also makes it convenient to consult multiple AIs while keeping one AI as your Primary AI.",
     u"जब अतिरिक्त दृष्टिकोण उपयोगी हों, तो VexaAI एक AI को अपना प्राथमिक AI बनाए रखते हुए कई AI से परामर्श करना भी आसान बनाता है।",
     u"عندما تكون وجهات النظر الإضافية مفيدة، يسهّل VexaAI أيضًا استشارة عدة أنظمة ذكاء اصطناعي مع اعتماد أحدها بوصفه الذكاء الاصطناعي الأساسي لديك.",
     u"جب اضافی نقطہ نظر مفید ہوں تو VexaAI ایک AI کو اپنا بنیادی AI رکھتے ہوئے متعدد AI سے مشورہ کرنا بھی آسان بنا دیتا ہے۔"},
    // 51
    {u"Improve the productivity and effectiveness of working with one AI.",
     u"एक AI के साथ काम करने की उत्पादकता और प्रभावशीलता बढ़ाएँ।",
     u"حسّن إنتاجية وفعالية العمل مع ذكاء اصطناعي واحد.",
     u"ایک AI کے ساتھ کام کرنے کی پیداواری صلاحیت اور تاثیر بہتر بنائیں۔"},
    // 52
    {u"Maintain continuity across sessions, days, and project phases.",
     u"सत्रों, दिनों और प्रोजेक्ट के चरणों में निरंतरता बनाए रखें।",
     u"حافظ على الاستمرارية عبر الجلسات والأيام ومراحل المشروع.",
     u"سیشنز، دنوں اور پروجیکٹ کے مراحل میں تسلسل برقرار رکھیں۔"},
    // 53
    {u"Work conveniently with multiple AIs when different perspectives are helpful.",
     u"जब अलग-अलग दृष्टिकोण मददगार हों, तो कई AI के साथ आसानी से काम करें।",
     u"اعمل بسهولة مع عدة أنظمة ذكاء اصطناعي عندما تكون وجهات النظر المختلفة مفيدة.",
     u"جب مختلف نقطہ نظر مددگار ہوں تو متعدد AI کے ساتھ آسانی سے کام کریں۔"},
    // 54
    {u"Access your existing free or paid AI subscriptions directly—VexaAI does not require API keys.",
     u"अपनी मौजूदा निःशुल्क या सशुल्क AI सदस्यताओं का सीधे उपयोग करें—VexaAI को API कुंजियों की आवश्यकता नहीं होती।",
     u"استخدم مباشرةً اشتراكاتك الحالية، المجانية أو المدفوعة، في خدمات الذكاء الاصطناعي—لا يتطلب VexaAI مفاتيح API.",
     u"اپنی موجودہ مفت یا ادا شدہ AI سبسکرپشنز تک براہ راست رسائی حاصل کریں—VexaAI کو API کیز کی ضرورت نہیں ہوتی۔"},
    // 55
    {u"Experience each AI in its native interface, with the features provided by that AI service and your subscription.",
     u"हर AI को उसके अपने इंटरफ़ेस में अनुभव करें, उन सुविधाओं के साथ जो उस AI सेवा और आपकी सदस्यता में उपलब्ध हैं।",
     u"جرّب كل ذكاء اصطناعي في واجهته الأصلية، بالميزات التي توفرها خدمة الذكاء الاصطناعي تلك ويتيحها اشتراكك.",
     u"ہر AI کا تجربہ اس کے اپنے انٹرفیس میں کریں، ان خصوصیات کے ساتھ جو اس AI سروس اور آپ کی سبسکرپشن میں دستیاب ہیں۔"},
    // 56
    {u"Keep questions, notes, files, and project history organized under your control.",
     u"प्रश्नों, नोट्स, फ़ाइलों और प्रोजेक्ट इतिहास को अपने नियंत्रण में व्यवस्थित रखें।",
     u"احتفظ بالأسئلة والملاحظات والملفات وسجل المشروع منظمةً تحت سيطرتك.",
     u"سوالات، نوٹس، فائلیں اور پروجیکٹ کی تاریخ اپنے اختیار میں منظم رکھیں۔"},
    // 57
    {u"Preserve important work in a user-controlled Excel Bridge file on your PC, supporting privacy and portability.",
     u"महत्वपूर्ण काम को अपने कंप्यूटर पर उपयोगकर्ता-नियंत्रित Excel Bridge फ़ाइल में सुरक्षित रखें, जिससे गोपनीयता और पोर्टेबिलिटी बनी रहती है।",
     u"احفظ عملك المهم في ملف Excel Bridge يتحكم فيه المستخدم على حاسوبك، بما يدعم الخصوصية وسهولة النقل.",
     u"اہم کام کو اپنے کمپیوٹر پر صارف کے زیر اختیار Excel Bridge فائل میں محفوظ رکھیں، جو رازداری اور پورٹیبلٹی میں معاون ہے۔"},
    // 58
    {u"Quickly access frequently used files and folders.",
     u"अक्सर उपयोग की जाने वाली फ़ाइलों और फ़ोल्डरों तक तुरंत पहुँचें।",
     u"انتقل بسرعة إلى الملفات والمجلدات التي تستخدمها كثيرًا.",
     u"اکثر استعمال ہونے والی فائلوں اور فولڈرز تک فوری رسائی حاصل کریں۔"},
    // 59
    {u"Use one Primary AI while consulting other AIs when helpful.",
     u"एक प्राथमिक AI का उपयोग करें, और मददगार होने पर अन्य AI से भी परामर्श लें।",
     u"استخدم ذكاءً اصطناعيًا أساسيًا واحدًا، واستشر أنظمة ذكاء اصطناعي أخرى عندما يكون ذلك مفيدًا.",
     u"ایک بنیادی AI استعمال کریں، اور مددگار ہو تو دوسرے AI سے بھی مشورہ کریں۔"},
    // 60
    {u"Explore additional AI providers as your needs grow.",
     u"अपनी ज़रूरतें बढ़ने पर अतिरिक्त AI प्रदाताओं को एक्सप्लोर करें।",
     u"استكشف مزودي خدمات ذكاء اصطناعي إضافيين مع نمو احتياجاتك.",
     u"اپنی ضروریات بڑھنے کے ساتھ اضافی AI فراہم کنندگان دریافت کریں۔"},
    // 61
    {u"Learn more about VexaAI and other Corvanta projects at ",
     u"VexaAI और Corvanta के अन्य प्रोजेक्ट्स के बारे में और जानें: ",
     u"تعرّف على المزيد عن VexaAI ومشاريع Corvanta الأخرى على: ",
     u"VexaAI اور Corvanta کے دیگر پروجیکٹس کے بارے میں مزید جانیں: "},
    // 62
    {u"Continue to Chat Center",
     u"चैट केंद्र पर जाएँ",
     u"المتابعة إلى مركز الدردشة",
     u"چیٹ سینٹر پر جائیں"},
    // 63
    {u"Learn More",
     u"और जानें",
     u"معرفة المزيد",
     u"مزید جانیں"},
    // 64
    {u"Your Work Center for AI Collaboration",
     u"AI सहयोग के लिए आपका कार्य केंद्र",
     u"مركز عملك للتعاون مع الذكاء الاصطناعي",
     u"AI کے ساتھ تعاون کے لیے آپ کا ورک سینٹر"},
    // 65
    {u"Work effectively with leading AIs and specialized AI tools.",
     u"अग्रणी AI और विशेष AI टूल्स के साथ प्रभावी ढंग से काम करें।",
     u"اعمل بفعالية مع أنظمة الذكاء الاصطناعي الرائدة وأدوات الذكاء الاصطناعي المتخصصة.",
     u"سرکردہ AI اور خصوصی AI ٹولز کے ساتھ مؤثر طریقے سے کام کریں۔"},
    // 66
    {u"VexaAI is a unified work center for collaborating with leading AIs and specialized AI tools from one convenient workspace.",
     u"VexaAI एक एकीकृत कार्य केंद्र है, जहाँ आप एक ही सुविधाजनक वर्कस्पेस से अग्रणी AI और विशेष AI टूल्स के साथ सहयोग कर सकते हैं।",
     u"VexaAI مركز عمل موحد للتعاون مع أنظمة الذكاء الاصطناعي الرائدة وأدوات الذكاء الاصطناعي المتخصصة من مساحة عمل واحدة ملائمة.",
     u"VexaAI ایک متحدہ ورک سینٹر ہے جہاں آپ ایک ہی آسان ورک اسپیس سے سرکردہ AI اور خصوصی AI ٹولز کے ساتھ مل کر کام کر سکتے ہیں۔"},
    // 67
    {u"Work productively with ChatGPT, Gemini, Claude, and your favorite AI while keeping your conversations, files, notes, projects, and important context organized under your control. Save complete Chat and Response sessions as readable Word documents, supported by searchable Excel indexes.",
     u"ChatGPT, Gemini, Claude और अपने पसंदीदा AI के साथ उत्पादक ढंग से काम करें, और अपनी बातचीत, फ़ाइलें, नोट्स, प्रोजेक्ट्स और महत्वपूर्ण संदर्भ अपने नियंत्रण में व्यवस्थित रखें। पूरे चैट और प्रतिक्रिया सत्रों को पढ़ने योग्य Word दस्तावेज़ों के रूप में सहेजें, जिनके साथ खोजने योग्य Excel इंडेक्स भी होते हैं।",
     u"اعمل بإنتاجية مع ChatGPT و Gemini و Claude والذكاء الاصطناعي المفضل لديك، مع إبقاء محادثاتك وملفاتك وملاحظاتك ومشاريعك وسياقك المهم منظمةً تحت سيطرتك. احفظ جلسات الدردشة والردود كاملةً كمستندات Word قابلة للقراءة، مدعومة بفهارس Excel قابلة للبحث.",
     u"ChatGPT، Gemini، Claude اور اپنے پسندیدہ AI کے ساتھ پیداواری انداز میں کام کریں، اور اپنی گفتگو، فائلیں، نوٹس، پروجیکٹس اور اہم سیاق و سباق اپنے اختیار میں منظم رکھیں۔ مکمل چیٹ اور جواب کے سیشنز کو قابل مطالعہ Word دستاویزات کے طور پر محفوظ کریں، جن کے ساتھ قابل تلاش Excel انڈیکس بھی موجود ہوں۔"},
    // 68
    {u"When additional perspectives are useful, VexaAI helps you consult multiple AIs while maintaining one Primary AI for your principal work. It also provides convenient access to specialized AI tools and other applications as your needs expand.",
     u"जब अतिरिक्त दृष्टिकोण उपयोगी हों, तो VexaAI आपके मुख्य काम के लिए एक प्राथमिक AI बनाए रखते हुए कई AI से परामर्श करने में आपकी मदद करता है। आपकी ज़रूरतें बढ़ने पर यह विशेष AI टूल्स और अन्य एप्लिकेशन तक सुविधाजनक पहुँच भी देता है।",
     u"عندما تكون وجهات النظر الإضافية مفيدة، يساعدك VexaAI على استشارة عدة أنظمة ذكاء اصطناعي مع الحفاظ على ذكاء اصطناعي أساسي واحد لعملك الرئيسي. كما يوفر وصولًا ملائمًا إلى أدوات الذكاء الاصطناعي المتخصصة والتطبيقات الأخرى مع توسع احتياجاتك.",
     u"جب اضافی نقطہ نظر مفید ہوں تو VexaAI آپ کے اصل کام کے لیے ایک بنیادی AI برقرار رکھتے ہوئے متعدد AI سے مشورہ کرنے میں آپ کی مدد کرتا ہے۔ ضروریات بڑھنے کے ساتھ یہ خصوصی AI ٹولز اور دیگر ایپلیکیشنز تک آسان رسائی بھی فراہم کرتا ہے۔"},
    // 69
    {u"Work effectively with one Primary AI.",
     u"एक प्राथमिक AI के साथ प्रभावी ढंग से काम करें।",
     u"اعمل بفعالية مع ذكاء اصطناعي أساسي واحد.",
     u"ایک بنیادی AI کے ساتھ مؤثر طریقے سے کام کریں۔"},
    // 70
    {u"Consult additional AIs when different perspectives are valuable.",
     u"जब अलग-अलग दृष्टिकोण मूल्यवान हों, तो अतिरिक्त AI से परामर्श करें।",
     u"استشر أنظمة ذكاء اصطناعي إضافية عندما تكون وجهات النظر المختلفة قيّمة.",
     u"جب مختلف نقطہ نظر قیمتی ہوں تو اضافی AI سے مشورہ کریں۔"},
    // 71
    {u"Access leading AIs and specialized AI tools from one organized workspace.",
     u"एक ही व्यवस्थित वर्कस्पेस से अग्रणी AI और विशेष AI टूल्स तक पहुँचें।",
     u"استخدم أنظمة الذكاء الاصطناعي الرائدة وأدوات الذكاء الاصطناعي المتخصصة من مساحة عمل واحدة منظمة.",
     u"ایک منظم ورک اسپیس سے سرکردہ AI اور خصوصی AI ٹولز تک رسائی حاصل کریں۔"},
    // 72
    {u"Save complete Chat and Response sessions as readable Word documents.",
     u"पूरे चैट और प्रतिक्रिया सत्रों को पढ़ने योग्य Word दस्तावेज़ों के रूप में सहेजें।",
     u"احفظ جلسات الدردشة والردود كاملةً كمستندات Word قابلة للقراءة.",
     u"مکمل چیٹ اور جواب کے سیشنز کو قابل مطالعہ Word دستاویزات کے طور پر محفوظ کریں۔"},
    // 73
    {u"Locate saved AI conversations through separate Excel indexes.",
     u"अलग-अलग Excel इंडेक्स के ज़रिए सहेजी गई AI बातचीत ढूँढें।",
     u"اعثر على محادثات الذكاء الاصطناعي المحفوظة عبر فهارس Excel منفصلة.",
     u"الگ الگ Excel انڈیکس کے ذریعے محفوظ کی گئی AI گفتگو تلاش کریں۔"},
    // 74
    {u"Keep notes, files, conversations, and project history organized locally.",
     u"नोट्स, फ़ाइलें, बातचीत और प्रोजेक्ट इतिहास को स्थानीय रूप से व्यवस्थित रखें।",
     u"احتفظ بالملاحظات والملفات والمحادثات وسجل المشروع منظمةً محليًا.",
     u"نوٹس، فائلیں، گفتگو اور پروجیکٹ کی تاریخ مقامی طور پر منظم رکھیں۔"},
    // 75
    {u"Preserve important work in user-controlled files on your PC.",
     u"महत्वपूर्ण काम को अपने कंप्यूटर पर उपयोगकर्ता-नियंत्रित फ़ाइलों में सुरक्षित रखें।",
     u"احفظ عملك المهم في ملفات يتحكم فيها المستخدم على حاسوبك.",
     u"اہم کام کو اپنے کمپیوٹر پر صارف کے زیر اختیار فائلوں میں محفوظ رکھیں۔"},
    // 76
    {u"Quickly access frequently used files, folders, webpages, and applications.",
     u"अक्सर उपयोग की जाने वाली फ़ाइलों, फ़ोल्डरों, वेबपेजों और एप्लिकेशन तक तुरंत पहुँचें।",
     u"انتقل بسرعة إلى الملفات والمجلدات وصفحات الويب والتطبيقات التي تستخدمها كثيرًا.",
     u"اکثر استعمال ہونے والی فائلوں، فولڈرز، ویب پیجز اور ایپلیکیشنز تک فوری رسائی حاصل کریں۔"},
    // 77
    {u"Expand to additional AI providers and specialized tools as your needs grow.",
     u"अपनी ज़रूरतें बढ़ने पर अतिरिक्त AI प्रदाताओं और विशेष टूल्स तक विस्तार करें।",
     u"توسّع نحو مزودي خدمات ذكاء اصطناعي إضافيين وأدوات متخصصة مع نمو احتياجاتك.",
     u"اپنی ضروریات بڑھنے کے ساتھ اضافی AI فراہم کنندگان اور خصوصی ٹولز تک توسیع کریں۔"},
    // 78
    {u"Hot Keys — click once, then choose an action",
     u"हॉट कीज़ — एक बार क्लिक करें, फिर कोई क्रिया चुनें",
     u"مفاتيح الاختصار — انقر مرة واحدة، ثم اختر إجراءً",
     u"ہاٹ کیز — ایک بار کلک کریں، پھر کوئی عمل منتخب کریں"},
};
// clang-format on

static_assert(std::size(kRows) == 78);

}  // namespace

std::span<const Row> rows() { return kRows; }

}  // namespace vexa::app::language_tables
