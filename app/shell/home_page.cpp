#include "app/shell/home_page.h"

#include "app/chat/chat_center_page.h"
#include "app/communication/communication_center_page.h"
#include "app/communication/schedule_manager_dialog.h"
#include "app/communication/share_dialog.h"
#include "app/draft/reading_view_dialog.h"
#include "app/files/files_page.h"
#include "app/markup/quick_markup_dialog.h"
#include "app/pages/about_vexa_ai_page.h"
#include "app/pages/help_page.h"
#include "app/pages/vexa_ai_extended_page.h"
#include "app/providers/ai_selection_page.h"
#include "app/settings/settings_page.h"
#include "app/shell/page_bar_tiles.h"
#include "app/shell/window_processes.h"
#include "app/ui/packaged_assets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

// The vertical form's edge: drawn over everything, transparent to the pointer, following
// its parent's size.
class EdgeBorder : public QWidget {
public:
    explicit EdgeBorder(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("home-vertical-border"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
        // Made after its parent may have been shown, so it shows itself.
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = QColor::fromRgba(HomePage::kVerticalBorder);
        const int w = width(), h = height();
        painter.fillRect(0, 0, 2, h, colour);
        painter.fillRect(w - 2, 0, 2, h, colour);
        painter.fillRect(0, h - 2, w, 2, colour);
    }
};

QWidget* plainFill(QWidget* parent) {
    auto* fill = new QWidget(parent);
    fill->setObjectName(QStringLiteral("home-launcher-fill"));
    fill->setAttribute(Qt::WA_StyledBackground);
    fill->setStyleSheet(QStringLiteral("QWidget#home-launcher-fill { background: %1; }")
                            .arg(QColor::fromRgba(HomePage::kLauncherFill).name(QColor::HexRgb)));
    return fill;
}

}  // namespace

QString HomePage::logoAssetPath() { return packagedAssetPath(kLogoAsset); }

HomePage::HomePage(HomePageArgs args, platform::Clock& clock, PeriodicTimerFactory timerFactory,
                   QWidget* parent, HomeShellEnvironment environment)
    : QWidget(parent), m_state(new HomePageState(std::move(args), clock, std::move(timerFactory), this,
                                                 std::move(environment))) {
    setObjectName(QStringLiteral("home-page"));
    m_state->setHost(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("home-body"));
    m_bodyStack = new QStackedLayout(m_body);
    m_bodyStack->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_body, 1);

    if (m_state->kind() != HomeWindowKind::toolBoxApp) {
        // The shortcuts act anywhere inside the shell; the shell takes the focus at start.
        setFocusPolicy(Qt::StrongFocus);
        const auto shortcut = [this](QKeySequence keys, auto action) {
            auto* s = new QShortcut(keys, this);
            s->setContext(Qt::WidgetWithChildrenShortcut);
            s->setAutoRepeat(true);
            connect(s, &QShortcut::activated, m_state, action);
        };
        shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &HomePageState::goPageBack);
        shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), &HomePageState::goPageForward);
        auto* restore = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
        restore->setContext(Qt::WidgetWithChildrenShortcut);
        connect(restore, &QShortcut::activated, m_state, [state = QPointer<HomePageState>(m_state)] {
            if (state)
                state->emergencyRestoreWindow();
        });
    }

    connect(m_state, &HomePageState::changed, this, &HomePage::refresh);
    m_state->initState();
    refresh();
    if (m_state->kind() != HomeWindowKind::toolBoxApp)
        setFocus();
}

HomePage::~HomePage() { m_state->dispose(); }

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const HomeWindowKind kind = m_state->kind();
    if ((kind == HomeWindowKind::launcher || kind == HomeWindowKind::toolBoxWindow) && window() != this &&
        window() != m_closeWatched) {
        if (m_closeWatched)
            m_closeWatched->removeEventFilter(this);
        m_closeWatched = window();
        m_closeWatched->installEventFilter(this);
    }
    if (kind == HomeWindowKind::toolBoxApp)
        return;
    // The shortcuts need the focus inside the shell. The view this shell replaced, or the
    // window that holds it, may have kept the focus; it is taken once the show has settled.
    QPointer<HomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        // While the window is inactive, the widget it will give the focus back to counts; a
        // dialog of its own window keeps its focus.
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            focus = self->window()->focusWidget();
        if (!focus || (focus->window() == self->window() && focus != self && !self->isAncestorOf(focus)))
            self->setFocus();
    });
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_closeWatched && event->type() == QEvent::Close)
        m_state->windowProcesses().closeDependentWindows();
    return QWidget::eventFilter(watched, event);
}

