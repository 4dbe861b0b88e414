#include "app/screens/home_page_state.h"

#include "app/controls/draggable_dialog.h"
#include "app/screens/chat_center_page.h"
#include "app/screens/placeholder_page.h"
#include "app/services/app_language.h"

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

#include <exception>

namespace vexa::app {

namespace {

std::unique_ptr<PeriodicTimer> makeTimer(const PeriodicTimerFactory& factory) {
    if (factory)
        return factory();
    return std::make_unique<QtPeriodicTimer>();
}

// A page without a window of its own: the ToolBox page, DOS mode and its guide stand here
// until their components are wired in.
QWidget* placeholderScreen(QWidget* parent, const QString& title, const QString& prefix) {
    auto* page = new QWidget(parent);
    page->setObjectName(prefix + QStringLiteral("-page"));
    placeholderCard(page, title, prefix);
    return page;
}

// Icon buttons of the page bar: no outline, a light tint under the pointer.
const QString kCompactButtonStyle =
    QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; border-radius: 6px; }"
                   " QToolButton:hover { background: rgba(128, 128, 128, 48); }"
                   " QToolButton:disabled { background: transparent; }");

}  // namespace

HomePageState::HomePageState(HomePageArgs args, platform::Clock& clock, PeriodicTimerFactory timerFactory,
                             QObject* parent)
    : QObject(parent), m_args(std::move(args)),
      m_kind(homeWindowKindFor(m_args.isChildWindow, m_args.openToolbox, m_args.toolboxChild)),
      m_clock(&clock), m_timerFactory(std::move(timerFactory)), m_windowPresentation(), m_dosBatch() {
    m_currentPage = startPage();
    for (int slot = 1; slot <= DosBatchService::kSlotCount; ++slot)
        m_dosEntries.append(DosBatchEntry{slot, DosBatchService::defaultBatchName(slot)});
}

HomePageState::~HomePageState() { dispose(); }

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

void HomePageState::stopDosRefresh() {
    if (m_dosRefreshTimer)
        m_dosRefreshTimer->stop();
}

void HomePageState::navigateTo(int page) {
    if (page == m_currentPage && !m_dosMode)
        return;
    clearChatCenterMessage();
    stopDosRefresh();
    m_dosMode = false;
    m_dosGuide = false;
    m_backPages.append(m_currentPage);
    m_forwardPages.clear();
    m_currentPage = page;
    rebuild();
}

