#include "app/shell/home_page_state.h"

#include "app/chat/chat_center_page.h"
#include "app/kit/app_desktop.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/shell/clean_background_sync.h"
#include "app/shell/dos_mode.h"
#include "app/shell/hot_keys_menu.h"
#include "app/shell/page_bar_tiles.h"
#include "app/shell/toolbox_page.h"
#include "app/shell/window_modes.h"
#include "app/shell/window_processes.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/material_icons.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/reading_view_route.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace vexa::app {

namespace {

PeriodicTimerFactory timersOrReal(PeriodicTimerFactory factory) {
    if (factory)
        return factory;
    return [] { return std::make_unique<QtPeriodicTimer>(); };
}

// A hot key's action as the window modes run it: started, and left to finish on its own.
std::function<void()> startingAction(std::function<QCoro::Task<>()> action) {
    return [action = std::move(action)] {
        if (action) [[maybe_unused]]
            QCoro::Task<> running = action();
    };
}

QCoro::Task<> finished() { co_return; }

QCoro::Task<bool> notHandled() { co_return false; }

// Icon buttons of the page bar: no outline, a light tint under the pointer.
const QString kCompactButtonStyle =
    QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; border-radius: 6px; }"
                   " QToolButton:hover { background: rgba(128, 128, 128, 48); }"
                   " QToolButton:disabled { background: transparent; }");

// Icon size of the page-bar tiles.
constexpr int kTileIconSize = 18;

// A page-bar tile's look in its accent colour.
QString tileStyleSheet(const QColor& accent, bool selected) {
    // The accent's tint laid over the tile's own dark fill, opaque: a translucent tint would
    // show the bar behind it, and on the White bar that left the light label on light orange.
    const QColor fill(0x07, 0x12, 0x16);
    const double tint = 56.0 / 255.0;
    const auto mix = [tint](int over, int under) {
        return int(std::lround(over * tint + under * (1.0 - tint)));
    };
    const QColor hover(mix(accent.red(), fill.red()), mix(accent.green(), fill.green()),
                       mix(accent.blue(), fill.blue()));
    // Selected tiles stand higher and have a stronger outline; a tile short of room keeps little
    // padding around its icon.
    return QStringLiteral("QToolButton { background: %6; color: #E8F1F2;"
                          " border: %1px solid %2; border-radius: 10px; padding: 4px 12px;"
                          " margin-top: %3px; margin-bottom: %4px; }"
                          " QToolButton[%7=\"true\"] { padding: 4px 5px; }"
                          " QToolButton:hover { background: %5; }"
                          " QToolButton::menu-indicator { image: none; width: 0px; }")
        .arg(selected ? 2 : 1)
        .arg(accent.name(QColor::HexRgb))
        .arg(selected ? 1 : 5)
        .arg(selected ? 5 : 1)
        .arg(hover.name(QColor::HexRgb), fill.name(QColor::HexRgb),
             QLatin1String(PageBarTiles::kCompactProperty));
}

// The Material icon of a page-bar destination.
QString destinationIconName(int page) {
    switch (page) {
    case HomePages::chatCenter:
        return QStringLiteral("chat_bubble");
    case HomePages::settings:
        return QStringLiteral("settings");
    case HomePages::communicationCenter:
        return QStringLiteral("forum");
    case HomePages::files:
        return QStringLiteral("folder");
    case HomePages::exploreAi:
        return QStringLiteral("explore");
    case HomePages::toolBoxWindow:
        return QStringLiteral("handyman");
    case HomePages::help:
        return QStringLiteral("help");
    default:
        return {};
    }
}

// The profile chooser: the existing profiles, and the name to use (the current one to start with).
struct ProfileDialog {
    DraggableDialog* dialog;
    QPushButton* cancel;
    QPushButton* use;
    QLineEdit* name;
};

ProfileDialog profileDialog(QWidget* host, const QStringList& names, const QString& current) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* existing = new QComboBox(content);
    existing->setObjectName(QStringLiteral("profile-existing"));
    existing->setAccessibleName(QStringLiteral("Existing profile"));
    existing->addItems(names);
    existing->setCurrentIndex(names.indexOf(current));
    auto* name = new QLineEdit(current, content);
    name->setObjectName(QStringLiteral("profile-name"));
    name->setAccessibleName(QStringLiteral("Name"));
    layout->addWidget(new QLabel(QStringLiteral("Existing profile"), content));
    layout->addWidget(existing);
    layout->addWidget(new QLabel(QStringLiteral("Name"), content));
    layout->addWidget(name);
    QObject::connect(existing, &QComboBox::textActivated, name, &QLineEdit::setText);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("profile-cancel"));
    auto* use = new QPushButton(QStringLiteral("Use Profile"));
    use->setObjectName(QStringLiteral("profile-use"));
    use->setAutoDefault(false);
    cancel->setAutoDefault(false);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(HomePageState::kProfileDialogTitle);
    options.content = content;
    options.actions = {cancel, use};
    auto* dialog = new DraggableDialog(host, options);
    dialog->setObjectName(QStringLiteral("profile-dialog"));
    dialog->setFixedWidth(HomePageState::kProfileDialogWidth);
    QObject::connect(name, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    name->setFocus();
    return {dialog, cancel, use, name};
}

}  // namespace