void HomePage::setArgs(HomePageArgs args) { m_state->setArgs(std::move(args)); }

QWidget* HomePage::bodyWidget() const {
    if (m_state->kind() == HomeWindowKind::toolBoxApp)
        return m_app;
    return m_bodyStack->currentWidget();
}

QWidget* HomePage::page(int index) const {
    if (!m_pageStack || index < 0 || index >= HomePages::count)
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

void HomePage::discard(QPointer<QWidget>& widget) {
    if (!widget)
        return;
    m_bodyStack->removeWidget(widget);
    // It may be the page whose button brought us here.
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

void HomePage::refresh() {
    if (!m_state->mounted())
        return;
    const bool newAppearance = m_builtAppearance != m_state->args().appearance;
    m_builtAppearance = m_state->args().appearance;
    if (newAppearance) {
        discard(m_dos);
        discard(m_toolBox);
    }
    if (m_state->kind() == HomeWindowKind::toolBoxApp) {
        refreshApp(newAppearance);
        return;
    }
    ensureBar();
    m_state->refreshPageBar();

    Body body = Body::pages;
    if (m_state->kind() == HomeWindowKind::launcher)
        body = Body::fill;
    else if (m_state->dosMode())
        body = Body::dos;
    else if (m_state->kind() == HomeWindowKind::toolBoxWindow &&
             m_state->currentPage() == m_state->startPage())
        body = Body::toolBox;
    showBody(body);
}

void HomePage::refreshApp(bool newAppearance) {
    const HomePageArgs& a = m_state->args();
    const QString& id = *a.toolboxChild;
    if (id == ToolBoxApps::dos) {
        // The guide replaces the DOS page while it is open.
        if (!m_app || m_dosShowsGuide != m_state->dosGuide() || newAppearance) {
            if (m_app) {
                m_layout->removeWidget(m_app);
                m_app->hide();
                m_app->deleteLater();
            }
            m_dosShowsGuide = m_state->dosGuide();
            m_app = m_dosShowsGuide ? m_state->dosCommandGuidePage(this) : m_state->dosModePage(this);
            if (m_app)
                m_layout->addWidget(m_app, 1);
        }
        m_body->hide();
        return;
    }
    if (!m_app) {
        if (id == ToolBoxApps::draft) {
            auto* draft = new ReadingViewDialog({QString(), a.language, false, a.homePath}, this);
            // Closing the app's only screen ends the app: the editor's tear-down keeps the
            // draft first.
            connect(draft, &ReadingViewDialog::closeRequested, this, [this, draft] {
                draft->state().dispose();
                m_state->closeToolBoxAppWindow();
            });
            m_app = draft;
        } else if (id == ToolBoxApps::markup) {
            auto* markup = new QuickMarkupDialog({a.language}, this);
            // The window's own close button asks before unsaved work is lost, as Close does.
            markup->guardWindowClose();
            connect(markup, &QuickMarkupDialog::closeRequested, this,
                    [this] { m_state->closeToolBoxAppWindow(); });
            m_app = markup;
        } else {
            auto* label = new QLabel(kUnknownToolBoxApp, this);
            label->setObjectName(QStringLiteral("home-unknown-toolbox-app"));
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            m_app = label;
        }
        m_layout->addWidget(m_app, 1);
        m_body->hide();
    }
    if (auto* draft = qobject_cast<ReadingViewDialog*>(m_app.data())) {
        ReadingViewDialogArgs args = draft->args();
        args.language = a.language;
        args.homePath = a.homePath;
        draft->setArgs(args);
    } else if (auto* markup = qobject_cast<QuickMarkupDialog*>(m_app.data())) {
        markup->setArgs({a.language});
    }
}

void HomePage::ensureBar() {
    const bool vertical = m_state->verticalForm();
    if (m_bar && vertical == m_barVertical && m_barLanguage == m_state->args().language)
        return;
    if (m_bar) {
        // Out of the shell at once, so nothing finds its tiles by name; deleted later, as
        // one of its buttons may be what brought us here.
        m_layout->removeWidget(m_bar);
        m_bar->hide();
        m_bar->setParent(nullptr);
        m_bar->deleteLater();
    }
    m_barVertical = vertical;
    m_barLanguage = m_state->args().language;
    QWidget* bar = vertical ? m_state->compactVerticalHeader(this) : nullptr;
    if (!bar)
        bar = buildHorizontalBar();
    m_bar = bar;
    m_layout->insertWidget(0, bar);
}

QWidget* HomePage::buildHorizontalBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("home-page-bar"));
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(kTitleSpacing);

    QToolButton* logo = logoButton(QPixmap(logoAssetPath()), QSize(kLogoWidth, kLogoHeight),
                                   QSize(kLogoWidth + 4, kLogoHeight), QStringLiteral("VexaAI"), bar);
    logo->setObjectName(QStringLiteral("vexaai-logo-home"));
    logo->setToolTip(kLogoLabel);
    logo->setAccessibleName(kLogoLabel);
    QPointer<HomePageState> state(m_state);
    connect(logo, &QToolButton::clicked, this, [state] {
        if (state)
            state->activateLogo();
    });
    row->addWidget(logo);

    if (m_state->kind() == HomeWindowKind::launcher)
        if (QWidget* toggle = m_state->layoutToggle(bar))
            row->addWidget(toggle);

    // The destinations fit the bar's width: their labels are cut, or shown as icons, before
    // any of them (Help last) leaves the window.
    auto* tiles = new PageBarTiles(bar);
    tiles->setObjectName(QStringLiteral("home-destinations"));
    for (int page : HomePageState::destinationOrder()) {
        if (page == HomePages::toolBoxWindow)
            tiles->addTile(m_state->topActionDestination(
                [state] {
                    if (state) [[maybe_unused]]
                        QCoro::Task<> opening = state->showHorizontalToolBoxWindow();
                },
                tiles));
        else
            tiles->addTile(m_state->topDestination(page, tiles));
    }
    m_state->styleOverflowTile(tiles->overflowTile());
    row->addWidget(tiles, 1);

    auto* hotKeys = new QWidget(bar);
    hotKeys->setObjectName(QStringLiteral("home-hot-keys-slot"));
    auto* hotKeysRow = new QHBoxLayout(hotKeys);
    hotKeysRow->setContentsMargins(0, 0, 0, 0);
    if (QWidget* button = m_state->hotKeysButton(hotKeys))
        hotKeysRow->addWidget(button);
    row->addWidget(hotKeys);
    row->addWidget(m_state->pageNavigationControls(bar));
    return bar;
}

