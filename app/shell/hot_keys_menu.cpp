#include "app/shell/hot_keys_menu.h"

#include "app/kit/app_language.h"
#include "app/kit/preference_keys.h"
#include "app/shell/hot_keys_reference_dialog.h"
#include "app/ui/dialog_finish.h"

#include <QDebug>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace vexa::app {

namespace {

// The actions the runner's menu offers.
constexpr HotKeyAction kMenuActions[] = {
    HotKeyAction::screenCapture, HotKeyAction::commandPrompt, HotKeyAction::commandWindow,
    HotKeyAction::newLine,       HotKeyAction::find,          HotKeyAction::selectAll,
    HotKeyAction::copy,          HotKeyAction::paste,         HotKeyAction::taskManager,
    HotKeyAction::more,
};

const QColor kAmber(0xFF, 0xB3, 0x00);
constexpr double kVerticalLabelSize = 11.5;
constexpr int kIconSize = 14;

// One text in all seven UI languages: English, Traditional Chinese, Simplified Chinese,
// Spanish, Hindi, Arabic, Urdu.
struct Text7 {
    const char16_t* en;
    const char16_t* zhHant;
    const char16_t* zhHans;
    const char16_t* es;
    const char16_t* hi;
    const char16_t* ar;
    const char16_t* ur;

    QString in(const QString& language) const {
        return AppLanguage::t(language, QString::fromUtf16(en), QString::fromUtf16(zhHant),
                              QString::fromUtf16(zhHans), QString::fromUtf16(es), QString::fromUtf16(hi),
                              QString::fromUtf16(ar), QString::fromUtf16(ur));
    }
};

struct MenuItemText {
    const char* action;
    Text7 label;
    // The shortcut: a fixed text, or a key with the "Active app" / "VexaAI Editor" note.
    std::optional<Text7> shortcut;
    const char16_t* keys = nullptr;
    enum class Note { none, activeApp, editor } note = Note::none;
};

constexpr Text7 kActiveApp{u"Active app", u"使用中的應用程式", u"活动应用", u"Aplicación activa",
                           u"सक्रिय ऐप",   u"التطبيق النشط",    u"فعال ایپ"};
constexpr Text7 kEditor{u"VexaAI Editor", u"VexaAI 編輯器", u"VexaAI 编辑器", u"Editor de VexaAI",
                        u"VexaAI संपादक",  u"محرر VexaAI",   u"VexaAI ایڈیٹر"};

const MenuItemText kMenuItems[] = {
    {"newLine",
     {u"New Line", u"新行", u"新行", u"Nueva línea", u"नई पंक्ति", u"سطر جديد", u"نئی سطر"},
     std::nullopt,
     u"Shift+Enter",
     MenuItemText::Note::activeApp},
    {"screenCapture",
     {u"Screen Capture", u"螢幕擷取", u"屏幕截图", u"Captura de pantalla", u"स्क्रीन कैप्चर", u"التقاط الشاشة",
      u"اسکرین کیپچر"},
     std::nullopt,
     u"Alt+Super+S"},
    {"commandPrompt",
     {u"Terminal", u"終端機", u"终端", u"Terminal", u"टर्मिनल", u"الطرفية", u"ٹرمینل"},
     Text7{u"Terminal window", u"終端機視窗", u"终端窗口", u"Ventana de terminal", u"टर्मिनल विंडो",
           u"نافذة الطرفية", u"ٹرمینل ونڈو"}},
    {"commandWindow",
     {u"Project Terminal", u"專案終端機", u"项目终端", u"Terminal del proyecto", u"प्रोजेक्ट टर्मिनल",
      u"طرفية المشروع", u"پروجیکٹ ٹرمینل"},
     Text7{u"Terminal + File Manager", u"終端機 + 檔案管理員", u"终端 + 文件管理器",
           u"Terminal + Administrador de archivos", u"टर्मिनल + फ़ाइल प्रबंधक", u"الطرفية + مدير الملفات",
           u"ٹرمینل + فائل مینیجر"}},
    {"find",
     {u"Find", u"尋找", u"查找", u"Buscar", u"खोजें", u"بحث", u"تلاش"},
     std::nullopt,
     u"Ctrl+F",
     MenuItemText::Note::editor},
    {"selectAll",
     {u"Select All", u"全選", u"全选", u"Seleccionar todo", u"सभी चुनें", u"تحديد الكل", u"سب منتخب کریں"},
     std::nullopt,
     u"Ctrl+A",
     MenuItemText::Note::editor},
    {"copy",
     {u"Copy", u"複製", u"复制", u"Copiar", u"कॉपी", u"نسخ", u"کاپی"},
     std::nullopt,
     u"Ctrl+C",
     MenuItemText::Note::editor},
    {"paste",
     {u"Paste", u"貼上", u"粘贴", u"Pegar", u"पेस्ट", u"لصق", u"پیسٹ"},
     std::nullopt,
     u"Ctrl+V",
     MenuItemText::Note::editor},
    {"taskManager",
     {u"System Monitor", u"系統監視器", u"系统监视器", u"Monitor del sistema", u"सिस्टम मॉनिटर",
      u"مراقب النظام", u"سسٹم مانیٹر"},
     std::nullopt,
     u"Ctrl+Shift+Esc"},
    {"more",
     {u"More...", u"更多...", u"更多...", u"Más...", u"अधिक...", u"المزيد...", u"مزید..."},
     Text7{u"ToolBox Hot Key Tools", u"工具箱快速鍵工具", u"工具箱快捷键工具",
           u"Herramientas de teclas rápidas", u"टूलबॉक्स हॉट की टूल्स", u"أدوات مفاتيح الاختصار في صندوق الأدوات",
           u"ٹول باکس ہاٹ کی ٹولز"}},
};

QIcon keyboardIcon(const QColor& colour) {
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.drawRoundedRect(QRectF(2, 6, 24, 16), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int rowIndex = 0; rowIndex < 2; ++rowIndex)
        for (int column = 0; column < 5; ++column)
            painter.drawRect(QRectF(5.5 + column * 3.8, 9.5 + rowIndex * 3.6, 2.2, 2.2));
    painter.drawRect(QRectF(8.5, 17, 11, 2));
    painter.end();
    return QIcon(pixmap);
}

QCoro::Task<> nothing() { co_return; }

}  // namespace