HomePageState::HomePageState(HomePageArgs args, platform::Clock& clock, PeriodicTimerFactory timerFactory,
                             QObject* parent, HomeShellEnvironment environment)
    : QObject(parent), m_args(std::move(args)),
      m_kind(homeWindowKindFor(m_args.isChildWindow, m_args.openToolbox, m_args.toolboxChild)),
      m_clock(&clock), m_timerFactory(timersOrReal(std::move(timerFactory))), m_windowPresentation(),
      m_dosBatch() {
    m_communicationSchedulingEnabled = m_args.communicationSchedulingEnabled;
    m_currentPage = startPage();
    m_pageMarked = m_kind != HomeWindowKind::launcher;
    createParts(std::move(environment));
}

HomePageState::~HomePageState() { dispose(); }

void HomePageState::createParts(HomeShellEnvironment env) {
    platform::PreferenceStore& preferences = env.preferences ? *env.preferences : AppPreferences::instance();
    createWindowProcesses(env);
    createWindowModes(preferences);
    createLevel3Apps();
    if (m_kind == HomeWindowKind::toolBoxApp && m_args.toolboxChild == ToolBoxApps::dos)
        createDosMode(std::move(env.loadDosEntries));
    if (m_kind == HomeWindowKind::launcher || m_kind == HomeWindowKind::toolBoxWindow)
        createCleanBackgroundSync(preferences);
    if (m_kind != HomeWindowKind::toolBoxApp)
        createHotKeysMenu(preferences);
    if (m_kind == HomeWindowKind::toolBoxWindow)
        createToolBoxPage();
}

std::function<bool()> HomePageState::mountedHook() {
    return [self = QPointer<HomePageState>(this)] { return self && self->m_mounted; };
}

std::function<void(const QString&, std::chrono::milliseconds)> HomePageState::noticeHook() {
    return [self = QPointer<HomePageState>(this)](const QString& text, std::chrono::milliseconds duration) {
        if (self)
            self->notice(text, duration);
    };
}

std::function<void(const QString&)> HomePageState::shortNoticeHook() {
    return [self = QPointer<HomePageState>(this)](const QString& text) {
        if (self)
            self->notice(text, WindowProcesses::kNoticeDuration);
    };
}

void HomePageState::createWindowProcesses(const HomeShellEnvironment& env) {
    // What the environment leaves empty is made here, from the desktop.
    WindowProcessLauncher* launcher = env.launcher;
    if (!launcher) {
        m_ownLauncher =
            std::make_unique<ShellProcessLauncher>(AppDesktop::shell(), AppDesktop::windowSystem());
        launcher = m_ownLauncher.get();
    }
    CascadeDesktop* desktop = env.desktop;
    if (!desktop && AppDesktop::windowSystem()) {
        m_ownDesktop = std::make_unique<WindowSystemCascadeDesktop>(*AppDesktop::windowSystem());
        desktop = m_ownDesktop.get();
    }

    QPointer<HomePageState> self(this);
    WindowProcessesHooks processHooks;
    processHooks.mounted = mountedHook();
    processHooks.showNotice = noticeHook();
    processHooks.navigateTo = [self](int page) {
        if (self)
            self->navigateTo(page);
    };
    processHooks.openHelp = [self](const QString& section) {
        if (self)
            self->openHelp(section);
    };
    processHooks.cancelDosRefresh = [self] {
        if (self && self->m_dos)
            self->m_dos->cancelRefreshTimer();
    };
    processHooks.showStartPage = [self] {
        if (self)
            self->showStartPage();
    };
    const WindowSwitches switches{m_args.contentPage, m_args.isChildWindow, m_args.openToolbox,
                                  m_args.toolboxChild};
    m_processes =
        std::make_unique<WindowProcesses>(switches, std::move(processHooks), m_windowPresentation, *launcher,
                                          desktop, *m_clock, env.self.value_or(ProcessIdentity::current()));
}

