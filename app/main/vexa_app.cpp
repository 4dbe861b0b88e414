#include "app/main/vexa_app.h"

#include "app/kit/app_language.h"
#include "app/main/project_setup_page.h"
#include "app/shell/home_page.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& objectName = {}) {
    return plainTextLabel(text, parent, objectName);
}

// A heading sized relative to the window's text, so it follows the text scale.
class HeadingLabel : public QLabel {
public:
    HeadingLabel(const QString& text, double factor, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setProperty("vexaHeadingFactor", factor);
    }
    static void follow(QLabel* label, const QFont& base) {
        const double factor = label->property("vexaHeadingFactor").toDouble();
        QFont f = base;
        if (factor > 0 && f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * factor);
        label->setFont(f);
    }
};

// Centred without an alignment flag, so a card with wrapped text gets the height it needs.
void centreCard(QVBoxLayout* outer, QWidget* card) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

// The set-up page's creation, handed to the state while it is there; what it throws goes to the page.
QCoro::Task<> createFirstProjectIn(QPointer<VexaAppState> state, QString path, QString name,
                                   QString assistant) {
    if (!state)
        co_return;
    QCoro::Task<> creating = state->createFirstProject(path, name, assistant);
    co_await std::move(creating);
}

}  // namespace

VexaApp::VexaApp(WindowSwitches switches, platform::Clock& clock, QWidget* parent, bool autoLoad,
                 PeriodicTimerFactory timerFactory)
    : QWidget(parent), m_switches(std::move(switches)), m_state(new VexaAppState(clock, timerFactory, this)),
      m_timerFactory(std::move(timerFactory)) {
    setObjectName(kObjectName);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("vexa-notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setMargin(12);
    // A short window such as the launcher bar is covered by the notice: clicks go through it.
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->hide();
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);

    m_chooseFolder = [](QWidget* owner) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("Choose a VexaAI project folder"));
    };

    connect(m_state, &VexaAppState::changed, this, &VexaApp::rebuild);
    connect(m_state, &VexaAppState::noticeRequested, this, [this](const QString& text) { showNotice(text); });
    rebuild();
    if (homeWindowKindFor(m_switches.isChildWindow, m_switches.openToolbox, m_switches.toolboxChild) ==
        HomeWindowKind::launcher)
        m_state->resetDeveloperToggles();
    if (autoLoad)
        m_state->initState();
}

VexaApp::~VexaApp() { m_state->dispose(); }

void VexaApp::rebuild() {
    const VexaAppState& s = *m_state;
    // The theme follows at once, without a transition.
    const VexaTheme theme = vexaThemeFor(s.appearance());
    if (property("vexaAppearance").toString() != s.appearance() || styleSheet().isEmpty())
        applyVexaTheme(this, theme);
    applyVexaFont(this, theme, s.fontScale());
    setLayoutDirection(AppLanguage::textDirection(s.language()));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    if (QWidget* top = window())
        top->setWindowTitle(kApplicationTitle);

    m_notice->setStyleSheet(
        QStringLiteral("QLabel#vexa-notice { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 6px; }")
            .arg(theme.scheme.surfaceContainerHighest.name(QColor::HexArgb),
                 theme.textColor.name(QColor::HexArgb), theme.divider.name(QColor::HexArgb)));

    View next = View::home;
    if (s.loading())
        next = View::loading;
    else if (s.loadError())
        next = View::loadError;
    else if (!s.homePath())
        next = View::projectSetup;

    if (next != m_view || !m_current) {
        switch (next) {
        case View::loading:
            showView(next, buildLoadingView());
            break;
        case View::loadError:
            showView(next, buildLoadErrorView());
            break;
        case View::projectSetup:
            showView(next, buildProjectSetupView());
            break;
        case View::home:
            showView(next, buildHomeView());
            break;
        }
    }
    refreshHomeView();
    refreshLoadErrorView();
    for (QLabel* heading : findChildren<QLabel*>())
        if (heading->property("vexaHeadingFactor").isValid())
            HeadingLabel::follow(heading, font());
}

void VexaApp::showView(View view, QWidget* widget) {
    QWidget* old = m_current;
    m_stack->addWidget(widget);
    m_stack->setCurrentWidget(widget);
    m_current = widget;
    m_view = view;
    if (old) {
        m_stack->removeWidget(old);
        // The old view may be the one whose callback brought us here.
        old->hide();
        old->deleteLater();
    }
    m_notice->raise();
}

