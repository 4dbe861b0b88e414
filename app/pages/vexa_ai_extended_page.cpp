#include "app/pages/vexa_ai_extended_page.h"

#include "app/kit/app_desktop.h"
#include "app/kit/app_language.h"
#include "app/providers/ai_provider.h"
#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <exception>

namespace vexa::app {

// ---- State.

VexaAiExtendedPageState::VexaAiExtendedPageState(VexaAiExtendedPageEnvironment environment, QObject* parent)
    // The provider workbook's window memory is read and written in its file's queue: "Open AI" never
    // waits for another window's lock of the workbook.
    : QObject(parent), m_windowService(std::make_unique<AiWindowService>(
                           environment.browserChannel ? environment.browserChannel : AppDesktop::browser(),
                           environment.clock ? *environment.clock : platform::SystemClock::instance())),
      m_timerFactory(std::move(environment.timerFactory)) {
    if (!m_timerFactory)
        m_timerFactory = [] { return std::make_unique<QtPeriodicTimer>(); };
}

VexaAiExtendedPageState::~VexaAiExtendedPageState() = default;

QString VexaAiExtendedPageState::activationNotice(const AiCompanyEntry& entry) {
    return entry.name + QStringLiteral(" is in the foreground.");
}
QString VexaAiExtendedPageState::websiteNotice(const AiCompanyEntry& entry) {
    return entry.name + QStringLiteral(" website opened. Sign in if needed.");
}
QString VexaAiExtendedPageState::notFoundError(const AiCompanyEntry& entry) {
    return QStringLiteral("Could not find or open ") + entry.name + QStringLiteral(".");
}
QString VexaAiExtendedPageState::testingNotice(const AiCompanyEntry& entry) {
    return entry.name + QStringLiteral(" opened for testing.");
}
QString VexaAiExtendedPageState::notOpenedError(const AiCompanyEntry& entry) {
    return QStringLiteral("Could not open ") + entry.name + QStringLiteral(".");
}
QString VexaAiExtendedPageState::homePageNotice(const AiCompanyEntry& entry) {
    return entry.legalName + QStringLiteral(" homepage opened.");
}
QString VexaAiExtendedPageState::homePageError(const AiCompanyEntry& entry) {
    return QStringLiteral("Could not open the ") + entry.legalName + QStringLiteral(" homepage.");
}

namespace {

std::optional<AiProvider> builtInProviderNamed(const QString& name) {
    for (const AiProvider& provider : AiProvider::builtInProviders())
        if (provider.name == name)
            return provider;
    return std::nullopt;
}

}  // namespace

QCoro::Task<void> VexaAiExtendedPageState::openAi(AiCompanyEntry entry) {
    if (m_busy.contains(entry.name))
        co_return;
    m_busy.insert(entry.name);
    emit changed();

    QPointer<VexaAiExtendedPageState> self(this);
    std::exception_ptr failure;
    QString text;
    bool error = false;
    bool decided = false;
    try {
        const std::optional<AiProvider> provider =
            entry.builtInProvider ? builtInProviderNamed(*entry.builtInProvider) : std::nullopt;
        if (provider) {
            const AiWindowResult activation = co_await m_windowService->activateExistingWindow(*provider);
            if (self && activation.success) {
                text = activationNotice(entry);
                decided = true;
            } else if (self) {
                // No open tab: the chat page in the browser still gets the user there.
                const bool opened = co_await m_windowService->openExternalUrl(entry.chatUrl);
                text = opened ? websiteNotice(entry) : notFoundError(entry);
                error = !opened;
                decided = true;
            }
        } else {
            const bool opened = co_await m_windowService->openExternalUrl(entry.chatUrl);
            text = opened ? testingNotice(entry) : notOpenedError(entry);
            error = !opened;
            decided = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // A page closed meanwhile shows nothing.
    if (self) {
        if (decided && !failure)
            showNotice(text, error);
        m_busy.remove(entry.name);
        emit changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> VexaAiExtendedPageState::openCompany(AiCompanyEntry entry) {
    QPointer<VexaAiExtendedPageState> self(this);
    const bool opened = co_await m_windowService->openExternalUrl(entry.companyUrl);
    if (!self)
        co_return;
    if (opened)
        showNotice(homePageNotice(entry));
    else
        showNotice(homePageError(entry), true);
}

void VexaAiExtendedPageState::showNotice(const QString& text, bool error) {
    if (error) {
        m_notice = text;
        m_noticeIsError = true;
        emit changed();
        return;
    }
    m_notice.reset();
    m_noticeIsError = false;
    // A new success replaces the one on show and gets its full time.
    m_transientTimer.reset();
    m_transientNotice = text;
    m_transientTimer = m_timerFactory();
    m_transientTimer->start(kTransientNoticeTime, [this] { hideTransientNotice(); });
    emit changed();
}

void VexaAiExtendedPageState::dismissNotice() {
    if (!m_notice && !m_noticeIsError)
        return;
    m_notice.reset();
    m_noticeIsError = false;
    emit changed();
}

void VexaAiExtendedPageState::hideTransientNotice() {
    // Runs inside the timer's own tick: the timer goes once the tick has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_transientNotice)
                m_transientTimer.reset();
        },
        Qt::QueuedConnection);
    if (!m_transientNotice)
        return;
    m_transientNotice.reset();
    emit changed();
}

// ---- Widgets.

namespace {

QLabel* textLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QColor blend(const QColor& under, const QColor& over, double amount) {
    const auto mix = [amount](double a, double b) {
        return int(std::lround(a * (1.0 - amount) + b * amount));
    };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

// Text cut with an ellipsis after `maxLines` lines.
class ElidedText : public QWidget {
public:
    ElidedText(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    const QString& text() const { return m_text; }
    void setText(const QString& text) {
        m_text = text;
        setToolTip(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(m_text), m_maxLines * fontMetrics().lineSpacing());
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics = fontMetrics();
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        int y = 0;
        for (int line = 0; line < m_maxLines; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            textLine.setLineWidth(width());
            const QString rest = m_text.mid(textLine.textStart());
            const bool last = line == m_maxLines - 1;
            const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft);
            const QRect rect(0, y, width(), metrics.lineSpacing());
            if (last && textLine.textStart() + textLine.textLength() < m_text.size())
                painter.drawText(rect, int(align | Qt::AlignVCenter),
                                 metrics.elidedText(rest, Qt::ElideRight, width()));
            else
                painter.drawText(rect, int(align | Qt::AlignVCenter),
                                 m_text.mid(textLine.textStart(), textLine.textLength()).trimmed());
            y += metrics.lineSpacing();
        }
        layout.endLayout();
    }

private:
    int m_maxLines;
    QString m_text;
};

QPixmap spinnerPixmap(int size, const QColor& colour, int angle) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(QRectF(2, 2, size - 4, size - 4), -angle * 16, 270 * 16);
    return pixmap;
}

}  // namespace

// One application of the directory.
class CompanyCard : public QFrame {
public:
    static constexpr int kIconSize = 18;

    CompanyCard(AiCompanyEntry entry, QWidget* parent) : QFrame(parent), m_entry(std::move(entry)) {
        setObjectName(QStringLiteral("explore-ai-card-") + m_entry.name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(4);

        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        m_dot = new QWidget(this);
        m_dot->setFixedSize(8, 8);
        header->addWidget(m_dot, 0, Qt::AlignVCenter);
        m_name = new ElidedText(1, this);
        m_name->setObjectName(QStringLiteral("explore-ai-card-name"));
        QFont bold = m_name->font();
        bold.setBold(true);
        m_name->setFont(bold);
        m_name->setText(m_entry.name);
        header->addWidget(m_name, 1);
        layout->addLayout(header);

        m_company = new ElidedText(2, this);
        m_company->setObjectName(QStringLiteral("explore-ai-card-company"));
        m_company->setText(m_entry.shortCompany + QStringLiteral(" · ") + m_entry.legalName);
        layout->addWidget(m_company);
        layout->addStretch(1);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        m_open = new QPushButton(this);
        m_open->setObjectName(QStringLiteral("explore-ai-open-") + m_entry.name);
        // White on dark green, grey while the action runs.
        m_home = new QPushButton(this);
        m_home->setObjectName(QStringLiteral("explore-ai-home-") + m_entry.name);
        buttons->addWidget(m_open, 1);
        buttons->addWidget(m_home, 1);
        layout->addLayout(buttons);
        m_compact = true;
        setCompact(false);

        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0);
        m_spin->setEndValue(360);
        m_spin->setDuration(900);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_open->setIcon(QIcon(spinnerPixmap(kIconSize, Qt::white, value.toInt())));
        });
    }

    const AiCompanyEntry& entry() const { return m_entry; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* homeButton() const { return m_home; }

    void setLook(const QColor& accent, const QColor& surface, const QColor& text) {
        m_accent = accent;
        m_surface = surface;
        m_dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(accent.name(QColor::HexRgb)));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, text);
        m_name->setPalette(p);
        m_company->setPalette(p);
        m_home->setIcon(materialIconOr(this, QStringLiteral("public|language|explore"), kIconSize, accent));
        refreshOpenIcon();
        update();
    }