void HomePageState::createWindowModes(platform::PreferenceStore& preferences) {
    QPointer<HomePageState> self(this);
    WindowModesHooks modeHooks;
    modeHooks.mounted = mountedHook();
    modeHooks.fontScale = [self] { return self ? self->m_args.fontScale : 1.0; };
    modeHooks.language = [self] { return self ? self->m_args.language : QString(); };
    modeHooks.destinationLabel = [self](int page) {
        return self ? destinationLabel(page, self->m_args.language) : QString();
    };
    WindowProcesses* windowProcesses = m_processes.get();
    modeHooks.openFirstLevelWindow = [windowProcesses](int page, bool toolBox) {
        return windowProcesses->openFirstLevelWindow(page, toolBox);
    };
    modeHooks.rebuild = [self] {
        if (self)
            self->rebuild();
    };
    modeHooks.verticalDestination = [self](int page, QWidget* parent) -> QWidget* {
        return self ? self->verticalDestination(page, parent) : nullptr;
    };
    modeHooks.hotKeysButton = [self](QWidget* parent) -> QWidget* {
        return self ? self->hotKeysButton(parent, true) : nullptr;
    };
    m_modes = std::make_unique<WindowModes>(m_kind, std::move(modeHooks), m_windowPresentation, preferences,
                                            *m_clock, m_timerFactory);
}

void HomePageState::createLevel3Apps() {
    QPointer<HomePageState> self(this);
    Level3AppsHooks appHooks;
    appHooks.mounted = mountedHook();
    appHooks.destinationAt = [self](QPoint position) -> std::function<void()> {
        return self ? self->destinationAt(position) : std::function<void()>();
    };
    appHooks.toolBoxTileRect = [self]() -> std::optional<QRect> {
        return self ? self->toolBoxTileRect() : std::nullopt;
    };
    m_level3Apps = std::make_unique<Level3Apps>(std::move(appHooks));
}

void HomePageState::createDosMode(std::function<QCoro::Task<QList<DosBatchEntry>>(QString)> loadEntries) {
    QPointer<HomePageState> self(this);
    DosModeHooks dosHooks;
    dosHooks.homePath = [self] { return self ? self->m_args.homePath : QString(); };
    dosHooks.mounted = mountedHook();
    dosHooks.rebuild = [self] {
        if (self)
            self->rebuild();
    };
    dosHooks.showNotice = shortNoticeHook();
    dosHooks.showHorizontalToolBoxWindow = [self] {
        if (self)
            self->showHorizontalToolBoxWindow();
    };
    dosHooks.loadEntries = std::move(loadEntries);
    m_dos = std::make_unique<DosMode>(std::move(dosHooks), m_dosBatch, m_windowPresentation, m_timerFactory);
}

void HomePageState::createCleanBackgroundSync(platform::PreferenceStore& preferences) {
    QPointer<HomePageState> self(this);
    CleanBackgroundSyncHooks cleanHooks;
    cleanHooks.kind = m_kind;
    cleanHooks.mounted = mountedHook();
    cleanHooks.appearance = [self] { return self ? self->m_args.appearance : QString(); };
    cleanHooks.showNotice = noticeHook();
    m_cleanBackground = std::make_unique<CleanBackgroundSync>(std::move(cleanHooks), m_windowPresentation,
                                                              *m_clock, m_timerFactory, preferences);
}

void HomePageState::createHotKeysMenu(platform::PreferenceStore& preferences) {
    QPointer<HomePageState> self(this);
    HotKeysMenuHooks keyHooks;
    keyHooks.kind = m_kind;
    keyHooks.mounted = mountedHook();
    keyHooks.appearance = [self] { return self ? self->m_args.appearance : QString(); };
    keyHooks.language = [self] { return self ? self->m_args.language : QString(); };
    keyHooks.fontScale = [self] { return self ? self->m_args.fontScale : 1.0; };
    keyHooks.homePath = [self] { return self ? self->m_args.homePath : QString(); };
    keyHooks.currentPage = [self] { return self ? self->m_currentPage : 0; };
    keyHooks.navigateTo = [self](int page) {
        if (self)
            self->navigateTo(page);
    };
    keyHooks.openFirstLevelWindow = [self](int page) {
        return self ? self->openFirstLevelWindow(page) : notHandled();
    };
    WindowModes* modes = m_modes.get();
    keyHooks.preserveVerticalMenuPosition = [modes](std::function<QCoro::Task<>()> action) {
        return modes->preserveVerticalMenuPosition(startingAction(std::move(action)));
    };
    // The editing keys act on the Chat Center when there is one.
    keyHooks.findFromHotKeys = [self] {
        return self && self->m_chatCenter ? self->m_chatCenter->findFromHotKeys() : finished();
    };
    keyHooks.selectAllFromHotKeys = [self] {
        if (self && self->m_chatCenter)
            self->m_chatCenter->selectAllFromHotKeys();
    };
    keyHooks.copyFromHotKeys = [self] {
        return self && self->m_chatCenter ? self->m_chatCenter->copyFromHotKeys() : finished();
    };
    keyHooks.pasteFromHotKeys = [self] {
        return self && self->m_chatCenter ? self->m_chatCenter->pasteFromHotKeys() : finished();
    };
    keyHooks.chatDraftShown = [self] {
        return self && self->m_chatCenter ? self->m_chatCenter->draftFollowed() : finished();
    };
    keyHooks.showNotice = noticeHook();
    keyHooks.dialogHost = [self]() -> QWidget* { return self ? self->m_host.data() : nullptr; };
    m_hotKeys =
        std::make_unique<HotKeysMenu>(std::move(keyHooks), m_windowPresentation, *m_clock, preferences);
}