void HomePage::showBody(Body body) {
    if (body != Body::dos)
        discard(m_dos);
    if (body != Body::toolBox)
        discard(m_toolBox);
    if (body != Body::pages && m_state->kind() == HomeWindowKind::toolBoxWindow && m_pageStack) {
        // The ToolBox window builds its pages only while it shows one.
        m_state->attachChatCenter(nullptr);
        QPointer<QWidget> stack(m_pageStack.data());
        discard(stack);
        m_pageStack = nullptr;
        m_pages = {};
    }

    QWidget* shown = nullptr;
    switch (body) {
    case Body::none:
        break;
    case Body::fill:
        if (!m_fill) {
            m_fill = plainFill(m_body);
            m_bodyStack->addWidget(m_fill);
        }
        if (m_state->verticalForm() && !m_verticalPanel) {
            // The panel's host covers the fill and centres the panel in it.
            m_verticalPanel = m_state->verticalNavigationPanel(m_fill, m_body->size());
            if (m_verticalPanel) {
                auto* cover = m_fill->layout() ? m_fill->layout() : new QVBoxLayout(m_fill);
                cover->setContentsMargins(0, 0, 0, 0);
                cover->addWidget(m_verticalPanel);
            }
            m_verticalBorder = new EdgeBorder(m_body);
        } else if (!m_state->verticalForm()) {
            if (m_verticalPanel) {
                m_verticalPanel->hide();
                m_verticalPanel->deleteLater();
                m_verticalPanel = nullptr;
            }
            if (m_verticalBorder) {
                m_verticalBorder->deleteLater();
                m_verticalBorder = nullptr;
            }
        }
        shown = m_fill;
        break;
    case Body::dos:
        if (!m_dos || m_dosShowsGuide != m_state->dosGuide()) {
            discard(m_dos);
            m_dosShowsGuide = m_state->dosGuide();
            m_dos = m_dosShowsGuide ? m_state->dosCommandGuidePage(m_body) : m_state->dosModePage(m_body);
            if (!m_dos)
                m_dos = new QWidget(m_body);
            m_bodyStack->addWidget(m_dos);
        }
        shown = m_dos;
        break;
    case Body::toolBox:
        if (!m_toolBox) {
            m_toolBox = m_state->toolBoxPage(m_body);
            if (!m_toolBox)
                m_toolBox = new QWidget(m_body);
            m_bodyStack->addWidget(m_toolBox);
        }
        shown = m_toolBox;
        break;
    case Body::pages:
        ensurePages();
        refreshPages();
        shown = m_pageStack;
        break;
    }
    m_shownBody = body;
    if (shown)
        m_bodyStack->setCurrentWidget(shown);
    if (m_verticalBorder)
        m_verticalBorder->raise();
}

