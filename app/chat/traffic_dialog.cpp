#include "app/chat/traffic_dialog.h"

#include "app/providers/traffic/traffic_repository.h"
#include "app/providers/traffic/traffic_test_service.h"
#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

constexpr QRgb kCompletedGreen = 0xFF2E7D32;
constexpr QRgb kIncompleteAmber = 0xFFFFB300;
constexpr int kDotSize = 10;
constexpr int kTitleIconSize = 22;

// Text from files and the test's own messages is never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& key = QString()) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QPushButton* actionButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

QWidget* titleWithIcon(const QColor& colour) {
    auto* title = new QWidget;
    auto* layout = new QHBoxLayout(title);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QPixmap chart =
        MaterialIcons::shared().pixmap(QStringLiteral("show_chart"), kTitleIconSize, colour);
    if (!chart.isNull()) {
        auto* icon = new QLabel(title);
        icon->setObjectName(QStringLiteral("traffic-dialog-icon"));
        icon->setPixmap(chart);
        layout->addWidget(icon);
    }
    layout->addWidget(DraggableDialog::titleLabel(TrafficDialog::kTitle), 1);
    return title;
}

QWidget* observationEntry(const RecentTrafficObservation& observation, const QColor& error, QWidget* parent) {
    auto* entry = new QWidget(parent);
    entry->setObjectName(QStringLiteral("traffic-observation"));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    auto* dot = new QLabel(entry);
    dot->setObjectName(QStringLiteral("traffic-observation-dot"));
    dot->setFixedSize(kDotSize, kDotSize);
    const QColor colour = TrafficDialog::outcomeColour(observation.outcome, error);
    dot->setProperty("colour", colour);
    dot->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: %2px;").arg(colour.name()).arg(kDotSize / 2));
    row->addWidget(dot, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(TrafficDialog::observationTitle(observation), entry,
                                QStringLiteral("traffic-observation-title")));
    QLabel* subtitle = plainLabel(TrafficDialog::observationSubtitle(observation), entry,
                                  QStringLiteral("traffic-observation-subtitle"));
    QFont small = subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    subtitle->setFont(small);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return entry;
}

QWidget* observationList(const QList<RecentTrafficObservation>& observations, const QColor& error,
                         QWidget* parent) {
    if (observations.isEmpty())
        return plainLabel(TrafficDialog::kNoObservations, parent, QStringLiteral("traffic-no-observations"));
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("traffic-observations"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(TrafficDialog::kObservationListMaxHeight);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < observations.size(); ++i) {
        if (i > 0)
            column->addWidget(divider(list));
        column->addWidget(observationEntry(observations[i], error, list));
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

}  // namespace

struct TrafficDialog::Parts {
    QWidget* title = nullptr;
    QWidget* content = nullptr;
    QLabel* state = nullptr;
    QLabel* message = nullptr;
    QLabel* currentAi = nullptr;
    QLabel* progress = nullptr;
    QLabel* nextCycle = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* exportTimes = nullptr;
    QPushButton* openWorkbook = nullptr;
    QPushButton* close = nullptr;

    static Parts build(const VexaTheme& theme, const QList<RecentTrafficObservation>& observations,
                       const QString& workbookPath) {
        Parts p;
        p.title = titleWithIcon(theme.textColor);

        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("traffic-dialog-content"));
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(plainLabel(kIntro, content, QStringLiteral("traffic-intro")));

        auto* box = new QFrame(content);
        box->setObjectName(QStringLiteral("traffic-status-box"));
        box->setFrameShape(QFrame::StyledPanel);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setSpacing(4);
        p.state = plainLabel(QString(), box, QStringLiteral("traffic-status-state"));
        QFont bold = p.state->font();
        bold.setBold(true);
        p.state->setFont(bold);
        p.message = plainLabel(QString(), box, QStringLiteral("traffic-status-message"));
        p.currentAi = plainLabel(QString(), box, QStringLiteral("traffic-status-current-ai"));
        p.progress = plainLabel(QString(), box, QStringLiteral("traffic-status-progress"));
        p.nextCycle = plainLabel(QString(), box, QStringLiteral("traffic-status-next-cycle"));
        for (QLabel* line : {p.state, p.message, p.currentAi, p.progress, p.nextCycle})
            boxLayout->addWidget(line);
        auto* buttons = new QHBoxLayout;
        p.start = actionButton(QStringLiteral("Start Traffic"), QStringLiteral("traffic-start"));
        p.stop = actionButton(QStringLiteral("Stop Traffic"), QStringLiteral("traffic-stop"));
        markFilledButton(p.start);
        buttons->addWidget(p.start);
        buttons->addWidget(p.stop);
        buttons->addStretch(1);
        boxLayout->addLayout(buttons);
        layout->addWidget(box);

        QLabel* workbook = plainLabel(QStringLiteral("Workbook: ") + workbookPath, content,
                                      QStringLiteral("traffic-workbook"));
        workbook->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(workbook);
        layout->addWidget(divider(content));
        layout->addWidget(observationList(observations, theme.scheme.error, content));
        p.content = content;

        p.exportTimes = actionButton(QStringLiteral("Export Response/CPU Excel"),
                                     QStringLiteral("export-response-cpu-excel"));
        // It opens in the desktop's spreadsheet program, whichever that is.
        p.openWorkbook =
            actionButton(QStringLiteral("Open Traffic Workbook"), QStringLiteral("open-traffic-excel"));
        p.close = actionButton(QStringLiteral("Close"), QStringLiteral("traffic-close"));
        return p;
    }

    DraggableDialogOptions options() const {
        DraggableDialogOptions options;
        options.title = title;
        options.content = content;
        options.actions = {exportTimes, openWorkbook, close};
        return options;
    }
};