void HomePageState::createToolBoxPage() {
    // The ToolBox window's tiles start their windows, Clean Background and the Hot Keys reference.
    ToolBoxPageHooks toolHooks;
    WindowProcesses* windowProcesses = m_processes.get();
    toolHooks.openToolBoxChildWindow = [windowProcesses](const QString& appId) {
        [[maybe_unused]] QCoro::Task<> opening = windowProcesses->openToolBoxChildWindow(appId);
    };
    CleanBackgroundSync* clean = m_cleanBackground.get();
    toolHooks.openCleanBackground = [clean] {
        [[maybe_unused]] QCoro::Task<> opening = clean->openCleanBackground();
    };
    HotKeysMenu* keys = m_hotKeys.get();
    toolHooks.showHotKeysReference = [keys] {
        [[maybe_unused]] QCoro::Task<> showing = keys->showHotKeysReference();
    };
    toolHooks.showNotice = shortNoticeHook();
    m_toolBox = std::make_unique<ToolBoxPage>(std::move(toolHooks), m_windowPresentation);
}

void HomePageState::setHost(QWidget* host) {
    m_host = host;
    if (host)
        m_level3Apps->attachTo(host);
}

void HomePageState::notice(const QString& text, std::chrono::milliseconds duration) {
    if (m_mounted)
        emit noticeRequested(text, duration);
}

// ---- DOS mode and the window modes.

bool HomePageState::dosMode() const { return m_dos && m_dos->dosMode(); }

bool HomePageState::dosGuide() const { return m_dos && m_dos->dosGuideOpen(); }

const QList<DosBatchEntry>& HomePageState::dosEntries() const {
    static const QList<DosBatchEntry> none;
    return m_dos ? m_dos->dosEntries() : none;
}

bool HomePageState::dosRefreshRunning() const { return m_dos && m_dos->refreshTimerRunning(); }

bool HomePageState::verticalForm() const { return m_modes->verticalNavigation(); }

QPointF HomePageState::verticalPanelPosition() const { return m_modes->verticalNavigationOffset(); }

void HomePageState::leaveDosMode() {
    if (m_dos)
        m_dos->leaveDosMode();
}

void HomePageState::showStartPage() {
    leaveDosMode();
    m_currentPage = startPage();
    m_aboutReturnPage.reset();
    rebuild();
}

std::optional<QRect> HomePageState::toolBoxTileRect() const {
    const QToolButton* tile = m_tiles.value(HomePages::toolBoxWindow);
    if (!tile || !tile->isVisible() || tile->size().isEmpty())
        return std::nullopt;
    return QRect(tile->mapTo(tile->window(), QPoint(0, 0)), tile->size());
}

// ---- Labels and identities.

QString HomePageState::helpPageIdentity() const {
    return QStringLiteral("help-%1-%2").arg(m_helpVisitCount).arg(m_helpSection);
}

std::optional<QString> HomePageState::returnLabelFor(std::optional<int> page) {
    if (!page)
        return std::nullopt;
    QString name;
    switch (*page) {
    case HomePages::chatCenter:
        name = QStringLiteral("Chat Center");
        break;
    case HomePages::communicationCenter:
        name = QStringLiteral("Communication Center");
        break;
    case HomePages::settings:
        name = QStringLiteral("Settings");
        break;
    case HomePages::files:
        name = QStringLiteral("Files");
        break;
    case HomePages::exploreAi:
        name = QStringLiteral("Explore AI");
        break;
    default:
        name = QStringLiteral("VexaAI");
        break;
    }
    return QStringLiteral("Return to ") + name;
}

const QList<int>& HomePageState::destinationOrder() {
    static const QList<int> order = {
        HomePages::chatCenter, HomePages::settings,  HomePages::communicationCenter,
        HomePages::files,      HomePages::exploreAi, HomePages::toolBoxWindow,
        HomePages::help};
    return order;
}

QRgb HomePageState::destinationAccent(int page) {
    switch (page) {
    case HomePages::chatCenter:
        return 0xFF008CFF;
    case HomePages::settings:
        return 0xFFD9A514;
    case HomePages::communicationCenter:
        return 0xFF00B8A9;
    case HomePages::files:
        return 0xFFFF8500;
    case HomePages::exploreAi:
        return 0xFF8B1CFF;
    case HomePages::toolBoxWindow:
        return 0xFFD59A24;
    case HomePages::help:
        return 0xFF00D844;
    default:
        return 0xFF789A92;
    }
}