void HomePage::ensurePages() {
    if (m_pageStack)
        return;
    m_pageStack = new QStackedWidget(m_body);
    m_pageStack->setObjectName(QStringLiteral("home-pages"));
    m_bodyStack->addWidget(m_pageStack);
    // A page is built when it is first shown, so the window's first frame does not wait for pages
    // it does not show; a built page stays alive. The Chat Center of a window that starts on
    // another page follows right after the first frame (see event()): the shell reaches its state
    // from every page (Hot Keys, sharing, closing) and its scheduled messages run in every window.
    for (int index = 0; index < HomePages::count; ++index)
        m_pageStack->addWidget(new QWidget(m_pageStack));
}

bool HomePage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && m_chatCenterAfterFirstFrame) {
        m_chatCenterAfterFirstFrame = false;
        // Queued behind the frame being painted, so that it reaches the screen first.
        QTimer::singleShot(0, this, [self = QPointer<HomePage>(this)] {
            if (self && self->m_pageStack && !self->page(HomePages::chatCenter) && self->m_state->mounted()) {
                self->replacePage(HomePages::chatCenter, self->buildChatCenter());
                self->m_pageStack->setCurrentIndex(self->m_state->currentPage());
            }
        });
    }
    return handled;
}

QWidget* HomePage::buildPage(int index) {
    const HomePageArgs& a = m_state->args();
    QPointer<HomePageState> s(m_state);
    // The callbacks reach the state only while it lives.
    switch (index) {
    case HomePages::chatCenter:
        return buildChatCenter();
    case HomePages::communicationCenter:
        return new CommunicationCenterPage({a.language,
                                            [s] {
                                                if (s)
                                                    s->openShareNowFromCommunicationCenter();
                                            },
                                            [s] {
                                                if (s)
                                                    s->openSchedulesFromCommunicationCenter();
                                            },
                                            m_state->communicationSchedulingEnabled()},
                                           m_pageStack, *m_state->m_clock, m_state->m_timerFactory);
    case HomePages::settings: {
        SettingsPageEnvironment environment;
        environment.fileWork = a.fileWork;
        auto* settings =
            new SettingsPage({a.appearance, a.fontScale, a.language, a.homePath, a.onAppearanceChanged,
                              a.onFontScaleChanged, a.onLanguageChanged, a.onHomePathChanged,
                              [s](const QString& section) {
                                  if (s)
                                      s->openHelp(section, HomePages::settings);
                              }},
                             m_pageStack, std::move(environment));
        connect(settings, &SettingsPage::noticeRequested, m_state, &HomePageState::noticeRequested);
        return settings;
    }
    case HomePages::files:
        return new FilesPage({a.language, a.homePath,
                              [s](const QString& section) {
                                  if (s)
                                      s->openHelp(section, HomePages::files);
                              }},
                             m_pageStack);
    case HomePages::exploreAi:
        return new VexaAiExtendedPage({a.language}, m_pageStack,
                                      {nullptr, m_state->m_clock, m_state->m_timerFactory});
    case HomePages::help:
        return buildHelp();
    case HomePages::aiSelection: {
        auto* page = new AiSelectionPage({[s](const QSet<QString>&) {
                                              if (s && s->chatCenter())
                                                  s->chatCenter()->loadAiProviders();
                                          },
                                          [s] {
                                              if (s)
                                                  s->navigateTo(HomePages::chatCenter);
                                          },
                                          a.language},
                                         m_pageStack);
        page->setObjectName(QStringLiteral("ai-selection"));
        return page;
    }
    case HomePages::about:
        return new AboutVexaAiPage({a.language,
                                    [s] {
                                        if (s)
                                            s->returnFromAbout();
                                    },
                                    [s] {
                                        if (s)
                                            s->navigateTo(HomePages::exploreAi);
                                    },
                                    a.openToolbox},
                                   m_pageStack);
    default:
        return nullptr;
    }
}