    void setLabels(const QString& open, const QString& home, const QString& homeTooltip) {
        m_open->setText(open);
        m_homeText = home;
        m_home->setText(m_compact ? QString() : home);
        m_home->setAccessibleName(home);
        m_home->setToolTip(homeTooltip);
    }

    // A narrow page: "Home" shows its icon alone (its name stays its accessible name and tip) and
    // both buttons pad less, so four cards share a row of an 800-pixel window.
    void setCompact(bool compact) {
        if (compact == m_compact)
            return;
        m_compact = compact;
        m_home->setText(compact ? QString() : m_homeText);
        const QString padding = compact ? QStringLiteral("4px 6px") : QString();
        m_home->setStyleSheet(
            padding.isEmpty() ? QString() : QStringLiteral("QPushButton { padding: %1; }").arg(padding));
        m_open->setStyleSheet(QStringLiteral("QPushButton { background: #1B5E20; color: white; border: none;"
                                             " border-radius: 6px; padding: %1; }"
                                             "QPushButton:disabled { background: #9E9E9E; color: #F5F5F5; }")
                                  .arg(compact ? QStringLiteral("4px 6px") : QStringLiteral("4px 8px")));
    }

    void setBusy(bool busy) {
        if (busy == m_busy)
            return;
        m_busy = busy;
        m_open->setEnabled(!busy);
        if (busy)
            m_spin->start();
        else
            m_spin->stop();
        refreshOpenIcon();
    }
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor frame = m_accent;
        frame.setAlphaF(0.65f);
        painter.setPen(QPen(frame, 1));
        painter.setBrush(blend(m_surface, m_accent, 0.055));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QFrame::paintEvent(event);
    }