void HomePageState::openHelp(const QString& section, std::optional<int> returnPage) {
    clearChatCenterMessage();
    stopDosRefresh();
    if (m_currentPage != HomePages::help) {
        m_backPages.append(m_currentPage);
        m_forwardPages.clear();
    }
    m_dosMode = false;
    m_dosGuide = false;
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
    const int target = m_aboutReturnPage.value_or(startPage());
    m_aboutReturnPage.reset();
    navigateTo(target);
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
        return [self, page] {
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
    QPointer<HomePageState> self(this);
    bool handled = false;
    if (m_openFirstLevelWindow)
        handled = co_await m_openFirstLevelWindow(page);
    else
        handled = co_await openFirstLevelWindow(page);
    if (handled || !self || !self->m_mounted)
        co_return;
    if (page == HomePages::help)
        self->openHelp(kTopSection);
    else
        self->navigateTo(page);
}

void HomePageState::showHorizontalToolBoxWindow() {
    // The result does not matter: the ToolBox has no page of its own to fall back to.
    if (m_openFirstLevelWindow)
        m_openFirstLevelWindow(HomePages::toolBoxWindow);
    else
        openFirstLevelWindow(HomePages::toolBoxWindow);
}

void HomePageState::activateLogo() {
    if (m_verticalForm)
        showVerticalLogoDestination();
    else if (m_kind != HomeWindowKind::launcher)
        openAboutFromLogo();
    else
        showHorizontalDestination(HomePages::about);
}

void HomePageState::setCommunicationSchedulingEnabled(bool enabled) {
    m_communicationSchedulingEnabled = enabled;
    rebuild();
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
    connect(tile, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    styleTile(tile, page);
    return tile;
}

void HomePageState::styleTile(QToolButton* tile, int page) const {
    const bool selected = page != HomePages::toolBoxWindow && page == m_currentPage;
    const QColor accent = QColor::fromRgba(destinationAccent(page));
    QColor hover = accent;
    hover.setAlpha(56);
    // Selected tiles stand higher and have a stronger outline.
    tile->setStyleSheet(QStringLiteral("QToolButton { background: #071216; color: #E8F1F2;"
                                       " border: %1px solid %2; border-radius: 10px; padding: 4px 12px;"
                                       " margin-top: %3px; margin-bottom: %4px; }"
                                       " QToolButton:hover { background: %5; }")
                            .arg(selected ? 2 : 1)
                            .arg(accent.name(QColor::HexRgb))
                            .arg(selected ? 1 : 5)
                            .arg(selected ? 5 : 1)
                            .arg(hover.name(QColor::HexArgb)));
    tile->setProperty("vexaSelected", selected);
    tile->setText(destinationLabel(page, m_args.language));
    tile->setToolTip(tile->text());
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

std::optional<QString> HomePageState::runProfileDialog(const QStringList& names) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* existing = new QComboBox(content);
    existing->setObjectName(QStringLiteral("profile-existing"));
    existing->setAccessibleName(QStringLiteral("Existing profile"));
    existing->addItems(names);
    existing->setCurrentIndex(names.indexOf(m_args.assistantName));
    auto* name = new QLineEdit(m_args.assistantName, content);
    name->setObjectName(QStringLiteral("profile-name"));
    name->setAccessibleName(QStringLiteral("Name"));
    layout->addWidget(new QLabel(QStringLiteral("Existing profile"), content));
    layout->addWidget(existing);
    layout->addWidget(new QLabel(QStringLiteral("Name"), content));
    layout->addWidget(name);
    connect(existing, &QComboBox::textActivated, name, &QLineEdit::setText);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("profile-cancel"));
    auto* use = new QPushButton(QStringLiteral("Use Profile"));
    use->setObjectName(QStringLiteral("profile-use"));
    use->setAutoDefault(false);
    cancel->setAutoDefault(false);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kProfileDialogTitle);
    options.content = content;
    options.actions = {cancel, use};
    QPointer<DraggableDialog> dialog = new DraggableDialog(m_host, options);
    dialog->setObjectName(QStringLiteral("profile-dialog"));
    dialog->setFixedWidth(kProfileDialogWidth);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(use, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(name, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    name->setFocus();

    const int result = m_runDialog ? m_runDialog(*dialog) : dialog->exec();
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted)
        chosen = name->text();
    if (dialog)
        dialog->deleteLater();
    return chosen;
}

QCoro::Task<> HomePageState::chooseProfile() {
    QPointer<HomePageState> self(this);
    QStringList names;
    try {
        names = m_profiles.names();
    } catch (const std::exception&) {
        // An unreadable profile folder still lets the user type a name.
        names = {SessionProfileService::cleanName(QString())};
    }
    if (!m_mounted)
        co_return;
    const std::optional<QString> chosen = runProfileDialog(names);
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
    loadExperimentalNavigation();
    QPointer<HomePageState> self(this);
    if (m_kind == HomeWindowKind::launcher) {
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted)
                self->launcherAfterFirstFrame();
        });
    }
    if (m_kind == HomeWindowKind::toolBoxWindow) {
        m_windowPresentation.setToolBoxMenuHandler([self] {
            if (self && self->m_mounted)
                self->restoreToolBoxMenu();
        });
    }
    if (m_kind == HomeWindowKind::toolBoxApp && m_args.toolboxChild == ToolBoxApps::dos) {
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted)
                self->dosAppAfterFirstFrame();
        });
    }
}

QCoro::Task<> HomePageState::launcherAfterFirstFrame() {
    QPointer<HomePageState> self(this);
    co_await showHorizontalLauncherWindow();
    if (!self || !self->m_mounted)
        co_return;
    self->startWindowPositionTracking();
    co_await self->initializeCleanBackground();
}