QString HomePageState::destinationLabel(int page, const QString& language) {
    auto t = [&language](const char16_t* en, const char16_t* tc, const char16_t* sc, const char16_t* es) {
        return AppLanguage::t(language, QString::fromUtf16(en), QString::fromUtf16(tc),
                              QString::fromUtf16(sc), QString::fromUtf16(es));
    };
    switch (page) {
    case HomePages::chatCenter:
        return t(u"Chat Center", u"對話中心", u"对话中心", u"Chat Center");
    case HomePages::settings:
        return t(u"Settings", u"設定", u"设置", u"Configuración");
    case HomePages::communicationCenter:
        return t(u"Comm Center", u"通訊中心", u"通讯中心", u"Centro Com.");
    case HomePages::files:
        return t(u"Files", u"檔案", u"文件", u"Archivos");
    case HomePages::exploreAi:
        return t(u"Explore AI", u"探索 AI", u"探索 AI", u"Explorar IA");
    case HomePages::toolBoxWindow:
        return t(u"ToolBox", u"工具箱", u"工具箱", u"Herramientas");
    case HomePages::help:
        return t(u"Help", u"說明", u"帮助", u"Ayuda");
    default:
        return {};
    }
}

// ---- Navigation.

void HomePageState::clearChatCenterMessage() {
    if (m_chatCenter)
        m_chatCenter->clearUserMessage();
}

void HomePageState::navigateTo(int page) {
    if (page == m_currentPage && !dosMode()) {
        if (!m_pageMarked) {
            m_pageMarked = true;
            refreshPageBar();
        }
        return;
    }
    m_pageMarked = true;
    clearChatCenterMessage();
    leaveDosMode();
    m_backPages.append(m_currentPage);
    m_forwardPages.clear();
    m_currentPage = page;
    rebuild();
}

void HomePageState::openHelp(const QString& section, std::optional<int> returnPage) {
    clearChatCenterMessage();
    if (m_currentPage != HomePages::help) {
        m_backPages.append(m_currentPage);
        m_forwardPages.clear();
    }
    leaveDosMode();
    m_helpSection = section;
    m_helpReturnPage = returnPage;
    ++m_helpVisitCount;
    m_currentPage = HomePages::help;
    rebuild();
}

void HomePageState::returnFromHelp() {
    const int target = m_helpReturnPage.value_or(HomePages::chatCenter);
    if (target != m_currentPage) {
        m_backPages.append(m_currentPage);
        m_forwardPages.clear();
    }
    m_currentPage = target;
    m_helpReturnPage.reset();
    m_helpSection = kTopSection;
    rebuild();
}

void HomePageState::openAboutFromLogo() {
    m_aboutReturnPage = m_currentPage;
    navigateTo(HomePages::about);
}

void HomePageState::returnFromAbout() {
    // Nothing remembered (About reached by Page Back, or the window started on it): the
    // window's own start page.
    const int target = m_aboutReturnPage.value_or(startPage());
    m_aboutReturnPage.reset();
    if (target != HomePages::about) {
        navigateTo(target);
        return;
    }
    // About is this window's own page (the launcher's logo opened it): returning to it would
    // leave the button dead, so "Continue to Chat Center" goes where the Chat Center tile goes.
    [[maybe_unused]] QCoro::Task<> opening = showHorizontalDestination(HomePages::chatCenter);
}

void HomePageState::goPageBack() {
    if (m_backPages.isEmpty())
        return;
    clearChatCenterMessage();
    m_forwardPages.append(m_currentPage);
    m_currentPage = m_backPages.takeLast();
    rebuild();
}

void HomePageState::goPageForward() {
    if (m_forwardPages.isEmpty())
        return;
    clearChatCenterMessage();
    m_backPages.append(m_currentPage);
    m_currentPage = m_forwardPages.takeLast();
    rebuild();
}

// ---- Destinations.

std::function<void()> HomePageState::destinationAt(QPoint windowPosition) const {
    for (const auto& [page, key] : m_destinationKeys) {
        const QToolButton* tile = m_tiles.value(page);
        if (!tile || !tile->isVisible() || tile->size().isEmpty())
            continue;
        const QRect rect(tile->mapTo(tile->window(), QPoint(0, 0)), tile->size());
        // QRect::contains takes the right and bottom edges as outside, as wanted.
        if (!rect.contains(windowPosition))
            continue;
        if (!m_destinationActions.contains(page))
            return {};
        QPointer<const HomePageState> self(this);
        return [self, page = page] {
            if (!self || !self->m_mounted)
                return;
            const auto action = self->m_destinationActions.value(page);
            if (action)
                action();
        };
    }
    return {};
}

QCoro::Task<> HomePageState::showHorizontalDestination(int page) {
    // The window processes fall back to the page in place when its window could not start.
    return m_processes->showHorizontalDestination(page);
}

QCoro::Task<> HomePageState::showHorizontalToolBoxWindow() {
    return m_processes->showHorizontalToolBoxWindow();
}

void HomePageState::activateLogo() {
    if (verticalForm())
        showVerticalLogoDestination();
    else if (m_kind != HomeWindowKind::launcher)
        openAboutFromLogo();
    else
        showHorizontalDestination(HomePages::about);
}