private:
    void refreshOpenIcon() {
        if (m_busy)
            m_open->setIcon(QIcon(spinnerPixmap(kIconSize, Qt::white, m_spin->currentValue().toInt())));
        else
            m_open->setIcon(
                materialIconOr(this, QStringLiteral("smart_toy|open_in_new"), kIconSize, Qt::white));
    }

    AiCompanyEntry m_entry;
    QColor m_accent = VexaAiExtendedPage::kGreenAccent;
    QColor m_surface = Qt::black;
    bool m_busy = false;
    bool m_compact = false;
    QString m_homeText;
    QWidget* m_dot;
    ElidedText* m_name;
    ElidedText* m_company;
    QPushButton* m_open;
    QPushButton* m_home;
    QVariantAnimation* m_spin;
};

VexaAiExtendedPage::VexaAiExtendedPage(VexaAiExtendedPageArgs args, QWidget* parent,
                                       VexaAiExtendedPageEnvironment environment)
    : QWidget(parent), m_args(std::move(args)),
      m_state(new VexaAiExtendedPageState(std::move(environment), this)) {
    setObjectName(QStringLiteral("explore-ai-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("explore-ai-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("explore-ai-content"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    list->setSpacing(12);

    m_title = textLabel(QStringLiteral("explore-ai-title"), content);
    list->addWidget(m_title);

    auto* intro = new QWidget(content);
    intro->setMaximumWidth(kIntroMaxWidth);
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(0, 0, 0, 0);
    introLayout->setSpacing(10);  // the blank line between paragraphs
    for (int i = 0; i < 3; ++i) {
        QLabel* paragraph = textLabel(QStringLiteral("explore-ai-intro-%1").arg(i + 1), intro);
        introLayout->addWidget(paragraph);
        m_intro.append(paragraph);
    }
    list->addWidget(intro);

    m_noticeBar = new QFrame(content);
    m_noticeBar->setObjectName(QStringLiteral("explore-ai-notice"));
    auto* bar = new QHBoxLayout(m_noticeBar);
    bar->setContentsMargins(12, 8, 8, 8);
    m_noticeIcon = new QLabel(m_noticeBar);
    bar->addWidget(m_noticeIcon, 0, Qt::AlignVCenter);
    m_noticeText = textLabel(QStringLiteral("explore-ai-notice-text"), m_noticeBar);
    bar->addWidget(m_noticeText, 1);
    m_noticeDismiss = new QToolButton(m_noticeBar);
    m_noticeDismiss->setObjectName(QStringLiteral("explore-ai-notice-dismiss"));
    m_noticeDismiss->setAutoRaise(true);
    m_noticeDismiss->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    bar->addWidget(m_noticeDismiss, 0, Qt::AlignVCenter);
    connect(m_noticeDismiss, &QToolButton::clicked, m_state, &VexaAiExtendedPageState::dismissNotice);
    list->addWidget(m_noticeBar);

    m_heading = textLabel(QStringLiteral("explore-ai-heading"), content);
    list->addWidget(m_heading);
    m_grouping = textLabel(QStringLiteral("explore-ai-grouping"), content);
    list->addWidget(m_grouping);

    // Only the grid scrolls sideways, when the page is narrower than its least width.
    m_gridScroll = new QScrollArea(content);
    m_gridScroll->setObjectName(QStringLiteral("explore-ai-grid-scroll"));
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    buildGrid();
    m_gridScroll->setWidget(m_grid);
    list->addWidget(m_gridScroll);
    list->addStretch(1);
    m_scroll->setWidget(content);

    m_transient = textLabel(QStringLiteral("explore-ai-transient"), this);
    m_transient->setAlignment(Qt::AlignCenter);
    m_transient->setMargin(10);
    m_transient->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_transient->hide();

    connect(m_state, &VexaAiExtendedPageState::changed, this, &VexaAiExtendedPage::refresh);
    refresh();
}

VexaAiExtendedPage::~VexaAiExtendedPage() = default;

void VexaAiExtendedPage::setArgs(VexaAiExtendedPageArgs args) {
    m_args = std::move(args);
    refresh();
}

QString VexaAiExtendedPage::t(const QString& english, const QString& traditional, const QString& simplified,
                              const QString& spanish) const {
    return AppLanguage::t(m_args.language, english, traditional, simplified, spanish);
}

double VexaAiExtendedPage::textScale() const {
    const double base = QApplication::font().pointSizeF();
    const double own = font().pointSizeF();
    if (base > 0 && own > 0)
        return own / base;
    const int basePixels = QApplication::font().pixelSize();
    const int ownPixels = font().pixelSize();
    return basePixels > 0 && ownPixels > 0 ? double(ownPixels) / basePixels : 1.0;
}

int VexaAiExtendedPage::rowHeightFor(double textScale) {
    return int(std::lround(kCardHeight * textScale + 8));
}

int VexaAiExtendedPage::minimumGridWidthFor(double textScale) {
    return int(std::lround(kMinimumGridWidth * textScale));
}

QColor VexaAiExtendedPage::accentForRow(int row) { return row % 2 == 0 ? kGreenAccent : kBlueAccent; }

void VexaAiExtendedPage::buildGrid() {
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("explore-ai-grid"));
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kSpacing);
    const QList<std::optional<AiCompanyEntry>>& places = AiCompanyEntry::displaySlots();
    for (qsizetype i = 0; i < places.size(); ++i) {
        const int row = int(i / kColumns);
        const int column = int(i % kColumns);
        QWidget* slot = nullptr;
        if (places.at(i)) {
            auto* card = new CompanyCard(*places.at(i), m_grid);
            const AiCompanyEntry entry = *places.at(i);
            connect(card->openButton(), &QPushButton::clicked, this, [this, entry] { runOpenAi(entry); });
            connect(card->homeButton(), &QPushButton::clicked, this,
                    [this, entry] { runOpenCompany(entry); });
            m_cards.append(card);
            slot = card;
        } else {
            // Ends the US group's row; draws nothing.
            slot = new QWidget(m_grid);
            slot->setObjectName(kEmptySlotName);
        }
        slot->setProperty("vexaGridRow", row);
        grid->addWidget(slot, row, column);
        m_slots.append(slot);
    }
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
}

void VexaAiExtendedPage::layoutGrid() {
    const double s = textScale();
    const int rowHeight = rowHeightFor(s);
    for (QWidget* slot : m_slots)
        slot->setFixedHeight(rowHeight);
    const int rows = int((m_slots.size() + kColumns - 1) / kColumns);
    const int gridHeight = rows * rowHeight + (rows - 1) * kSpacing;
    // The room the grid gets: the page less its margins and the page's scroll bar.
    const int room = width() - 2 * kMargin - m_scroll->verticalScrollBar()->sizeHint().width();
    const bool compact = room < minimumGridWidthFor(s);
    for (CompanyCard* card : m_cards)
        card->setCompact(compact);
    const int minimumWidth = int(std::lround((compact ? kCompactGridWidth : kMinimumGridWidth) * s));
    m_grid->setMinimumWidth(minimumWidth);
    m_grid->setFixedHeight(gridHeight);
    const bool sideways = m_gridScroll->width() < minimumWidth;
    const int bar = sideways ? m_gridScroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_gridScroll->setFixedHeight(gridHeight + bar);
    m_builtScale = s;
}

void VexaAiExtendedPage::refresh() {
    const VexaTheme theme = vexaThemeOf(this);
    const VexaAiExtendedPageState& s = *m_state;

    m_title->setText(t(QStringLiteral("Explore AI"), QStringLiteral("探索 AI"), QStringLiteral("探索 AI"),
                       QStringLiteral("Explorar IA")));
    QFont titleFont = font();
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_intro.at(0)->setText(t(
        QStringLiteral(
            "Explore AI is VexaAI’s guide to AI applications and the companies behind them. Select "
            "“Open AI” to activate an AI application, or “Home” to learn about its provider and "
            "available products."),
        QStringLiteral("探索 AI 是 VexaAI 的 AI 應用程式及其背後公司的指南。選擇「開啟 AI」以啟用 AI "
                       "應用程式，或選擇「首頁」以了解其供應商和可用產品。"),
        QStringLiteral("探索 AI 是 VexaAI 的 AI 应用程序及其背后公司的指南。选择“打开 AI”以启用 AI "
                       "应用程序，或选择“主页”以了解其提供商和可用产品。"),
        QStringLiteral("Explorar IA es la guía de VexaAI sobre las aplicaciones de IA y las empresas que las "
                       "respaldan. Seleccione «Abrir IA» para activar una aplicación de IA, o «Inicio» para "
                       "conocer a su proveedor y los productos disponibles.")));
    m_intro.at(1)->setText(
        t(QStringLiteral("ChatGPT, Gemini, and Claude can be used directly from Chat Center. "
                         "Other AI applications can be opened directly for exploration and "
                         "testing."),
          QStringLiteral("ChatGPT、Gemini 和 Claude 可直接從 Chat Center 使用。其他 AI "
                         "應用程式可直接開啟以供探索和測試。"),
          QStringLiteral("ChatGPT、Gemini 和 Claude 可直接从 Chat Center 使用。其他 AI "
                         "应用程序可直接打开以供探索和测试。"),
          QStringLiteral("ChatGPT, Gemini y Claude se pueden usar directamente desde Chat "
                         "Center. Otras aplicaciones de IA se pueden abrir directamente para "
                         "explorarlas y probarlas.")));
    m_intro.at(2)->setText(
        t(QStringLiteral("VexaAI currently emphasizes General AI. Image, video, audio, coding, "
                         "research, and other specialized AI applications will be added based "
                         "on user interest."),
          QStringLiteral("VexaAI 目前著重於通用 AI。圖像、影片、音訊、程式設計、研究及其他"
                         "專業 AI 應用程式將依使用者興趣陸續加入。"),
          QStringLiteral("VexaAI 目前侧重于通用 AI。图像、视频、音频、编程、研究及其他"
                         "专业 AI 应用程序将根据用户兴趣陆续加入。"),
          QStringLiteral("Actualmente VexaAI se centra en la IA general. Las aplicaciones de "
                         "IA de imagen, vídeo, audio, programación, investigación y otras "
                         "especializadas se añadirán según el interés de los usuarios.")));

    // The inline bar carries errors only.
    m_noticeBar->setVisible(s.notice().has_value());
    m_noticeText->setText(s.notice().value_or(QString()));
    const QColor barColour =
        theme.scheme.errorContainer.isValid() ? theme.scheme.errorContainer : theme.scheme.error;
    const QColor onBar =
        theme.scheme.errorContainer.isValid() ? theme.scheme.onErrorContainer : theme.scheme.onError;
    m_noticeBar->setStyleSheet(
        QStringLiteral("QFrame#explore-ai-notice { background: %1; border-radius: 6px; }"
                       "QLabel { color: %2; }")
            .arg(barColour.name(QColor::HexArgb), onBar.name(QColor::HexArgb)));
    m_noticeIcon->setPixmap(
        materialIconOr(this, QStringLiteral("error"), 20, onBar, QStyle::SP_MessageBoxCritical)
            .pixmap(20, 20));
    m_noticeDismiss->setIcon(
        materialIconOr(this, QStringLiteral("close"), 18, onBar, QStyle::SP_TitleBarCloseButton));
    m_noticeDismiss->setToolTip(t(QStringLiteral("Dismiss message"), QStringLiteral("關閉訊息"),
                                  QStringLiteral("关闭消息"), QStringLiteral("Descartar mensaje")));

    m_heading->setText(t(QStringLiteral("General AI"), QStringLiteral("通用 AI"), QStringLiteral("通用 AI"),
                         QStringLiteral("IA general")));
    QFont headingFont = font();
    if (headingFont.pointSizeF() > 0)
        headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_grouping->setText(
        t(QStringLiteral(
              "AI services are grouped by company origin: US first, China next, then others; roughly "
              "ordered by popularity within each group."),
          QStringLiteral("AI 服務依公司來源分組：先美國，再中國，然後其他；各組內大致依熱門程度排序。"),
          QStringLiteral("AI 服务按公司来源分组：先美国，再中国，然后其他；各组内大致按热门程度排序。"),
          QStringLiteral(
              "Los servicios de IA se agrupan por origen de la empresa: primero EE. UU., luego China "
              "y después otros; dentro de cada grupo, aproximadamente por popularidad.")));

    const QString open = t(QStringLiteral("Open AI"), QStringLiteral("開啟 AI"), QStringLiteral("打开 AI"),
                           QStringLiteral("Abrir IA"));
    const QString home =
        t(QStringLiteral("Home"), QStringLiteral("首頁"), QStringLiteral("主页"), QStringLiteral("Inicio"));
    const QString homeTip = t(QStringLiteral("Provider Homepage"), QStringLiteral("供應商首頁"),
                              QStringLiteral("提供商主页"), QStringLiteral("Página del proveedor"));
    for (CompanyCard* card : m_cards) {
        card->setLook(accentForRow(card->property("vexaGridRow").toInt()), theme.scheme.surface,
                      theme.textColor);
        card->setLabels(open, home, homeTip);
        card->setBusy(s.busy().contains(card->entry().name));
    }

    m_transient->setVisible(s.transientNotice().has_value());
    m_transient->setText(s.transientNotice().value_or(QString()));
    m_transient->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; }")
                                   .arg(theme.scheme.surfaceContainerHighest.name(QColor::HexArgb),
                                        theme.textColor.name(QColor::HexArgb)));
    placeTransientNotice();
    layoutGrid();
}

void VexaAiExtendedPage::placeTransientNotice() {
    if (!m_transient->isVisible())
        return;
    const int width = std::min(560, std::max(120, this->width() - 40));
    m_transient->setFixedWidth(width);
    m_transient->adjustSize();
    m_transient->move((this->width() - width) / 2, this->height() - m_transient->height() - 20);
    m_transient->raise();
}

void VexaAiExtendedPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange)
        refresh();
}

void VexaAiExtendedPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTransientNotice();
    layoutGrid();
}

namespace {

// Runs a page action from a button; nothing it throws may reach the event loop.
QCoro::Task<void> runGuarded(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning("Explore AI action failed: %s", e.what());
    } catch (...) {
        qWarning("Explore AI action failed");
    }
}

}  // namespace

void VexaAiExtendedPage::runOpenAi(const AiCompanyEntry& entry) { runGuarded(m_state->openAi(entry)); }

void VexaAiExtendedPage::runOpenCompany(const AiCompanyEntry& entry) {
    runGuarded(m_state->openCompany(entry));
}

}  // namespace vexa::app