HotKeysMenu::HotKeysMenu(HotKeysMenuHooks hooks, WindowPresentationService& windows, platform::Clock& clock,
                         platform::PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_windows(windows), m_clock(clock),
      m_preferences(preferences) {}

HotKeysMenu::~HotKeysMenu() {
    // The dialog belongs to the window, but its tap handler and its waiting caller belong here.
    delete m_referenceDialog.data();
}

bool HotKeysMenu::isMounted() const { return !m_hooks.mounted || m_hooks.mounted(); }

void HotKeysMenu::notify(const QString& text) {
    if (isMounted() && m_hooks.showNotice)
        m_hooks.showNotice(text, kNoticeDuration);
}

// ---- The button ----

QString HotKeysMenu::hotKeysButtonLabel(const QString& language, bool verticalFirstRow) {
    if (!verticalFirstRow)
        return AppLanguage::t(language, QStringLiteral("Hot Keys"), QStringLiteral("快速鍵"),
                              QStringLiteral("快捷键"), QStringLiteral("Teclas rápidas"));
    QString label = AppLanguage::t(language, QStringLiteral("Hot Key"), QStringLiteral("快速鍵"),
                                   QStringLiteral("快捷键"), QStringLiteral("Tecla rápida"));
    // Two short lines fit the narrow header.
    const qsizetype space = label.indexOf(QLatin1Char(' '));
    if (space >= 0)
        label[space] = QLatin1Char('\n');
    return label;
}

QString HotKeysMenu::hotKeysButtonTooltip(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Hot Keys — click once, then choose an action"),
                          QStringLiteral("快速鍵—按一下，然後選擇動作"),
                          QStringLiteral("快捷键—单击一次，然后选择操作"),
                          QStringLiteral("Teclas rápidas: haga clic y elija una acción"));
}

QWidget* HotKeysMenu::hotKeysButton(QWidget* parent, bool verticalFirstRow) {
    const QString language = m_hooks.language ? m_hooks.language() : QString();
    auto* button = new QPushButton(hotKeysButtonLabel(language, verticalFirstRow), parent);
    button->setObjectName(QStringLiteral("hot-keys-button"));
    const QString tooltip = hotKeysButtonTooltip(language);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    // Tab reaches it, but a click leaves the focus in the field the editing keys act on.
    button->setFocusPolicy(Qt::TabFocus);
    if (verticalFirstRow) {
        QFont font = button->font();
        font.setPointSizeF(kVerticalLabelSize * 72.0 / 96.0);
        button->setFont(font);
    } else {
        button->setIcon(keyboardIcon(kAmber));
        button->setIconSize(QSize(kIconSize, kIconSize));
    }
    button->setStyleSheet(
        QStringLiteral("QPushButton#hot-keys-button { border: 1px solid %1; border-radius: 13px;"
                       " padding: 4px 12px; text-align: center; }")
            .arg(kAmber.name()));
    // Opens on the press itself; the accessibility press and the space key emit it too.
    connect(button, &QAbstractButton::pressed, this, [this] { showNativeHotKeysMenu(); });
    m_button = button;
    return button;
}

