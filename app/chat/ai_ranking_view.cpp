#include "app/chat/ai_ranking_view.h"

#include "app/chat/closable_dialog.h"
#include "app/chat/judge_texts.h"
#include "app/kit/app_language.h"
#include "app/ui/plain_label.h"
#include "app/workspace/vexa_home_service.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

QString rating(double estimate) { return QString::number(std::lround(ratingOf(estimate))); }

constexpr int kRowHeight = 26;

}  // namespace

AiRankingChart::AiRankingChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai-ranking-chart"));
    setMinimumHeight(kRowHeight * 2);
}

void AiRankingChart::setRanking(const AiRanking& ranking) {
    m_ranking = ranking;
    updateGeometry();
    update();
}

QSize AiRankingChart::sizeHint() const {
    return {480, int(std::max<qsizetype>(2, m_ranking.ais.size())) * kRowHeight + 8};
}

void AiRankingChart::paintEvent(QPaintEvent*) {
    if (m_ranking.ais.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double low = ratingOf(m_ranking.ais.first().lower), high = ratingOf(m_ranking.ais.first().upper);
    int nameWidth = 0;
    for (const RankedAi& ai : m_ranking.ais) {
        low = std::min({low, ratingOf(ai.lower), ratingOf(ai.lengthLower)});
        high = std::max({high, ratingOf(ai.upper), ratingOf(ai.lengthUpper)});
        nameWidth = std::max(nameWidth, fontMetrics().horizontalAdvance(ai.name));
    }
    if (high - low < 1) {
        low -= 50;
        high += 50;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int margin = 8;
    const QRect plot = rtl ? QRect(margin, 0, width() - nameWidth - 3 * margin, height())
                           : QRect(nameWidth + 2 * margin, 0, width() - nameWidth - 3 * margin, height());
    // Ratings grow the way the UI reads: to the right, or to the left in a right-to-left UI.
    const auto x = [&](double value) {
        const double share = (ratingOf(value) - low) / (high - low);
        return rtl ? plot.right() - share * plot.width() : plot.left() + share * plot.width();
    };
    const QColor ink = palette().color(QPalette::WindowText);
    QColor faint = ink;
    faint.setAlphaF(0.45);
    const QColor accent = palette().color(QPalette::Highlight);
    for (qsizetype k = 0; k < m_ranking.ais.size(); ++k) {
        const RankedAi& ai = m_ranking.ais[k];
        const int y = int(k) * kRowHeight + kRowHeight / 2 + 4;
        const QRect nameBox =
            rtl ? QRect(width() - nameWidth - margin, y - kRowHeight / 2, nameWidth, kRowHeight)
                : QRect(margin, y - kRowHeight / 2, nameWidth, kRowHeight);
        painter.setPen(ink);
        painter.drawText(nameBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), ai.name);
        painter.setPen(QPen(faint, 2));
        painter.drawLine(QPointF(x(ai.lower), y), QPointF(x(ai.upper), y));
        painter.setPen(QPen(ink, 1));
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(x(ai.estimate), y), 5, 5);
        // The length-controlled estimate: a hollow mark beside the plain one.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(x(ai.lengthControlled) - 4, y - 4, 8, 8));
    }
}

AiRankingView::AiRankingView(QList<ProjectRanking> rankings, const QString& project, const QString& language,
                             QWidget* parent)
    : QWidget(parent), m_rankings(std::move(rankings)), m_project(project), m_language(language) {
    setObjectName(QStringLiteral("ai-ranking"));
    setLayoutDirection(AppLanguage::textDirection(language));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("ai-ranking-scope"));
    m_scope->addItem(judge_texts::thisProject(language) + QStringLiteral(": ") + project);
    m_scope->addItem(judge_texts::allProjects(language));
    m_scope->setAccessibleName(judge_texts::rankingTitle(language));
    layout->addWidget(m_scope, 0, Qt::AlignLeading);
    m_summary = plainTextLabel(QString(), this);
    m_summary->setObjectName(QStringLiteral("ai-ranking-summary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("ai-ranking-table"));
    m_table->setHorizontalHeaderLabels(
        {judge_texts::columnAi(language), judge_texts::columnEstimate(language),
         judge_texts::columnInterval(language), judge_texts::columnComparisons(language),
         judge_texts::columnLengthControlled(language), judge_texts::columnNote(language)});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
    m_chart = new AiRankingChart(this);
    layout->addWidget(m_chart);
    connect(m_scope, &QComboBox::currentIndexChanged, this, [this](int index) { show(index == 1); });
    show(false);
}

void AiRankingView::show(bool allProjects) {
    m_shown = {};
    for (const ProjectRanking& ranking : std::as_const(m_rankings))
        if (allProjects ? ranking.project.isEmpty()
                        : ranking.project.compare(m_project, Qt::CaseInsensitive) == 0)
            m_shown = ranking.ranking;
    m_summary->setText(m_shown.ais.isEmpty() ? judge_texts::noComparisons(m_language)
                                             : judge_texts::rankingSummary(m_language, m_shown.comparisons));
    m_table->setRowCount(int(m_shown.ais.size()));
    for (int r = 0; r < m_shown.ais.size(); ++r) {
        const RankedAi& ai = m_shown.ais[r];
        const QStringList cells{
            ai.name, rating(ai.estimate),
            // Isolated left to right: in an Arabic table the low end still comes first.
            QStringLiteral("\u2066%1 \u2013 %2\u2069").arg(rating(ai.lower), rating(ai.upper)),
            QString::number(ai.comparisons), rating(ai.lengthControlled),
            ai.fewComparisons ? judge_texts::tooFewComparisons(m_language) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c > 0 && c < 5)
                item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(r, c, item);
        }
    }
    m_chart->setRanking(m_shown);
}

QCoro::Task<> showAiRanking(QPointer<QWidget> parent, FileWork where, QString language) {
    const VexaHomeService home;
    const QString current = home.loadProjectName().value_or(QString());
    const QList<SearchProject> projects =
        answer_search_sources::listProjects(home.loadHomePath(), current, home.loadProjectRootPath());
    QCoro::Task<QList<ProjectRanking>> ranking = runFileWork(where, [projects] {
        QStringList unreadable;
        return rankProjects(projects, {}, unreadable);
    });
    const QList<ProjectRanking> rankings = co_await ranking;
    if (!parent)
        co_return;
    openAiRankingDialog(parent, rankings, current, language);
}

DraggableDialog* openAiRankingDialog(QWidget* parent, QList<ProjectRanking> rankings, const QString& project,
                                     const QString& language) {
    auto* view = new AiRankingView(std::move(rankings), project, language, parent);
    view->setMinimumSize(680, 400);
    return openClosableDialog(parent, view, judge_texts::rankingTitle(language), QStringLiteral("ai-ranking"),
                              language, QSize(860, 560));
}

}  // namespace vexa::app