QWidget* VexaApp::buildLoadingView() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("vexa-loading"));
    auto* layout = new QVBoxLayout(page);
    auto* indicator = new QProgressBar(page);
    indicator->setObjectName(QStringLiteral("vexa-loading-indicator"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(160);
    layout->addStretch();
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

QWidget* VexaApp::buildLoadErrorView() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("vexa-load-error"));
    auto* outer = new QVBoxLayout(page);
    auto* card = new QFrame(page);
    card->setProperty("vexaCard", true);
    card->setMinimumWidth(520);
    card->setMaximumWidth(720);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(
        new HeadingLabel(QStringLiteral("VexaAI could not open the current project."), 1.4, card));
    m_errorReason = plainLabel(QString(), card, QStringLiteral("vexa-load-error-reason"));
    m_errorReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_errorReason);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* choose = new QPushButton(QStringLiteral("Choose Another Project…"), card);
    choose->setObjectName(QStringLiteral("vexa-load-error-choose"));
    auto* retry = new QPushButton(QStringLiteral("Retry"), card);
    retry->setObjectName(QStringLiteral("vexa-load-error-retry"));
    markFilledButton(retry);
    buttons->addWidget(choose);
    buttons->addWidget(retry);
    layout->addLayout(buttons);

    connect(retry, &QPushButton::clicked, this, [this] { m_state->retryLoad(); });
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString folder = m_chooseFolder ? m_chooseFolder(this) : QString();
        if (!folder.trimmed().isEmpty())
            m_state->chooseProject(folder);
    });

    centreCard(outer, card);
    return page;
}

void VexaApp::refreshLoadErrorView() {
    if (m_view != View::loadError || !m_errorReason)
        return;
    QString text = m_state->loadError().value_or(QString());
    if (const auto& home = m_state->homePath())
        text += QStringLiteral("\n\nProject folder: ") + *home;
    text += QStringLiteral("\n\nFix the problem and choose Retry, or choose another project folder.");
    m_errorReason->setText(text);
}

QWidget* VexaApp::buildProjectSetupView() {
    QPointer<VexaAppState> state(m_state);
    auto* page = new ProjectSetupPage(
        [state](const QString& path, const QString& name, const QString& assistant) {
            return createFirstProjectIn(state, path, name, assistant);
        },
        m_state->clock(), this);
    return page;
}

HomePageArgs VexaApp::homePageArgs() {
    const VexaAppState& s = *m_state;
    QPointer<VexaAppState> state(m_state);
    HomePageArgs args;
    args.appearance = s.appearance();
    args.assistantName = s.assistantName();
    args.fontScale = s.fontScale();
    args.language = s.language();
    args.homePath = s.homePath().value_or(QString());
    args.onAppearanceChanged = [state](const QString& value) {
        if (state)
            state->setAppearance(value);
    };
    args.fileWork = [state] { return state ? state->fileWork() : FileWork::OnWorkerThread; };
    args.onAssistantNameChanged = [state](const QString& value) {
        if (state)
            state->setAssistantName(value);
    };
    args.onFontScaleChanged = [state](double value) {
        if (state)
            state->setFontScale(value);
    };
    args.onLanguageChanged = [state](const QString& value) {
        if (state)
            state->setLanguage(value);
    };
    args.onHomePathChanged = [state](const QString& value) {
        if (state)
            state->setVexaHomePath(value);
    };
    args.chatQaSavingEnabled = s.chatQaSavingEnabled();
    args.communicationSchedulingEnabled = s.communicationSchedulingEnabled();
    args.onChatQaSavingChanged = [state](bool value) {
        if (state)
            state->setChatQaSavingEnabled(value);
    };
    args.onCommunicationSchedulingChanged = [state](bool value) {
        if (state)
            state->setCommunicationSchedulingEnabled(value);
    };
    args.syncSharedState = [state] {
        if (state)
            state->syncSharedUiSettings();
    };
    args.contentPage = m_switches.contentPage;
    args.isChildWindow = m_switches.isChildWindow;
    args.openToolbox = m_switches.openToolbox;
    args.toolboxChild = m_switches.toolboxChild;
    return args;
}

QWidget* VexaApp::buildHomeView() {
    m_home = new HomePage(homePageArgs(), m_state->clock(), m_timerFactory, this);
    connect(&m_home->state(), &HomePageState::noticeRequested, this,
            [this](const QString& text, std::chrono::milliseconds duration) { showNotice(text, duration); });
    return m_home;
}

HomePage* VexaApp::homePage() const { return m_view == View::home ? m_home.data() : nullptr; }

void VexaApp::refreshHomeView() {
    // The shell stays and keeps its history; it takes the state's new values.
    if (m_view != View::home || !m_home)
        return;
    m_home->setArgs(homePageArgs());
}

void VexaApp::showNotice(const QString& text, std::chrono::milliseconds duration) {
    m_notice->setText(text);
    m_notice->show();
    m_notice->raise();
    placeNotice();
    m_noticeTimer.start(duration);
}

void VexaApp::placeNotice() {
    const int margin = 16;
    const int width = std::min(640, std::max(120, this->width() - 2 * margin));
    m_notice->setFixedWidth(width);
    m_notice->adjustSize();
    m_notice->move((this->width() - width) / 2, std::max(0, height() - m_notice->height() - margin));
}

void VexaApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_notice->isVisible())
        placeNotice();
}

}  // namespace vexa::app