void HomePageState::closeToolBoxAppWindow() {
    [[maybe_unused]] QCoro::Task<bool> closing = m_windowPresentation.closeWindow();
}

void HomePageState::setCommunicationSchedulingEnabled(bool enabled) {
    m_communicationSchedulingEnabled = enabled;
    rebuild();
    // Every other window process follows, their Communication Centers included.
    if (m_args.onCommunicationSchedulingChanged)
        m_args.onCommunicationSchedulingChanged(enabled);
}

void HomePageState::openShareNowFromCommunicationCenter() {
    if (m_chatCenter)
        m_chatCenter->showShare();
}

void HomePageState::openSchedulesFromCommunicationCenter() {
    if (m_chatCenter)
        m_chatCenter->showSchedules();
}

// ---- Page bar.

QToolButton* HomePageState::topDestination(int page, QWidget* parent, bool vertical) {
    auto* tile = new QToolButton(parent);
    QString key;
    for (const auto& [keyPage, keyName] : m_destinationKeys)
        if (keyPage == page)
            key = keyName;
    if (key.isEmpty()) {
        key = QStringLiteral("home-destination-%1").arg(page);
        m_destinationKeys.append({page, key});
    }
    tile->setObjectName(key);
    tile->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tile->setCursor(Qt::PointingHandCursor);
    m_tiles.insert(page, tile);
    m_verticalTiles.insert(page, vertical);
    QPointer<HomePageState> self(this);
    connect(tile, &QToolButton::clicked, this, [self, page] {
        if (self && self->m_destinationActions.contains(page))
            self->m_destinationActions.value(page)();
    });
    styleTile(tile, page);
    refreshPageBar();
    return tile;
}