// ---- The menu ----

QList<NativeMenuItem> HotKeysMenu::nativeHotKeysMenuItems(const QString& language) {
    QList<NativeMenuItem> items;
    for (const MenuItemText& item : kMenuItems) {
        QString shortcut;
        if (item.shortcut) {
            shortcut = item.shortcut->in(language);
        } else {
            shortcut = QString::fromUtf16(item.keys);
            if (item.note == MenuItemText::Note::activeApp)
                shortcut += QStringLiteral("  (") + kActiveApp.in(language) + QLatin1Char(')');
            else if (item.note == MenuItemText::Note::editor)
                shortcut += QStringLiteral("  (") + kEditor.in(language) + QLatin1Char(')');
        }
        items.append(NativeMenuItem{QString::fromLatin1(item.action), item.label.in(language), shortcut});
    }
    return items;
}

std::optional<HotKeyAction> HotKeysMenu::menuHotKeyAction(const QString& action) {
    for (HotKeyAction candidate : kMenuActions)
        if (hotKeyActionName(candidate) == action)
            return candidate;
    return std::nullopt;
}

QPointF HotKeysMenu::hotKeysMenuAnchor() const {
    const QWidget* button = m_button;
    if (!button || !button->isVisible())
        return {};
    const QPoint topLeft = button->mapTo(button->window(), QPoint(0, 0));
    return QPointF(topLeft.x(), topLeft.y() + button->height());
}

QCoro::Task<> HotKeysMenu::showNativeHotKeysMenu() {
    if (m_menuOpen)
        co_return;
    m_menuOpen = true;
    const QPointer<HotKeysMenu> self(this);
    try {
        QCoro::Task<> menu = runMenu();
        co_await menu;
    } catch (const std::exception& e) {
        qWarning() << "Hot Keys menu failed:" << e.what();
    } catch (...) {
        qWarning() << "Hot Keys menu failed";
    }
    if (self)
        m_menuOpen = false;
}

QCoro::Task<> HotKeysMenu::runMenu() {
    const QPointer<HotKeysMenu> self(this);
    // Another window may have changed the look or the language meanwhile.
    m_preferences.refreshIfChanged();
    const QString appearance = m_preferences.getString(preference_keys::kAppearance)
                                   .value_or(m_hooks.appearance ? m_hooks.appearance() : QString());
    const QString language = currentLanguage();
    double fontScale = m_preferences.getDouble(preference_keys::kFontScale)
                           .value_or(m_hooks.fontScale ? m_hooks.fontScale() : 1.0);
    if (!std::isfinite(fontScale))
        fontScale = 1.0;
    fontScale = std::clamp(fontScale, kMinimumFontScale, kMaximumFontScale);
    const QPointF anchor = hotKeysMenuAnchor();

    QCoro::Task<std::optional<QString>> menu =
        m_windows.showNativeHotKeysMenu(appearance, nativeHotKeysMenuItems(language),
                                        AppLanguage::isRtl(language), anchor.x(), anchor.y(), fontScale);
    const std::optional<QString> chosen = co_await menu;
    if (!self || !chosen)
        co_return;
    const std::optional<HotKeyAction> action = menuHotKeyAction(*chosen);
    if (!action || !isMounted())
        co_return;

    if (m_hooks.preserveVerticalMenuPosition) {
        QCoro::Task<> run = m_hooks.preserveVerticalMenuPosition(hotKeyRunner(*action));
        co_await run;
    } else {
        QCoro::Task<> run = runHotKey(*action);
        co_await run;
    }
}

std::function<QCoro::Task<>()> HotKeysMenu::hotKeyRunner(HotKeyAction action) {
    const QPointer<HotKeysMenu> self(this);
    return [self, action]() { return self ? self->runHotKey(action) : nothing(); };
}

// ---- The actions ----

