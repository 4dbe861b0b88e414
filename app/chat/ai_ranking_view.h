#pragma once

#include "app/workspace/ai_ranking_sources.h"

#include "app/kit/file_work_queue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace vexa::app {

class DraggableDialog;

// Each AI's estimate as a dot on its interval's line, best at the top, on one scale of ratings.
class AiRankingChart : public QWidget {
    Q_OBJECT
public:
    explicit AiRankingChart(QWidget* parent = nullptr);
    void setRanking(const AiRanking& ranking);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AiRanking m_ranking;
};

// The ranking of the user's AIs: this project's or all projects', as a table (estimate, 95 %
// interval, comparisons, the length-controlled estimate, a note where an AI has too few) and a chart.
class AiRankingView : public QWidget {
    Q_OBJECT
public:
    // `rankings` as rankProjects gives them (the last one over all projects); `project` is the one shown.
    AiRankingView(QList<ProjectRanking> rankings, const QString& project, const QString& language,
                  QWidget* parent = nullptr);

    QComboBox* scope() const { return m_scope; }
    QTableWidget* table() const { return m_table; }
    const AiRanking& shown() const { return m_shown; }

private:
    void show(bool allProjects);

    QList<ProjectRanking> m_rankings;
    QString m_project;
    QString m_language;
    AiRanking m_shown;
    QComboBox* m_scope = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_table = nullptr;
    AiRankingChart* m_chart = nullptr;
};

// Reads every project's kept comparisons on the file worker, then opens the ranking over `parent`
// (nothing opens when `parent` went meanwhile).
QCoro::Task<> showAiRanking(QPointer<QWidget> parent, FileWork where, QString language);

DraggableDialog* openAiRankingDialog(QWidget* parent, QList<ProjectRanking> rankings, const QString& project,
                                     const QString& language);

}  // namespace vexa::app