QToolButton* HomePageState::topActionDestination(std::function<void()> action, QWidget* parent) {
    auto* tile = new QToolButton(parent);
    const int page = HomePages::toolBoxWindow;
    bool known = false;
    for (const auto& entry : m_destinationKeys)
        known = known || entry.first == page;
    if (!known)
        m_destinationKeys.append({page, QStringLiteral("home-destination-toolbox")});
    tile->setObjectName(QStringLiteral("home-destination-toolbox"));
    tile->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tile->setCursor(Qt::PointingHandCursor);
    m_tiles.insert(page, tile);
    m_verticalTiles.insert(page, false);  // the vertical panel marks its own
    connect(tile, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    styleTile(tile, page);
    return tile;
}

void HomePageState::styleTile(QToolButton* tile, int page) const {
    // The launcher shows no page until a tile falls back to one, and the ToolBox window shows its
    // own: neither marks a page it does not show.
    const bool selected = page == HomePages::toolBoxWindow ? m_kind == HomeWindowKind::toolBoxWindow
                                                           : m_kind != HomeWindowKind::toolBoxWindow &&
                                                                 m_pageMarked && page == m_currentPage;
    tile->setStyleSheet(tileStyleSheet(QColor::fromRgba(destinationAccent(page)), selected));
    tile->setProperty("vexaSelected", selected);
    PageBarTiles::setFullText(tile, destinationLabel(page, m_args.language));
    // White icon, the outline form unless selected. The 52-high bar leaves a tile room for one
    // line, so the icon goes beside the label. The vertical panel is only 40 wider than its
    // widest label, no room for an icon, and without the icon font a tile keeps its label alone.
    const QIcon icon = m_verticalTiles.value(page)
                           ? QIcon()
                           : MaterialIcons::shared().icon(destinationIconName(page), kTileIconSize, Qt::white,
                                                          selected ? MaterialIcons::Form::filled
                                                                   : MaterialIcons::Form::outline);
    tile->setIcon(icon);
    tile->setIconSize(QSize(kTileIconSize, kTileIconSize));
    tile->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
}

void HomePageState::styleOverflowTile(QToolButton* more) const {
    const QString label = AppLanguage::t(m_args.language, QStringLiteral("More…"), QStringLiteral("更多…"),
                                         QStringLiteral("更多…"), QStringLiteral("Más…"));
    more->setToolTip(label);
    more->setAccessibleName(label);
    more->setStyleSheet(tileStyleSheet(QColor(0x8A, 0x9A, 0x9E), false));
    more->setIcon(MaterialIcons::shared().icon(QStringLiteral("more_horiz"), kTileIconSize, Qt::white));
    more->setIconSize(QSize(kTileIconSize, kTileIconSize));
    // Without the icon font the tile shows its label.
    more->setText(label);
    more->setToolButtonStyle(more->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

QWidget* HomePageState::pageNavigationControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("home-page-navigation"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_backButton = new QToolButton(box);
    m_backButton->setObjectName(QStringLiteral("page-back-right"));
    m_backButton->setIcon(box->style()->standardIcon(QStyle::SP_ArrowBack));
    m_backButton->setToolTip(QStringLiteral("Page Back (Alt+Left)"));
    m_backButton->setAccessibleName(QStringLiteral("Page Back (Alt+Left)"));
    m_backButton->setAutoRaise(true);
    m_backButton->setStyleSheet(kCompactButtonStyle);
    m_forwardButton = new QToolButton(box);
    m_forwardButton->setObjectName(QStringLiteral("page-forward-right"));
    m_forwardButton->setIcon(box->style()->standardIcon(QStyle::SP_ArrowForward));
    m_forwardButton->setToolTip(QStringLiteral("Page Forward (Alt+Right)"));
    m_forwardButton->setAccessibleName(QStringLiteral("Page Forward (Alt+Right)"));
    m_forwardButton->setAutoRaise(true);
    m_forwardButton->setStyleSheet(kCompactButtonStyle);
    row->addWidget(m_backButton);
    row->addWidget(m_forwardButton);
    QPointer<HomePageState> self(this);
    connect(m_backButton, &QToolButton::clicked, this, [self] {
        if (self)
            self->preserveVerticalMenuPosition([self] {
                if (self)
                    self->goPageBack();
            });
    });
    connect(m_forwardButton, &QToolButton::clicked, this, [self] {
        if (self)
            self->preserveVerticalMenuPosition([self] {
                if (self)
                    self->goPageForward();
            });
    });
    refreshPageBar();
    return box;
}

void HomePageState::refreshPageBar() {
    QPointer<HomePageState> self(this);
    m_destinationActions.clear();
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) {
        QToolButton* tile = it.value();
        const int page = it.key();
        if (!tile)
            continue;
        styleTile(tile, page);
        if (page == HomePages::toolBoxWindow)
            continue;
        if (m_verticalTiles.value(page))
            m_destinationActions.insert(page, [self, page] {
                if (self)
                    self->showVerticalDestination(page);
            });
        else
            m_destinationActions.insert(page, [self, page] {
                if (self)
                    self->showHorizontalDestination(page);
            });
    }
    if (m_backButton)
        m_backButton->setEnabled(!m_backPages.isEmpty());
    if (m_forwardButton)
        m_forwardButton->setEnabled(!m_forwardPages.isEmpty());
}

// ---- Profile chooser.

QCoro::Task<> HomePageState::chooseProfile() {
    QPointer<HomePageState> self(this);
    QStringList names;
    try {
        // The default profile is made under its lock in the file-work queue, never in this turn.
        const FileWork where = m_args.fileWork ? m_args.fileWork() : FileWork::OnWorkerThread;
        QCoro::Task<QStringList> listing = runFileWork(where, [] { return SessionProfileService().names(); });
        names = co_await std::move(listing);
    } catch (const std::exception&) {
        // An unreadable profile folder still lets the user type a name.
        names = {SessionProfileService::cleanName(QString())};
    }
    if (!self || !m_mounted)
        co_return;
    const ProfileDialog profile = profileDialog(m_host, names, m_args.assistantName);
    const QPointer<QLineEdit> name(profile.name);
    QCoro::Task<bool> answered = askAccepted(profile.dialog, profile.cancel, profile.use);
    const bool use = co_await answered;
    if (!self)
        co_return;
    std::optional<QString> chosen;
    if (use && name)
        chosen = name->text();
    platform::Clock* clock = m_clock;
    co_await clock->delay(kProfileReleaseDelay);
    if (!chosen || !self || !self->m_mounted || !self->m_args.onAssistantNameChanged)
        co_return;
    runCallback(self->m_args.onAssistantNameChanged, *chosen);
}

// ---- Lifecycle.

void HomePageState::initState() {
    if (m_initialised)
        return;
    m_initialised = true;
    m_currentPage = startPage();
    m_lifecycle = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                          &HomePageState::didChangeAppLifecycleState);
    m_modes->loadExperimentalNavigation();
    QPointer<HomePageState> self(this);
    if (m_kind == HomeWindowKind::launcher) {
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted)
                self->launcherAfterFirstFrame();
        });
    }
    if (m_kind == HomeWindowKind::toolBoxWindow)
        m_processes->installToolBoxMenuHandler();
    if (m_dos) {
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted && self->m_dos) [[maybe_unused]]
                QCoro::Task<> starting = self->m_dos->startDosApp();
        });
    }
}

QCoro::Task<> HomePageState::launcherAfterFirstFrame() {
    QPointer<HomePageState> self(this);
    co_await m_modes->showHorizontalLauncherWindow();
    if (!self || !self->m_mounted)
        co_return;
    self->m_modes->startWindowPositionTracking();
    // Not awaited: its first pass talks to the runner while the launcher goes on.
    [[maybe_unused]] QCoro::Task<> starting = self->m_cleanBackground->initializeCleanBackground();
}