QCoro::Task<> HotKeysMenu::runHotKey(HotKeyAction action) {
    const QPointer<HotKeysMenu> self(this);
    try {
        if (action == HotKeyAction::newLine) {
            QCoro::Task<bool> call = m_windows.sendNewLineToPreviousWindow();
            const bool sent = co_await call;
            if (self && !sent)
                notify(kNewLineFailed);
        } else if (action == HotKeyAction::commandPrompt) {
            const platform::Outcome opened = m_windows.openCommandPrompt();
            if (!opened)
                notify(failureText(opened, kCommandPromptFailed));
        } else if (action == HotKeyAction::commandWindow) {
            const QString folder = m_hooks.homePath ? m_hooks.homePath().trimmed() : QString();
            QCoro::Task<platform::Outcome> call = m_windows.openCommandWindow(folder);
            const platform::Outcome opened = co_await call;
            if (self && !opened)
                notify(failureText(opened, kCommandWindowFailed));
        } else if (action == HotKeyAction::screenCapture) {
            QCoro::Task<platform::Outcome> call = m_windows.openScreenCapture();
            const platform::Outcome opened = co_await call;
            if (self && !opened)
                notify(failureText(opened, kScreenCaptureFailed));
        } else if (action == HotKeyAction::taskManager) {
            QCoro::Task<platform::Outcome> call = m_windows.openTaskManager();
            const platform::Outcome opened = co_await call;
            if (self && !opened)
                notify(failureText(opened, kTaskManagerFailed));
        } else if (windowsHotKeyOf(action)) {
            QCoro::Task<> call = runWindowsHotKey(action);
            co_await call;
        } else if (action == HotKeyAction::more) {
            QCoro::Task<> call = runMore();
            co_await call;
        } else {
            QCoro::Task<> call = runChatCenterHotKey(action);
            co_await call;
        }
    } catch (const std::exception& e) {
        qWarning() << "Hot key" << hotKeyActionName(action) << "failed:" << e.what();
    } catch (...) {
        qWarning() << "Hot key" << hotKeyActionName(action) << "failed";
    }
}

QCoro::Task<> HotKeysMenu::runWindowsHotKey(HotKeyAction action) {
    const QPointer<HotKeysMenu> self(this);
    const QString keys = windowsHotKeyOf(action).value_or(QString());
    QCoro::Task<platform::Outcome> call = m_windows.sendWindowsHotKey(keys);
    const platform::Outcome sent = co_await call;
    if (!self || sent)
        co_return;
    // The desktop says why, for instance that it has no counterpart of the shortcut at all; no
    // key on this desktop would do it either.
    if (!sent.error.isEmpty())
        notify(keys + QStringLiteral(": ") + sent.error);
    else
        notify(QStringLiteral("The desktop could not run ") + keys +
               QStringLiteral(". Press the keys manually."));
}

QCoro::Task<> HotKeysMenu::runMore() {
    if (m_hooks.kind == HomeWindowKind::launcher) {
        // The launcher has no room for the reference: the ToolBox window shows it.
        if (m_hooks.openFirstLevelWindow) {
            QCoro::Task<bool> open = m_hooks.openFirstLevelWindow(HomePages::toolBoxWindow);
            co_await open;
        }
        co_return;
    }
    QCoro::Task<> reference = showHotKeysReference();
    co_await reference;
}

QCoro::Task<> HotKeysMenu::runChatCenterHotKey(HotKeyAction action) {
    // A page window hands the keys to its Chat Center's input, showing the Chat Center first; the
    // launcher and the ToolBox window have none, and the keys act on their focused field.
    if (m_hooks.kind == HomeWindowKind::pageWindow) {
        const QPointer<HotKeysMenu> self(this);
        const int page = m_hooks.currentPage ? m_hooks.currentPage() : HomePages::chatCenter;
        if (page != HomePages::chatCenter && m_hooks.navigateTo)
            m_hooks.navigateTo(HomePages::chatCenter);
        // Let the page switch take effect before the Chat Center is looked for.
        QCoro::Task<> yield = m_clock.delay(std::chrono::milliseconds(0));
        co_await yield;
        if (!self || !isMounted())
            co_return;
        // The input shows the draft as other windows left it before the keys act on it.
        if (m_hooks.chatDraftShown) {
            QCoro::Task<> shown = m_hooks.chatDraftShown();
            co_await shown;
            if (!self || !isMounted())
                co_return;
        }
        QCoro::Task<> call = runOnChatInput(action);
        co_await call;
        co_return;
    }
    QWidget* field = focusedTextField();
    if (!field) {
        notify(noTextFieldText(action, m_hooks.kind, currentLanguage()));
        co_return;
    }
    auto* line = qobject_cast<QLineEdit*>(field);
    auto* plain = qobject_cast<QPlainTextEdit*>(field);
    auto* rich = qobject_cast<QTextEdit*>(field);
    const bool readOnly = line ? line->isReadOnly() : plain ? plain->isReadOnly() : rich->isReadOnly();
    if (action == HotKeyAction::find) {
        notify(noTextFieldText(action, m_hooks.kind, currentLanguage()));
    } else if (action == HotKeyAction::selectAll) {
        line ? line->selectAll() : plain ? plain->selectAll() : rich->selectAll();
    } else if (action == HotKeyAction::copy) {
        line ? line->copy() : plain ? plain->copy() : rich->copy();
    } else if (action == HotKeyAction::paste) {
        if (readOnly)
            notify(readOnlyFieldText(currentLanguage()));
        else
            line ? line->paste() : plain ? plain->paste() : rich->paste();
    }
    co_return;
}