QCoro::Task<> HomePageState::dosAppAfterFirstFrame() {
    QPointer<HomePageState> self(this);
    m_dosMode = true;
    rebuild();
    co_await loadDosList();
    if (!self || !self->m_mounted)
        co_return;
    self->startDosRefresh();
}

void HomePageState::startDosRefresh() {
    if (!m_dosRefreshTimer)
        m_dosRefreshTimer = makeTimer(m_timerFactory);
    // The timer belongs to the state, so its tick never outlives it.
    m_dosRefreshTimer->start(kDosRefreshInterval, [this] { refreshDosList(); });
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
    if (m_args.homePath != oldArgs.homePath) {
        // A new key: this window's Chat Center is discarded and built anew for the project.
        ++m_chatCenterKey;
        m_chatCenter = nullptr;
    }
    if (m_args.fontScale != oldArgs.fontScale && m_verticalForm) {
        QPointer<HomePageState> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted && self->m_verticalForm)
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
    if (m_kind == HomeWindowKind::toolBoxWindow && m_initialised)
        m_windowPresentation.setToolBoxMenuHandler({});
    if (m_dosRefreshTimer)
        m_dosRefreshTimer->stop();
    stopWindowPositionTracking();
    stopCleanBackground();
    // Page windows and the ToolBox window started from here live on.
    endStartedToolBoxApps();
    disconnect(m_lifecycle);
}

// ==== Calls out to the other shell components. Each does the least until wired in.

QCoro::Task<bool> HomePageState::openFirstLevelWindow(int page) {
    // No window process is started yet: the destination navigates in place.
    Q_UNUSED(page);
    co_return false;
}

void HomePageState::restoreToolBoxMenu() {}

void HomePageState::loadExperimentalNavigation() {}

QCoro::Task<bool> HomePageState::showHorizontalLauncherWindow() { co_return false; }

void HomePageState::startWindowPositionTracking() {}

QCoro::Task<> HomePageState::emergencyRestoreWindow() { co_return; }

QCoro::Task<> HomePageState::rememberCurrentWindowModeState() { co_return; }

QCoro::Task<bool> HomePageState::showCompactWindow() { co_return false; }

QCoro::Task<> HomePageState::showVerticalDestination(int page) {
    // Without the vertical panel a vertical tile behaves as a horizontal one.
    co_await showHorizontalDestination(page);
}

QCoro::Task<> HomePageState::showVerticalLogoDestination() { co_return; }

QCoro::Task<> HomePageState::preserveVerticalMenuPosition(std::function<void()> action) {
    if (action)
        action();
    co_return;
}

QWidget* HomePageState::layoutToggle(QWidget* parent) {
    Q_UNUSED(parent);
    return nullptr;
}

QWidget* HomePageState::compactVerticalHeader(QWidget* parent) {
    Q_UNUSED(parent);
    return nullptr;
}

QWidget* HomePageState::verticalNavigationPanel(QWidget* parent, QSize constraints) {
    Q_UNUSED(parent);
    Q_UNUSED(constraints);
    return nullptr;
}

QWidget* HomePageState::toolBoxPage(QWidget* parent) {
    return placeholderScreen(parent, QStringLiteral("ToolBox"), QStringLiteral("toolbox"));
}

QCoro::Task<> HomePageState::loadDosList(bool silent) {
    Q_UNUSED(silent);
    co_return;
}

QWidget* HomePageState::dosModePage(QWidget* parent) {
    return placeholderScreen(parent, QStringLiteral("DOS Mode"), QStringLiteral("dos-mode"));
}

QWidget* HomePageState::dosCommandGuidePage(QWidget* parent) {
    return placeholderScreen(parent, QStringLiteral("DOS Command Guide"),
                             QStringLiteral("dos-command-guide"));
}

void HomePageState::refreshDosList() {}

QCoro::Task<> HomePageState::initializeCleanBackground() { co_return; }

QWidget* HomePageState::hotKeysButton(QWidget* parent) {
    Q_UNUSED(parent);
    return nullptr;
}

void HomePageState::stopWindowPositionTracking() {}

void HomePageState::stopCleanBackground() {}

void HomePageState::endStartedToolBoxApps() {}

// ==== End of the calls out.

}  // namespace vexa::app