void HomePageState::setArgs(HomePageArgs args) {
    HomePageArgs old = std::exchange(m_args, std::move(args));
    // The window's kind and start page come from the process's switches and never change.
    m_args.contentPage = old.contentPage;
    m_args.isChildWindow = old.isChildWindow;
    m_args.openToolbox = old.openToolbox;
    m_args.toolboxChild = old.toolboxChild;
    didUpdateWidget(old);
    rebuild();
}

void HomePageState::didUpdateWidget(const HomePageArgs& oldArgs) {
    if (m_args.communicationSchedulingEnabled != oldArgs.communicationSchedulingEnabled)
        m_communicationSchedulingEnabled = m_args.communicationSchedulingEnabled;
    if (m_args.homePath != oldArgs.homePath) {
        // A new key: this window's Chat Center is discarded and built anew for the project. Its
        // unsent prompt goes to the working draft first, which the new one takes over.
        if (m_chatCenter) [[maybe_unused]]
            QCoro::Task<> saving = m_chatCenter->saveWorkingDraft();
        ++m_chatCenterKey;
        m_chatCenter = nullptr;
    }
    if (m_args.fontScale != oldArgs.fontScale && verticalForm()) {
        QPointer<HomePageState> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted && self->verticalForm())
                self->showCompactWindow();
        });
    }
}

void HomePageState::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Inactive and suspended stand for the application going to the background; hidden and
    // active do not.
    if (!m_mounted || (state != Qt::ApplicationInactive && state != Qt::ApplicationSuspended))
        return;
    rememberCurrentWindowModeState();
    if (m_chatCenter)
        m_chatCenter->saveWorkingDraft();
}

void HomePageState::dispose() {
    if (!m_mounted)
        return;
    m_mounted = false;
    // Removes the ToolBox-menu handler and ends the ToolBox apps started here; page windows
    // and the ToolBox window started from here live on.
    m_processes->dispose();
    m_modes->stopWindowPositionTracking();
    if (m_dos)
        m_dos->dispose();
    if (m_cleanBackground)
        m_cleanBackground->dispose();
    disconnect(m_lifecycle);
}

// ==== Calls into the other shell components.

QCoro::Task<bool> HomePageState::openFirstLevelWindow(int page) {
    if (page == HomePages::toolBoxWindow)
        return m_processes->openFirstLevelWindow(HomePages::chatCenter, true);
    return m_processes->openFirstLevelWindow(page);
}

QCoro::Task<> HomePageState::emergencyRestoreWindow() { return m_modes->emergencyRestoreWindow(); }

QCoro::Task<> HomePageState::rememberCurrentWindowModeState() {
    return m_modes->rememberCurrentWindowModeState();
}

QCoro::Task<bool> HomePageState::showCompactWindow() { return m_modes->showCompactWindow(); }

QCoro::Task<> HomePageState::showVerticalDestination(int page) {
    return m_modes->showVerticalDestination(page);
}

QCoro::Task<> HomePageState::showVerticalLogoDestination() { return m_modes->showVerticalLogoDestination(); }

QCoro::Task<> HomePageState::preserveVerticalMenuPosition(std::function<void()> action) {
    return m_modes->preserveVerticalMenuPosition(std::move(action));
}

QWidget* HomePageState::layoutToggle(QWidget* parent) { return m_modes->layoutToggle(parent); }

QWidget* HomePageState::compactVerticalHeader(QWidget* parent) {
    return m_modes->compactVerticalHeader(parent);
}

QWidget* HomePageState::verticalNavigationPanel(QWidget* parent, QSize constraints) {
    return m_modes->verticalNavigationPanel(parent, constraints);
}

QWidget* HomePageState::verticalDestination(int page, QWidget* parent) {
    if (page != HomePages::toolBoxWindow)
        return topDestination(page, parent, true);
    WindowModes* modes = m_modes.get();
    QPointer<HomePageState> self(this);
    QToolButton* tile = topActionDestination(
        [self, modes] {
            if (self) [[maybe_unused]]
                QCoro::Task<> opening = modes->showVerticalToolBoxWindow();
        },
        parent);
    m_verticalTiles.insert(HomePages::toolBoxWindow, true);
    styleTile(tile, HomePages::toolBoxWindow);
    return tile;
}

QWidget* HomePageState::toolBoxPage(QWidget* parent) {
    return m_toolBox ? m_toolBox->toolBoxPage(parent) : nullptr;
}

QWidget* HomePageState::dosModePage(QWidget* parent) { return m_dos ? m_dos->dosModePage(parent) : nullptr; }

QWidget* HomePageState::dosCommandGuidePage(QWidget* parent) {
    return m_dos ? m_dos->dosCommandGuidePage(parent) : nullptr;
}

QWidget* HomePageState::hotKeysButton(QWidget* parent, bool verticalFirstRow) {
    return m_hotKeys ? m_hotKeys->hotKeysButton(parent, verticalFirstRow) : nullptr;
}

// ==== End of the calls.

}  // namespace vexa::app