QCoro::Task<> HotKeysMenu::runOnChatInput(HotKeyAction action) {
    if (action == HotKeyAction::selectAll) {
        if (m_hooks.selectAllFromHotKeys)
            m_hooks.selectAllFromHotKeys();
        co_return;
    }
    const std::function<QCoro::Task<>()>* operation = nullptr;
    if (action == HotKeyAction::find)
        operation = &m_hooks.findFromHotKeys;
    else if (action == HotKeyAction::copy)
        operation = &m_hooks.copyFromHotKeys;
    else if (action == HotKeyAction::paste)
        operation = &m_hooks.pasteFromHotKeys;
    if (!operation || !*operation)
        co_return;
    QCoro::Task<> call = (*operation)();
    co_await call;
}

QWidget* HotKeysMenu::focusedTextField() const {
    QWidget* host = m_hooks.dialogHost ? m_hooks.dialogHost() : nullptr;
    if (!host && m_button)
        host = m_button;
    if (!host)
        return nullptr;
    // The window's own focus is kept while the runner's menu is up; the Hot Keys button never
    // takes it on a click, so this is the field the user was typing in.
    QWidget* focused = host->window()->focusWidget();
    if (!focused || !focused->isVisible() || !focused->isEnabled())
        return nullptr;
    if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused) ||
        qobject_cast<QTextEdit*>(focused))
        return focused;
    return nullptr;
}

QString HotKeysMenu::hotKeyActionLabel(HotKeyAction action, const QString& language) {
    const QString name = hotKeyActionName(action);
    for (const MenuItemText& item : kMenuItems)
        if (name == QLatin1String(item.action))
            return item.label.in(language);
    return name;
}

