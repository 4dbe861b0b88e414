#include "app/pages/help_page.h"
#include "app/shell/dos_batch_service.h"
#include "app/shell/dos_mode.h"
#include "app/shell/hot_keys_menu.h"
#include "app/shell/hot_keys_reference_dialog.h"

#include <gtest/gtest.h>

using namespace vexa::app;

namespace {

const QStringList kLanguages{"English", "繁體中文", "简体中文", "Español", "हिन्दी", "العربية", "اردو"};

// Each text in the seven languages, in the order of kLanguages.
using Seven = std::array<const char*, 7>;

QString in(const Seven& texts, int language) { return QString::fromUtf8(texts[std::size_t(language)]); }

TEST(HotKeysTables, MenuItemsInEveryLanguage) {
    const Seven activeApp{"Active app", "使用中的應用程式", "活动应用", "Aplicación activa",
                          "सक्रिय ऐप",   "التطبيق النشط",    "فعال ایپ"};
    const Seven editor{"VexaAI Editor", "VexaAI 編輯器", "VexaAI 编辑器", "Editor de VexaAI",
                       "VexaAI संपादक",  "محرر VexaAI",   "VexaAI ایڈیٹر"};
    struct Item {
        const char* action;
        Seven label;
        // A fixed shortcut, or keys followed by a note.
        std::optional<Seven> shortcut;
        const char* keys;
        const Seven* note;
    };
    const std::vector<Item> items{
        {"newLine",
         {"New Line", "新行", "新行", "Nueva línea", "नई पंक्ति", "سطر جديد", "نئی سطر"},
         std::nullopt,
         "Shift+Enter",
         &activeApp},
        {"screenCapture",
         {"Screen Capture", "螢幕擷取", "屏幕截图", "Captura de pantalla", "स्क्रीन कैप्चर", "التقاط الشاشة",
          "اسکرین کیپچر"},
         std::nullopt,
         "Alt+Super+S",
         nullptr},
        {"commandPrompt",
         {"Terminal", "終端機", "终端", "Terminal", "टर्मिनल", "الطرفية", "ٹرمینل"},
         Seven{"Terminal window", "終端機視窗", "终端窗口", "Ventana de terminal", "टर्मिनल विंडो",
               "نافذة الطرفية", "ٹرمینل ونڈو"},
         nullptr,
         nullptr},
        {"commandWindow",
         {"Project Terminal", "專案終端機", "项目终端", "Terminal del proyecto", "प्रोजेक्ट टर्मिनल",
          "طرفية المشروع", "پروجیکٹ ٹرمینل"},
         Seven{"Terminal + File Manager", "終端機 + 檔案管理員", "终端 + 文件管理器",
               "Terminal + Administrador de archivos", "टर्मिनल + फ़ाइल प्रबंधक", "الطرفية + مدير الملفات",
               "ٹرمینل + فائل مینیجر"},
         nullptr,
         nullptr},
        {"find", {"Find", "尋找", "查找", "Buscar", "खोजें", "بحث", "تلاش"}, std::nullopt, "Ctrl+F", &editor},
        {"selectAll",
         {"Select All", "全選", "全选", "Seleccionar todo", "सभी चुनें", "تحديد الكل", "سب منتخب کریں"},
         std::nullopt,
         "Ctrl+A",
         &editor},
        {"copy", {"Copy", "複製", "复制", "Copiar", "कॉपी", "نسخ", "کاپی"}, std::nullopt, "Ctrl+C", &editor},
        {"paste", {"Paste", "貼上", "粘贴", "Pegar", "पेस्ट", "لصق", "پیسٹ"}, std::nullopt, "Ctrl+V", &editor},
        {"taskManager",
         {"System Monitor", "系統監視器", "系统监视器", "Monitor del sistema", "सिस्टम मॉनिटर", "مراقب النظام",
          "سسٹم مانیٹر"},
         std::nullopt,
         "Ctrl+Shift+Esc",
         nullptr},
        {"more",
         {"More...", "更多...", "更多...", "Más...", "अधिक...", "المزيد...", "مزید..."},
         Seven{"ToolBox Hot Key Tools", "工具箱快速鍵工具", "工具箱快捷键工具",
               "Herramientas de teclas rápidas", "टूलबॉक्स हॉट की टूल्स",
               "أدوات مفاتيح الاختصار في صندوق الأدوات", "ٹول باکس ہاٹ کی ٹولز"},
         nullptr,
         nullptr},
    };
    for (int language = 0; language < kLanguages.size(); ++language) {
        QList<NativeMenuItem> expected;
        for (const Item& item : items) {
            QString shortcut = item.shortcut ? in(*item.shortcut, language) : QString::fromUtf8(item.keys);
            if (item.note)
                shortcut += "  (" + in(*item.note, language) + ")";
            expected.append({QString::fromLatin1(item.action), in(item.label, language), shortcut});
        }
        EXPECT_EQ(HotKeysMenu::nativeHotKeysMenuItems(kLanguages[language]), expected)
            << kLanguages[language].toStdString();
    }
    // Any other language name reads as English.
    EXPECT_EQ(HotKeysMenu::nativeHotKeysMenuItems("Klingon"), HotKeysMenu::nativeHotKeysMenuItems("English"));
    EXPECT_EQ(HotKeysMenu::nativeHotKeysMenuItems("हिन्दी").first().shortcut,
              QString::fromUtf8("Shift+Enter  (सक्रिय ऐप)"));
}

TEST(HotKeysTables, MenuActionsMapOnlyTheTenMenuNames) {
    for (const NativeMenuItem& item : HotKeysMenu::nativeHotKeysMenuItems("English")) {
        const std::optional<HotKeyAction> action = HotKeysMenu::menuHotKeyAction(item.action);
        ASSERT_TRUE(action) << item.action.toStdString();
        EXPECT_EQ(hotKeyActionName(*action), item.action);
    }
    for (const char* other : {"showDesktop", "fileExplorer", "", "Copy", "copy "})
        EXPECT_EQ(HotKeysMenu::menuHotKeyAction(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(HotKeysTables, ActionsKeepTheirOrderAndNames) {
    const QStringList names{"commandPrompt",
                            "commandWindow",
                            "newLine",
                            "screenCapture",
                            "screenRecording",
                            "currentAppRecording",
                            "activeScreenshot",
                            "fullScreenshot",
                            "showDesktop",
                            "fileExplorer",
                            "voiceTyping",
                            "clipboardHistory",
                            "find",
                            "selectAll",
                            "copy",
                            "paste",
                            "taskManager",
                            "more"};
    for (int index = 0; index < names.size(); ++index)
        EXPECT_EQ(hotKeyActionName(HotKeyAction(index)), names[index]) << index;
}

TEST(HotKeysTables, ReferenceRowsSectionsAndTheirActions) {
    // section | hot key | action | applies to | action it runs ("" for a reference row)
    const char* const table = R"(
|Alt+Super+S|Capture part of screen|Desktop|screenCapture
|Win+Shift+R|Screen recording|Desktop|screenRecording
|Alt+PrtSc|Active window screenshot|Desktop|activeScreenshot
|Win+PrtSc|Save full-screen screenshot|Desktop|fullScreenshot
FUNCTION KEYS|F1|Help|Varies by application|
FUNCTION KEYS|F2|Rename|File manager|
FUNCTION KEYS|F3|Search|Varies by application|
FUNCTION KEYS|F4|Application-specific command|Varies|
FUNCTION KEYS|F5|Refresh|Browser/File manager|
FUNCTION KEYS|F6|Move between screen elements|Varies|
FUNCTION KEYS|F7|Spelling/grammar|Office programs|
FUNCTION KEYS|F8|Startup/selection function|Varies|
FUNCTION KEYS|F9|Refresh fields/recalculate|Varies|
FUNCTION KEYS|F10|Menu bar|Active application|
FUNCTION KEYS|F11|Full screen|Browser|
FUNCTION KEYS|F12|Developer tools/Save As|Varies|
ALT KEYS|Alt+Tab|Switch applications|Desktop|
CTRL KEYS|Ctrl+A|Select all|VexaAI / active application|selectAll
CTRL KEYS|Ctrl+Alt+Del|Security options|Manual only|
CTRL KEYS|Ctrl+C|Copy|VexaAI / active application|copy
CTRL KEYS|Ctrl+F|Find|VexaAI / active application|find
CTRL KEYS|Ctrl+L|Address bar|Browser|
CTRL KEYS|Ctrl+P|Print|Active application|
CTRL KEYS|Ctrl+S|Save|Active application|
CTRL KEYS|Ctrl+Shift+Esc|System monitor|Desktop|taskManager
CTRL KEYS|Ctrl+Shift+T|Reopen closed tab|Browser|
CTRL KEYS|Ctrl+T|New tab|Browser|
CTRL KEYS|Ctrl+Tab|Next tab|Browser|
CTRL KEYS|Ctrl+V|Paste|VexaAI / active application|paste
CTRL KEYS|Ctrl+W|Close tab|Browser|
CTRL KEYS|Ctrl+X|Cut|Active application|
CTRL KEYS|Ctrl+Y|Redo|Active application|
CTRL KEYS|Ctrl+Z|Undo|Active application|
WINDOWS KEYS|Win+Alt+R|Start/stop recording current app|Desktop|currentAppRecording
WINDOWS KEYS|Win+D|Show/restore desktop|Desktop|showDesktop
WINDOWS KEYS|Win+E|File manager|Desktop|fileExplorer
WINDOWS KEYS|Win+H|Voice typing|Desktop|voiceTyping
WINDOWS KEYS|Win+V|Clipboard history|Desktop|clipboardHistory
ACTIVE APPLICATION|Shift+Enter|New line|Previously active application|newLine
)";
    QList<HotKeyReferenceSection> expected;
    for (const QString& line : QString::fromUtf8(table).split('\n', Qt::SkipEmptyParts)) {
        const QStringList cells = line.split('|');
        ASSERT_EQ(cells.size(), 5) << line.toStdString();
        if (expected.isEmpty() || expected.last().title != cells[0])
            expected.append({cells[0], {}});
        expected.last().rows.append({cells[1], cells[2], cells[3]});
        const std::optional<HotKeyAction> action = referenceHotKeyAction(cells[1]);
        EXPECT_EQ(action ? hotKeyActionName(*action) : QString(), cells[4]) << line.toStdString();
    }
    EXPECT_EQ(hotKeyReferenceSections(), expected);

    // The comparison is exact.
    for (const char* near : {"win+d", "Win+D ", "Ctrl+Shift+ESC", "Alt+Win+S", ""})
        EXPECT_EQ(referenceHotKeyAction(QString::fromLatin1(near)), std::nullopt) << near;
}

TEST(HotKeysTables, ReferenceFilter) {
    struct Case {
        const char* search;
        QStringList sections;
        QStringList hotKeys;
    };
    const std::vector<Case> cases{
        {"browser",
         {"FUNCTION KEYS", "CTRL KEYS"},
         {"F5", "F11", "Ctrl+L", "Ctrl+Shift+T", "Ctrl+T", "Ctrl+Tab", "Ctrl+W"}},
        {"ctrl+shift", {"CTRL KEYS"}, {"Ctrl+Shift+Esc", "Ctrl+Shift+T"}},
        {"  WIN+D\t", {"WINDOWS KEYS"}, {"Win+D"}},
        // The three texts are joined by single spaces, so a query may span columns.
        {"f5 refresh browser", {"FUNCTION KEYS"}, {"F5"}},
        {"refresh  browser", {}, {}},
        {"current app", {"WINDOWS KEYS"}, {"Win+Alt+R"}},
        {"previously", {"ACTIVE APPLICATION"}, {"Shift+Enter"}},
        {"screenshot", {""}, {"Alt+PrtSc", "Win+PrtSc"}},
        {"no such key", {}, {}},
    };
    for (const Case& c : cases) {
        QStringList sections;
        QStringList hotKeys;
        for (const HotKeyReferenceSection& section : filteredHotKeyReference(QString::fromUtf8(c.search))) {
            sections.append(section.title);
            for (const HotKeyReferenceRow& row : section.rows)
                hotKeys.append(row.hotKey);
        }
        EXPECT_EQ(sections, c.sections) << c.search;
        EXPECT_EQ(hotKeys, c.hotKeys) << c.search;
    }
    // Empty or blank: everything, in table order.
    EXPECT_EQ(filteredHotKeyReference(""), hotKeyReferenceSections());
    EXPECT_EQ(filteredHotKeyReference(" \n "), hotKeyReferenceSections());
}

TEST(HotKeysTables, ButtonTextsFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* normal;
        const char* vertical;
        const char* tooltip;
    };
    const std::vector<Case> cases{
        {"English", "Hot Keys", "Hot\nKey", "Hot Keys — click once, then choose an action"},
        {"繁體中文", "快速鍵", "快速鍵", "快速鍵—按一下，然後選擇動作"},
        {"简体中文", "快捷键", "快捷键", "快捷键—单击一次，然后选择操作"},
        {"Español", "Teclas rápidas", "Tecla\nrápida", "Teclas rápidas: haga clic y elija una acción"},
        {"हिन्दी", "हॉट कीज़", nullptr, "हॉट कीज़ — एक बार क्लिक करें, फिर कोई क्रिया चुनें"},
    };
    for (const Case& c : cases) {
        const QString language = QString::fromUtf8(c.language);
        EXPECT_EQ(HotKeysMenu::hotKeysButtonLabel(language, false), QString::fromUtf8(c.normal))
            << c.language;
        EXPECT_EQ(HotKeysMenu::hotKeysButtonTooltip(language), QString::fromUtf8(c.tooltip)) << c.language;
        if (c.vertical) {
            EXPECT_EQ(HotKeysMenu::hotKeysButtonLabel(language, true), QString::fromUtf8(c.vertical))
                << c.language;
        }
        // At most two lines: only the first space breaks.
        EXPECT_LE(HotKeysMenu::hotKeysButtonLabel(language, true).count('\n'), 1) << c.language;
    }
}

}  // namespace

namespace {

// Names of programs that only Windows has; on this desktop the same places name what runs here.
const QStringList kWindowsOnlyNames{"Command Prompt", "Command Window", "Task Manager",   "Snipping Tool",
                                    "Alt+Windows",    "Explorer .",     "DOS window",     "choose a drive",
                                    "valid drive",    "on your PC",     "Windows version"};

QStringList windowsOnlyNamesIn(const QString& text) {
    QStringList found;
    for (const QString& name : kWindowsOnlyNames)
        if (text.contains(name, Qt::CaseInsensitive))
            found.append(name);
    return found;
}

}  // namespace

TEST(HotKeysTables, NoVisibleTextNamesAWindowsOnlyTool) {
    QStringList texts;
    for (const QString& language : kLanguages) {
        for (const NativeMenuItem& item : HotKeysMenu::nativeHotKeysMenuItems(language))
            texts << item.label << item.shortcut;
        for (const HelpSection& section : HelpTexts::sections(language))
            texts << section.title << section.paragraphs << section.bullets << section.numbered;
    }
    texts << HotKeysMenu::kCommandPromptFailed << HotKeysMenu::kCommandWindowFailed << DosMode::kFootnote
          << DosMode::kFolderText
          << QString::fromUtf8(DosBatchService::exampleBytes(QStringLiteral("/home/u")))
          << QString::fromUtf8(DosBatchService::templateBytes(QStringLiteral("/home/u/P"), 1));
    for (const QString& text : texts)
        EXPECT_EQ(windowsOnlyNamesIn(text), QStringList()) << text.toStdString();
}