TrafficDialog::TrafficDialog(QWidget* parent, const TrafficTestStatus& status,
                             const QList<RecentTrafficObservation>& observations, const QString& workbookPath)
    : TrafficDialog(parent, Parts::build(vexaThemeOf(parent), observations, workbookPath)) {
    showStatus(status);
}

TrafficDialog::TrafficDialog(QWidget* parent, const Parts& parts)
    : DraggableDialog(parent, parts.options()), m_state(parts.state), m_message(parts.message),
      m_currentAi(parts.currentAi), m_progress(parts.progress), m_nextCycle(parts.nextCycle),
      m_start(parts.start), m_stop(parts.stop) {
    setObjectName(QStringLiteral("traffic-dialog"));
    setWindowTitle(kTitle);
    setFixedWidth(kWidth);
    connect(m_start, &QPushButton::clicked, this, &TrafficDialog::startRequested);
    connect(m_stop, &QPushButton::clicked, this, &TrafficDialog::stopRequested);
    connect(parts.exportTimes, &QPushButton::clicked, this, &TrafficDialog::exportRequested);
    connect(parts.openWorkbook, &QPushButton::clicked, this, &TrafficDialog::openWorkbookRequested);
    connect(parts.close, &QPushButton::clicked, this, &QDialog::accept);
}

void TrafficDialog::showStatus(const TrafficTestStatus& status) {
    m_state->setText(status.running ? QStringLiteral("RUNNING") : QStringLiteral("STOPPED"));
    m_message->setText(status.message);
    m_currentAi->setText(QStringLiteral("Current AI: ") + status.currentProvider);
    m_currentAi->setVisible(!status.currentProvider.isEmpty());
    m_progress->setText(
        QStringLiteral("Cycle progress: %1/%2").arg(status.completedProviders).arg(status.totalProviders));
    m_nextCycle->setText(status.nextCycleAt ? QStringLiteral("Next cycle: ") +
                                                  TrafficRepository::stamp(status.nextCycleAt->toLocalTime())
                                            : QString());
    m_nextCycle->setVisible(status.nextCycleAt.has_value());
    m_start->setEnabled(!status.running);
    m_stop->setEnabled(status.running);
}

QString TrafficDialog::observationTitle(const RecentTrafficObservation& observation) {
    const QString wake = observation.wakeMilliseconds
                             ? QStringLiteral("Wake %1 ms").arg(*observation.wakeMilliseconds)
                             : QStringLiteral("Wake time missing");
    return QStringLiteral("%1 \u2014 %2 \u2014 %3").arg(observation.provider, wake, observation.outcome);
}

QString TrafficDialog::observationSubtitle(const RecentTrafficObservation& observation) {
    // The activity trace writes its times in this form too.
    QString text = TrafficTestService::isoText(observation.recordedAt);
    if (!observation.detail.isEmpty())
        text += QStringLiteral(" | ") + observation.detail;
    return text;
}

QColor TrafficDialog::outcomeColour(const QString& outcome, const QColor& error) {
    if (outcome == QStringLiteral("Completed"))
        return QColor::fromRgba(kCompletedGreen);
    if (outcome == QStringLiteral("Incomplete"))
        return QColor::fromRgba(kIncompleteAmber);
    return error;
}

}  // namespace vexa::app