QWidget* HomePage::buildChatCenter() {
    const HomePageArgs& a = m_state->args();
    QPointer<HomePageState> s(m_state);
    ChatCenterPageArgs args{a.assistantName,
                            a.language,
                            a.homePath,
                            [s] {
                                if (s)
                                    s->chooseProfile();
                            },
                            [s](const QString& section) {
                                if (s)
                                    s->openHelp(section, HomePages::chatCenter);
                            },
                            m_state->communicationSchedulingEnabled(),
                            [s](bool enabled) {
                                if (s)
                                    s->setCommunicationSchedulingEnabled(enabled);
                            }};
    args.chatQaSavingEnabled = a.chatQaSavingEnabled;
    args.onChatQaSavingChanged = a.onChatQaSavingChanged;
    args.syncSharedState = a.syncSharedState;
    args.onHomePathChanged = a.onHomePathChanged;
    auto* page = new ChatCenterPage(std::move(args), m_pageStack, chatCenterEnvironment());
    m_state->attachChatCenter(page->state());
    connect(page->state(), &ChatCenterPageState::noticeRequested, m_state, &HomePageState::noticeRequested);
    m_builtChatCenterKey = m_state->chatCenterKey();
    return page;
}

// The Chat Center opens the communication dialogs through these: it may not include them itself.
ChatCenterEnvironment HomePage::chatCenterEnvironment() const {
    ChatCenterEnvironment environment{m_state->m_clock, m_state->m_timerFactory};
    platform::Clock* clock = m_state->m_clock;
    environment.shareDialogs.share = [](QWidget* parent, ShareProfile profile, QString message,
                                        QString language, QString attachmentFolder) {
        return showShareDialog(parent, std::move(profile), std::move(message), std::move(language),
                               std::move(attachmentFolder));
    };
    environment.shareDialogs.schedules = [clock](QWidget* parent, QList<ScheduledShare> schedules,
                                                 QString message, QString language) {
        return showScheduleManagerDialog(parent, std::move(schedules), std::move(message),
                                         std::move(language), *clock);
    };
    return environment;
}

QWidget* HomePage::buildHelp() {
    QPointer<HomePageState> s(m_state);
    std::function<void()> onReturn;
    if (m_state->helpReturnPage())
        onReturn = [s] {
            if (s)
                s->returnFromHelp();
        };
    auto* page = new HelpPage(
        {m_state->args().language, m_state->helpSection(), m_state->helpReturnLabel(), std::move(onReturn)},
        m_pageStack);
    m_builtHelpIdentity = m_state->helpPageIdentity();
    page->setProperty("vexaIdentity", m_builtHelpIdentity);
    return page;
}