QString HotKeysMenu::noTextFieldText(HotKeyAction action, HomeWindowKind kind, const QString& language) {
    if (action == HotKeyAction::find)
        return Text7{u"Find searches the Chat Center's editor. Open the Chat Center, then choose Find.",
                     u"「尋找」會搜尋對話中心的編輯器。請開啟對話中心，然後選擇「尋找」。",
                     u"“查找”会搜索对话中心的编辑器。请打开对话中心，然后选择“查找”。",
                     u"Buscar busca en el editor del Chat Center. Abra el Chat Center y elija Buscar.",
                     u"“खोजें” चैट केंद्र के संपादक में खोजता है। चैट केंद्र खोलें, फिर “खोजें” चुनें।",
                     u"يبحث «بحث» في محرر مركز الدردشة. افتح مركز الدردشة، ثم اختر «بحث».",
                     u"“تلاش” چیٹ سینٹر کے ایڈیٹر میں تلاش کرتا ہے۔ چیٹ سینٹر کھولیں، پھر “تلاش” منتخب کریں۔"}
            .in(language);
    const QString label = hotKeyActionLabel(action, language);
    if (kind == HomeWindowKind::launcher)
        return Text7{u"%1 works in a text field of a VexaAI page, such as the Chat Center's input: open the "
                     u"Chat Center, click into its input, then choose %1 again.",
                     u"「%1」適用於 VexaAI 頁面中的文字欄位，例如對話中心的輸入框：請開啟對話中心，"
                     u"點選其輸入框，然後再次選擇「%1」。",
                     u"“%1”适用于 VexaAI 页面中的文本字段，例如对话中心的输入框：请打开对话中心，"
                     u"点击其输入框，然后再次选择“%1”。",
                     u"%1 funciona en un campo de texto de una página de VexaAI, como la entrada del Chat "
                     u"Center: abra el Chat Center, haga clic en su entrada y elija %1 de nuevo.",
                     u"%1 किसी VexaAI पेज के टेक्स्ट फ़ील्ड में काम करता है, जैसे चैट केंद्र का इनपुट: चैट "
                     u"केंद्र खोलें, उसके इनपुट में क्लिक करें, फिर %1 दोबारा चुनें।",
                     u"يعمل «%1» في حقل نصي في إحدى صفحات VexaAI، مثل حقل الإدخال في مركز الدردشة: افتح "
                     u"مركز الدردشة، وانقر في حقل الإدخال، ثم اختر «%1» مرة أخرى.",
                     u"%1 کسی VexaAI صفحے کے ٹیکسٹ فیلڈ میں کام کرتا ہے، جیسے چیٹ سینٹر کا ان پٹ: چیٹ "
                     u"سینٹر کھولیں، اس کے ان پٹ میں کلک کریں، پھر %1 دوبارہ منتخب کریں۔"}
            .in(language)
            .arg(label);
    return Text7{
        u"%1 needs a text field: click into one in this window, then choose %1 again.",
        u"「%1」需要文字欄位：請點選此視窗中的欄位，然後再次選擇「%1」。",
        u"“%1”需要文本字段：请点击此窗口中的字段，然后再次选择“%1”。",
        u"%1 necesita un campo de texto: haga clic en uno de esta ventana y elija %1 de nuevo.",
        u"%1 के लिए टेक्स्ट फ़ील्ड चाहिए: इस विंडो में किसी फ़ील्ड में क्लिक करें, फिर %1 दोबारा चुनें।",
        u"يحتاج «%1» إلى حقل نصي: انقر في حقل في هذه النافذة، ثم اختر «%1» مرة أخرى.",
        u"%1 کے لیے ٹیکسٹ فیلڈ درکار ہے: اس ونڈو میں کسی فیلڈ میں کلک کریں، پھر %1 دوبارہ منتخب کریں۔"}
        .in(language)
        .arg(label);
}

QString HotKeysMenu::readOnlyFieldText(const QString& language) {
    return Text7{u"This field cannot be edited.",
                 u"此欄位無法編輯。",
                 u"此字段无法编辑。",
                 u"Este campo no se puede editar.",
                 u"इस फ़ील्ड को संपादित नहीं किया जा सकता।",
                 u"لا يمكن تحرير هذا الحقل.",
                 u"اس فیلڈ میں ترمیم نہیں کی جا سکتی۔"}
        .in(language);
}

QString HotKeysMenu::currentLanguage() {
    m_preferences.refreshIfChanged();
    return m_preferences.getString(preference_keys::kLanguage)
        .value_or(m_hooks.language ? m_hooks.language() : QString());
}

// ---- The reference ----

HotKeysReferenceDialog* HotKeysMenu::referenceDialog() const { return m_referenceDialog; }

HotKeysReferenceDialog* HotKeysMenu::createReferenceDialog() {
    QWidget* host = m_hooks.dialogHost ? m_hooks.dialogHost() : nullptr;
    if (!host)
        host = m_button;
    const QPointer<HotKeysMenu> self(this);
    auto* dialog = new HotKeysReferenceDialog(host, [self](HotKeyAction action) {
        if (self)
            self->runFromReference(action);
    });
    m_referenceDialog = dialog;
    return dialog;
}

QCoro::Task<> HotKeysMenu::showHotKeysReference() {
    const QPointer<HotKeysMenu> self(this);
    HotKeysReferenceDialog* dialog = createReferenceDialog();
    const QPointer<HotKeysReferenceDialog> watched(dialog);
    dialog->open();

    QCoro::Task<int> closed = dialogFinished(dialog);
    co_await closed;
    if (!self) {
        delete watched.data();
        co_return;
    }
    QCoro::Task<> settle = m_clock.delay(kReferenceReleaseDelay);
    co_await settle;
    // The dialog and its search text go only now, after the tapped action had its start.
    delete watched.data();
}

QCoro::Task<> HotKeysMenu::runFromReference(HotKeyAction action) {
    const QPointer<HotKeysMenu> self(this);
    QCoro::Task<> wait = m_clock.delay(kReferenceRunDelay);
    co_await wait;
    if (!self)
        co_return;
    QCoro::Task<> run = runHotKey(action);
    co_await run;
}

}  // namespace vexa::app