void HomePage::replacePage(int index, QWidget* page) {
    QPointer<QWidget>& slot = m_pages[static_cast<size_t>(index)];
    // The page, or the stand-in of a page not built yet.
    QWidget* old = m_pageStack->widget(index);
    m_pageStack->insertWidget(index, page);
    slot = page;
    if (old) {
        m_pageStack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

void HomePage::refreshPages() {
    const HomePageArgs& a = m_state->args();
    const bool scheduling = m_state->communicationSchedulingEnabled();
    const int current = m_state->currentPage();
    if (current >= 0 && current < HomePages::count && !m_pages[static_cast<size_t>(current)])
        if (QWidget* built = buildPage(current))
            replacePage(current, built);
    if (!page(HomePages::chatCenter)) {
        m_chatCenterAfterFirstFrame = true;
    } else if (m_builtChatCenterKey != m_state->chatCenterKey() || !m_state->chatCenter()) {
        replacePage(HomePages::chatCenter, buildChatCenter());
    } else if (auto* chat = qobject_cast<ChatCenterPage*>(page(HomePages::chatCenter))) {
        ChatCenterPageArgs args = chat->args();
        args.userName = a.assistantName;
        args.language = a.language;
        args.projectDirectory = a.homePath;
        args.communicationSchedulingEnabled = scheduling;
        args.chatQaSavingEnabled = a.chatQaSavingEnabled;
        args.onChatQaSavingChanged = a.onChatQaSavingChanged;
        args.syncSharedState = a.syncSharedState;
        args.onHomePathChanged = a.onHomePathChanged;
        chat->setArgs(std::move(args));
    }
    if (auto* comm = qobject_cast<CommunicationCenterPage*>(page(HomePages::communicationCenter))) {
        CommunicationCenterPageArgs args = comm->args();
        args.language = a.language;
        args.communicationSchedulingEnabled = scheduling;
        comm->setArgs(std::move(args));
    }
    if (auto* settings = qobject_cast<SettingsPage*>(page(HomePages::settings))) {
        SettingsPageArgs args = settings->args();
        args.appearance = a.appearance;
        args.fontScale = a.fontScale;
        args.language = a.language;
        args.homePath = a.homePath;
        args.onAppearanceChanged = a.onAppearanceChanged;
        args.onFontScaleChanged = a.onFontScaleChanged;
        args.onLanguageChanged = a.onLanguageChanged;
        args.onHomePathChanged = a.onHomePathChanged;
        settings->setArgs(std::move(args));
    }
    if (auto* files = qobject_cast<FilesPage*>(page(HomePages::files))) {
        FilesPageArgs args = files->args();
        args.language = a.language;
        args.homePath = a.homePath;
        files->setArgs(std::move(args));
    }
    if (auto* explore = qobject_cast<VexaAiExtendedPage*>(page(HomePages::exploreAi)))
        explore->setArgs({a.language});
    // A Help page not shown yet is built as it is when first shown.
    if (page(HomePages::help) && m_builtHelpIdentity != m_state->helpPageIdentity())
        replacePage(HomePages::help, buildHelp());
    else if (auto* help = qobject_cast<HelpPage*>(page(HomePages::help))) {
        HelpPageArgs args = help->args();
        args.language = a.language;
        help->setArgs(std::move(args));
    }
    if (auto* selection = qobject_cast<AiSelectionPage*>(page(HomePages::aiSelection))) {
        AiSelectionPageArgs args = selection->args();
        args.language = a.language;
        selection->setArgs(std::move(args));
    }
    if (auto* about = qobject_cast<AboutVexaAiPage*>(page(HomePages::about))) {
        AboutVexaAiPageArgs args = about->args();
        args.language = a.language;
        about->setArgs(std::move(args));
    }
    // A Chat Center that comes back into view (from another page, DOS mode or the ToolBox) shows
    // the draft as other windows left it meanwhile, not as it was when it was hidden.
    const bool chatCenterShownAgain = current == HomePages::chatCenter &&
                                      (m_pageStack->currentIndex() != current || m_shownBody != Body::pages);
    m_pageStack->setCurrentIndex(current);
    if (ChatCenterPageState* chat = m_state->chatCenter(); chat && chatCenterShownAgain) [[maybe_unused]]
        QCoro::Task<> following = chat->followWorkingDraft();
}

}  // namespace vexa::app
