#include "app/chat/chat_answers_view.h"

#include "app/chat/judge_texts.h"

#include "app/chat/chat_center_labels.h"
#include "app/chat/chat_center_texts.h"
#include "app/chat/spoken_notice.h"

#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vexa::app {

namespace {

// What is known of a judge's verdict beside its text: which order it answers, whether its line was
// read, what both orders keep, the lengths it judged and whether it judged its own answer.
QStringList verdictNotes(const AnswerColumn& answer, const QString& language) {
    QStringList notes;
    const AnswerTarget& target = answer.target;
    if (target.judgeOrder > 0)
        notes << judge_texts::judgeOrder(language, target.judgeOrder);
    if (target.judgeAnswered)
        notes << judge_texts::judgeAnswered(language, target.provider.name);
    if (answer.state == AnswerState::Done && handedOnAs(answer) == AnswerOutcome::Answered &&
        !readVerdictLine(answer.text, target.judgeMap))
        notes << judge_texts::verdictNotRead(language);
    const KeptVerdict kept = keptVerdictFromText(answer.keptVerdict);
    if (kept.kind == KeptVerdict::Kind::Ranking)
        notes << judge_texts::bothOrdersAgree(language, rankingText(kept.ranking));
    else if (kept.kind == KeptVerdict::Kind::Best)
        notes << judge_texts::bothOrdersAgreeOnBest(language, rankingText(kept.ranking));
    else if (kept.kind == KeptVerdict::Kind::Contested)
        notes << judge_texts::contested(language);
    if (!target.judgedLengths.isEmpty())
        notes << judge_texts::judgedLengths(language, target.judgedLengths);
    return notes;
}

// The sources as a label's rich text, one a line, each in its own direction: a link where the
// user's browser may open it, else its words and address as words only (a script, a file).
// Everything from the page is escaped: the label never takes the page's markup.
QString sourcesHtml(const QList<AnswerSource>& sources) {
    QString html;
    for (const AnswerSource& source : sources) {
        const QString direction = source.text.isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
        html += QStringLiteral("<p dir=\"%1\" style=\"margin:0\">").arg(direction);
        if (const std::optional<QString> address = openableSourceAddress(source.address))
            html += QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(address->toHtmlEscaped(), source.text.toHtmlEscaped());
        else
            html +=
                QStringLiteral("%1 (%2)").arg(source.text.toHtmlEscaped(), source.address.toHtmlEscaped());
        html += QStringLiteral("</p>");
    }
    return html;
}

// "Answer from ChatGPT": what a screen reader calls a column's text.
QString answerTextName(const QString& ai, const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Answer from %1"), QStringLiteral("%1 的回答"),
                          QStringLiteral("%1 的回答"), QStringLiteral("Respuesta de %1"),
                          QStringLiteral("%1 का उत्तर"), QStringLiteral("إجابة %1"),
                          QStringLiteral("%1 کا جواب"))
        .arg(ai);
}

QString t7(const QString& language, const QString& english, const char* tw, const char* cn, const char* es,
           const char* hi, const char* ar, const char* ur) {
    return AppLanguage::t(language, english, QString::fromUtf8(tw), QString::fromUtf8(cn),
                          QString::fromUtf8(es), QString::fromUtf8(hi), QString::fromUtf8(ar),
                          QString::fromUtf8(ur));
}

QString copyTip(const QString& language) {
    return t7(language, QStringLiteral("Copy the whole answer"), "複製完整回答", "复制完整回答",
              "Copiar la respuesta completa", "पूरा उत्तर कॉपी करें", "نسخ الإجابة كاملة", "پورا جواب کاپی کریں");
}

// The keys that move between the columns are told where the user looks for a column's actions.
QString maximiseTip(const QString& language) {
    return t7(language,
              QStringLiteral("Show only this answer. Ctrl+PgUp and Ctrl+PgDn move between answers."),
              "只顯示此回答。Ctrl+PgUp 與 Ctrl+PgDn 可在回答之間移動。",
              "只显示此回答。Ctrl+PgUp 和 Ctrl+PgDn 可在回答之间移动。",
              "Mostrar solo esta respuesta. Ctrl+RePág y Ctrl+AvPág pasan de una respuesta a otra.",
              "केवल यह उत्तर दिखाएँ। Ctrl+PgUp और Ctrl+PgDn उत्तरों के बीच ले जाते हैं।",
              "اعرض هذه الإجابة وحدها. ينتقل Ctrl+PgUp وCtrl+PgDn بين الإجابات.",
              "صرف یہ جواب دکھائیں۔ Ctrl+PgUp اور Ctrl+PgDn جوابات کے درمیان لے جاتے ہیں۔");
}

// The same keys in sight above the columns, for whoever never hovers over a button.
QString keysHint(const QString& language) {
    return t7(language, QStringLiteral("Ctrl+PgUp / Ctrl+PgDn: previous / next answer"),
              "Ctrl+PgUp / Ctrl+PgDn：上一個／下一個回答", "Ctrl+PgUp / Ctrl+PgDn：上一个／下一个回答",
              "Ctrl+RePág / Ctrl+AvPág: respuesta anterior / siguiente",
              "Ctrl+PgUp / Ctrl+PgDn: पिछला / अगला उत्तर", "Ctrl+PgUp / Ctrl+PgDn: الإجابة السابقة / التالية",
              "Ctrl+PgUp / Ctrl+PgDn: پچھلا / اگلا جواب");
}

QString restoreTip(const QString& language) {
    return t7(language, QStringLiteral("Show all answers again"), "再次顯示所有回答", "再次显示所有回答",
              "Volver a mostrar todas las respuestas", "सभी उत्तर फिर से दिखाएँ", "اعرض كل الإجابات مجددًا",
              "تمام جوابات دوبارہ دکھائیں");
}

// "Gemini: Done": an AI and its state, as a chip shows it and a screen reader says it.
QString aiState(const QString& ai, const QString& state) { return QStringLiteral("%1: %2").arg(ai, state); }

// The heading on one line, cut with an ellipsis to the room the actions leave it; text() keeps
// it whole, and its tip shows it whole.
class ElidedHeading final : public QLabel {
public:
    // `shortest`: what stays readable however narrow the row gets.
    ElidedHeading(QString shortest, QWidget* parent) : QLabel(parent), m_shortest(std::move(shortest)) {}
    QSize minimumSizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(m_shortest), QLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        painter.drawText(room,
                         int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading)) | Qt::AlignVCenter,
                         shown);
    }

private:
    QString m_shortest;
};

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ChatAnswersView::ChatAnswersView(ChatAnswersController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("chat-answers"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The heading and the actions: one row that scrolls sideways where the window is narrow.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("chat-answers-header"));
    m_actions = new QHBoxLayout(header);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_title = new ElidedHeading(QStringLiteral("Answers\u2026"), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setObjectName(QStringLiteral("chat-answers-title"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_actions->addWidget(m_title, 1);
    // Shortened before the row has to scroll: a scroll bar there would take an answer's line.
    m_keysHint = new ElidedHeading(QStringLiteral("Ctrl\u2026"), this);
    m_keysHint->setTextFormat(Qt::PlainText);
    m_keysHint->setObjectName(QStringLiteral("chat-answers-keys-hint"));
    m_keysHint->setText(keysHint({}));
    m_keysHint->setToolTip(keysHint({}));
    m_actions->addWidget(m_keysHint, 1);
    // In the header's row: a row of its own would take the answers' lines where the window is low.
    m_continue = new QToolButton(this);
    m_continue->setObjectName(QStringLiteral("chat-answers-continue"));
    m_continue->setText(answer_texts::continueConversations({}));
    m_continue->setCheckable(true);
    m_actions->addWidget(m_continue);
    m_together = new QToolButton(this);
    m_together->setObjectName(QStringLiteral("chat-answers-scroll-together"));
    m_together->setText(kScrollTogether);
    m_together->setCheckable(true);
    m_together->setChecked(true);
    m_actions->addWidget(m_together);
    m_collect = new QPushButton(kCollect, this);
    m_collect->setObjectName(QStringLiteral("chat-answers-collect"));
    m_actions->addWidget(m_collect);
    m_askAgain = new QPushButton(answer_texts::askAgainWhereFailed({}), this);
    m_askAgain->setObjectName(QStringLiteral("chat-answers-ask-again"));
    m_actions->addWidget(m_askAgain);
    m_header = new QScrollArea(this);
    m_header->setObjectName(QStringLiteral("chat-answers-header-scroll"));
    m_header->setWidgetResizable(true);
    m_header->setFrameShape(QFrame::NoFrame);
    m_header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->setWidget(header);
    header->installEventFilter(this);
    layout->addWidget(m_header);

    // One chip per AI, shown when some columns are out of sight (in a later row, or while one
    // column shows alone): every AI's state stays in view, and a click goes to its column.
    m_chips = new QWidget;
    m_chips->setObjectName(QStringLiteral("chat-answers-chips"));
    auto* chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    chips->addStretch(1);
    m_chipArea = new QScrollArea(this);
    m_chipArea->setObjectName(QStringLiteral("chat-answers-chip-strip"));
    m_chipArea->setWidgetResizable(true);
    m_chipArea->setFrameShape(QFrame::NoFrame);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_chipArea->setWidget(m_chips);
    m_chipArea->hide();
    layout->addWidget(m_chipArea);

    m_empty = plainLabel(this);
    m_empty->setText(kEmpty);
    layout->addWidget(m_empty);
    // The columns take the view's room; rows that do not fit scroll within it.
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("chat-answers-columns"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget;
    m_grid = new QGridLayout(host);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    m_area->setWidget(host);
    layout->addWidget(m_area, 1);

    // Ctrl+PgDn and Ctrl+PgUp go to the next and the previous answer, as they go between tabs in
    // browsers and editors. Chords with Ctrl+Alt or Super would not do: GNOME, Xfce, openbox and
    // others switch workspaces with Ctrl+Alt+arrows, KDE with Meta+Ctrl+arrows, and the key never
    // reaches the program; none of their default bindings takes Ctrl+PgUp or Ctrl+PgDn.
    for (const auto& [key, step] : {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
        auto* move = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        move->setContext(Qt::WindowShortcut);
        connect(move, &QShortcut::activated, this, [this, step = step] { moveColumn(step); });
    }

    connect(m_collect, &QPushButton::clicked, &m_controller, &ChatAnswersController::collectAnswers);
    connect(m_askAgain, &QPushButton::clicked, this, [this] { m_controller.askAgain(); });
    connect(m_continue, &QToolButton::clicked, this,
            [this](bool on) { m_controller.setContinueConversations(on); });
    connect(&m_controller, &ChatAnswersController::columnsChanged, this, &ChatAnswersView::refresh);
    // A screen reader hears a send start, each AI's outcome and the summary; the user's place and
    // typing stay where they are.
    m_notice = new SpokenNotice(this);
    connect(m_notice, &SpokenNotice::said, this, &ChatAnswersView::announced);
    connect(&m_controller, &ChatAnswersController::sendStarting, this, [this](const QStringList& ais) {
        m_notice->say({AnswerAnnouncer::sendingText(ais, m_language)});
    });
    m_announcer.prime(m_controller.followedColumns());
    refresh();
}

QList<std::pair<QString, QString>> ChatAnswersView::collectedAnswers() const {
    QList<std::pair<QString, QString>> answers;
    // A limit message or an answer not finished is no answer to compare.
    for (const AnswerColumn& column : m_controller.columns())
        if (handedOnAs(column) == AnswerOutcome::Answered)
            answers.append({column.target.provider.name, column.text});
    return answers;
}

bool ChatAnswersView::scrollsTogether() const { return m_together->isChecked(); }

void ChatAnswersView::requestCompare() { emit compareRequested(collectedAnswers()); }

bool ChatAnswersView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header->widget() && event->type() == QEvent::LayoutRequest)
        fitHeader();
    return QWidget::eventFilter(watched, event);
}

// The header row is as high as its content, and its sideways bar only when the row is cut.
void ChatAnswersView::fitHeader() {
    const QWidget* header = m_header->widget();
    const bool cut = header->minimumSizeHint().width() > m_header->width();
    m_header->setFixedHeight(header->sizeHint().height() +
                             (cut ? m_header->horizontalScrollBar()->sizeHint().height() : 0));
}

int ChatAnswersView::heightForTextLines(int lines) const {
    // What stands above the columns: the header, the row of the toggle, the chips when shown.
    auto* rows = static_cast<QVBoxLayout*>(layout());
    int above = 0;
    for (int k = 0; k < rows->count(); ++k) {
        QLayoutItem* item = rows->itemAt(k);
        if (item->widget() == m_area)
            break;
        if (item->isEmpty())
            continue;
        const QWidget* widget = item->widget();
        above += (widget && widget->maximumHeight() == widget->minimumHeight() ? widget->maximumHeight()
                                                                               : item->sizeHint().height()) +
                 rows->spacing();
    }
    // The tallest column of the first row (or the one shown alone), its text at `lines` lines.
    int column = 0;
    for (qsizetype k = 0; k < m_columns.size(); ++k) {
        if (m_maximised >= 0 ? k != m_maximised : k >= std::max(1, m_columnsPerRow))
            continue;
        const Column& c = m_columns.at(k);
        const int text = lines * c.text->fontMetrics().lineSpacing() + 2 * c.text->frameWidth() +
                         static_cast<int>(2 * c.text->document()->documentMargin());
        column = std::max(column, c.frame->minimumSizeHint().height() - c.text->minimumHeight() + text);
    }
    return above + column;
}

void ChatAnswersView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeader();
    placeColumns();
}

void ChatAnswersView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshColours();
}

// The theme may be applied to the page after the view was made.
void ChatAnswersView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshColours();
}

QString ChatAnswersView::headingText(const QString& title, const std::optional<AnswersTurn>& turn,
                                     const QString& language) {
    if (!turn || (turn->threadNumber <= 0 && turn->prompt.trimmed().isEmpty()))
        return title;
    QStringList parts;
    if (turn->threadNumber > 0)
        parts << chat_center_labels::chatNumber(language, turn->threadNumber);
    // The user's words sit in the heading in their own direction, so that in a right-to-left
    // heading an English tag or prompt neither moves its parts nor the heading's around it.
    const bool rightToLeft = AppLanguage::isRtl(language);
    const auto isolated = [rightToLeft](const QString& words) {
        return rightToLeft ? u'\u2068' + words + u'\u2069' : words;
    };
    if (!turn->tag.trimmed().isEmpty())
        parts << isolated(turn->tag.trimmed());
    // The prompt's first words, enough to know it by.
    constexpr int kWords = 6;
    constexpr qsizetype kLetters = 48;
    const QStringList words = turn->prompt.simplified().split(u' ', Qt::SkipEmptyParts);
    QString first = words.mid(0, kWords).join(u' ');
    const bool more = words.size() > kWords || first.size() > kLetters;
    if (first.size() > kLetters)
        first = first.left(first.at(kLetters - 1).isHighSurrogate() ? kLetters - 1 : kLetters);
    if (!first.isEmpty())
        parts << u'\u201C' + isolated(first + (more ? QStringLiteral("\u2026") : QString())) + u'\u201D';
    return title + QStringLiteral(" \u2014 ") + parts.join(QStringLiteral(" \u00B7 "));
}

void ChatAnswersView::showHeading() {
    const QString heading = headingText(m_titleText, m_controller.shownTurn(), m_language);
    if (m_title->text() != heading) {
        m_title->setText(heading);
        m_title->setToolTip(heading);
    }
    setAccessibleName(heading);
}

void ChatAnswersView::refresh() {
    showHeading();
    // Of the answers being followed, whichever turn the columns show meanwhile.
    m_notice->say(m_announcer.update(m_controller.followedColumns(), m_language));
    const QList<AnswerColumn>& answers = m_controller.columns();
    bool same = answers.size() == m_columns.size();
    for (qsizetype k = 0; same && k < answers.size(); ++k)
        same = m_columns.at(k).name->text() == answers.at(k).target.provider.name;
    if (!same) {
        for (Column& column : m_columns) {
            delete column.frame;
            delete column.chip;
        }
        m_columns.clear();
        for (qsizetype k = 0; k < answers.size(); ++k)
            m_columns.append(makeColumn());
        m_columnsPerRow = 0;
        if (std::exchange(m_maximised, -1) >= 0)
            emit maximisedChanged(-1);
    }
    const QList<AnswerTarget> failed = m_controller.failedTargets();
    for (qsizetype k = 0; k < answers.size(); ++k) {
        showColumn(m_columns[k], answers.at(k));
        const QString& ai = answers.at(k).target.provider.name;
        m_columns[k].askAgain->setVisible(
            std::any_of(failed.cbegin(), failed.cend(),
                        [&ai](const AnswerTarget& target) { return target.provider.name == ai; }));
    }
    // Shown only where an AI failed: a disabled button reads as one to press in the light looks.
    m_askAgain->setVisible(!failed.isEmpty());
    m_continue->setChecked(m_controller.continuesConversations());
    m_empty->setVisible(answers.isEmpty());
    m_keysHint->setVisible(answers.size() > 1);
    m_area->setVisible(!answers.isEmpty());
    placeColumns();
    refreshColours();
    showSoughtWord();
}

void ChatAnswersView::revealWord(const QString& word, qint64 turn, const QString& ai) {
    m_sought = word;
    m_soughtTurn = turn;
    m_soughtAi = ai;
    showSoughtWord();
}

void ChatAnswersView::showSoughtWord() {
    if (m_sought.isEmpty())
        return;
    // Not on the turn shown while the one asked for is still being read.
    const std::optional<AnswersTurn> shown = m_controller.shownTurn();
    if (m_soughtTurn > 0 && (!shown || shown->threadNumber != m_soughtTurn))
        return;
    // The column of the AI whose answer the search found first, then the others.
    QList<Column*> order;
    for (Column& column : m_columns) {
        if (column.ai == m_soughtAi)
            order.prepend(&column);
        else
            order.append(&column);
    }
    // A phrase broken over two lines is marked by its first word.
    const QString firstWord = m_sought.section(u' ', 0, 0, QString::SectionSkipEmpty);
    for (Column* column : std::as_const(order)) {
        QTextCursor found = column->text->document()->find(m_sought);
        if (found.isNull() && firstWord != m_sought)
            found = column->text->document()->find(firstWord);
        if (found.isNull())
            continue;
        // Marked apart from the selection, so that it stays marked when the focus moves on.
        QTextEdit::ExtraSelection mark;
        mark.cursor = found;
        mark.format.setBackground(palette().color(QPalette::Highlight));
        mark.format.setForeground(palette().color(QPalette::HighlightedText));
        column->text->setExtraSelections({mark});
        column->text->setTextCursor(found);
        column->text->centerCursor();
        m_area->ensureWidgetVisible(column->frame, 0, 0);
        // Shown once: the turns opened later keep their own places.
        m_sought.clear();
        return;
    }
}

ChatAnswersView::Column ChatAnswersView::makeColumn() {
    Column column;
    column.frame = new QFrame(this);
    column.frame->setObjectName(QStringLiteral("chat-answers-column"));
    column.frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(column.frame);
    // Tight: at 1280×800 the answers share the window with the input.
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    column.name = plainLabel(column.frame);
    QFont bold = column.name->font();
    bold.setBold(true);
    column.name->setFont(bold);
    const int index = static_cast<int>(m_columns.size());
    // The AI's name with the column's own actions beside it.
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(column.name);
    // The state stands beside the name: every line the head takes is one the answer does not get.
    column.state = plainLabel(column.frame);
    column.state->setWordWrap(false);
    head->addWidget(column.state, 1);
    column.copy = new QToolButton(column.frame);
    column.copy->setObjectName(QStringLiteral("chat-answers-column-copy"));
    column.maximise = new QToolButton(column.frame);
    column.maximise->setObjectName(QStringLiteral("chat-answers-column-maximise"));
    column.maximise->setCheckable(true);
    for (QToolButton* action : {column.copy, column.maximise}) {
        action->setAutoRaise(true);
        action->setIconSize(QSize(16, 16));
        action->setStyleSheet(QStringLiteral("QToolButton { padding: 3px; }"));
        head->addWidget(action, 0, Qt::AlignTop);
    }
    connect(column.copy, &QToolButton::clicked, this, [this, index] { copyColumn(index); });
    connect(column.maximise, &QToolButton::clicked, this,
            [this, index] { maximiseColumn(m_maximised == index ? -1 : index); });
    column.chip = new QToolButton(m_chips);
    column.chip->setObjectName(QStringLiteral("chat-answers-chip"));
    column.chip->setProperty("chipIndex", index);
    static_cast<QHBoxLayout*>(m_chips->layout())->insertWidget(index, column.chip);
    connect(column.chip, &QToolButton::clicked, this, [this, index] { goToColumn(index); });
    column.times = plainLabel(column.frame);
    column.note = plainLabel(column.frame);
    column.text = new QPlainTextEdit(column.frame);
    column.text->setReadOnly(true);
    column.text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text takes the room its column gets, from a few lines up: its usual wish for 12 lines
    // would scroll the row of columns where the window is low.
    column.text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    column.text->setMinimumHeight(kTextMinLines * column.text->fontMetrics().lineSpacing() +
                                  2 * column.text->frameWidth() +
                                  static_cast<int>(2 * column.text->document()->documentMargin()));
    column.sources = new QLabel(column.frame);
    column.sources->setObjectName(QStringLiteral("chat-answers-sources"));
    column.sources->setTextFormat(Qt::RichText);
    column.sources->setWordWrap(true);
    column.sources->setTextInteractionFlags(Qt::TextBrowserInteraction);
    column.sources->setOpenExternalLinks(false);
    column.sources->hide();
    connect(column.sources, &QLabel::linkActivated, this,
            [this](const QString& address) { m_controller.openSource(address); });
    // Where a link goes shows before it is clicked.
    connect(column.sources, &QLabel::linkHovered, column.sources,
            [label = column.sources](const QString& address) { label->setToolTip(address); });
    column.askAgain = new QPushButton(answer_texts::askAgain(m_language), column.frame);
    column.askAgain->setObjectName(QStringLiteral("chat-answers-column-ask-again"));
    column.askAgain->setVisible(false);
    column.readNow = new QPushButton(answerReadNowText(m_language), column.frame);
    column.readNow->setObjectName(QStringLiteral("chat-answers-column-read-now"));
    column.readNow->setVisible(false);
    layout->addLayout(head);
    for (QWidget* part : {static_cast<QWidget*>(column.times), static_cast<QWidget*>(column.note),
                          static_cast<QWidget*>(column.readNow), static_cast<QWidget*>(column.askAgain),
                          static_cast<QWidget*>(column.text), static_cast<QWidget*>(column.sources)})
        layout->addWidget(part, part == column.text ? 1 : 0,
                          part == column.askAgain || part == column.readNow ? Qt::AlignLeading
                                                                            : Qt::Alignment());
    connect(column.readNow, &QPushButton::clicked, this, [this, index] {
        if (index < m_controller.columns().size())
            m_controller.readNow(m_controller.columns().at(index).target.provider.name);
    });
    connect(column.askAgain, &QPushButton::clicked, this, [this, index] {
        if (index < m_controller.columns().size())
            m_controller.askAgain(m_controller.columns().at(index).target.provider.name);
    });
    connect(column.text->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, index] { followScroll(index); });
    return column;
}

void ChatAnswersView::showColumn(Column& column, const AnswerColumn& answer) {
    const QString& ai = answer.target.provider.name;
    const bool verdict = !answer.target.judgeMap.isEmpty();
    // A blind judge's answer reads with the AIs' names put back where it wrote their letters.
    column.name->setText(
        verdict ? QStringLiteral("%1 \u2014 %2").arg(chat_center_texts::verdictWord(m_language), ai) : ai);
    // Once named, the outcome says more than the state: "Usage limit" rather than "Not read".
    const QString state = answer.outcome == AnswerOutcome::None
                              ? answerStateText(answer.state, m_language)
                              : answer_texts::outcomeName(m_language, answer.outcome);
    column.state->setText(state);
    // A screen reader names each column's parts after its AI: the columns look alike otherwise.
    column.frame->setAccessibleName(ai);
    column.state->setAccessibleName(aiState(ai, state));
    column.copy->setAccessibleName(aiState(ai, copyTip(m_language)));
    column.maximise->setAccessibleName(
        aiState(ai, column.maximise->isChecked() ? restoreTip(m_language) : maximiseTip(m_language)));
    showChip(column, ai, state);
    column.text->setAccessibleName(answerTextName(ai, m_language));
    // A label lines up with its own text's direction; in a right-to-left UI a column's lines all
    // start at its right, an AI's Latin name too.
    const Qt::Alignment start = Qt::AlignAbsolute | Qt::AlignVCenter |
                                (AppLanguage::isRtl(m_language) ? Qt::AlignRight : Qt::AlignLeft);
    for (QLabel* label : {column.name, column.state, column.times, column.note})
        label->setAlignment(start);
    column.state->setProperty("answerState", static_cast<int>(answer.state));
    column.state->setProperty("answerOutcome", answerOutcomeName(answer.outcome));
    column.times->setText(answerTimesText(answer, m_language));
    column.askAgain->setText(answer_texts::askAgain(m_language));
    column.askAgain->setAccessibleName(QStringLiteral("%1: %2").arg(ai, column.askAgain->text()));
    column.readNow->setText(answerReadNowText(m_language));
    column.readNow->setAccessibleName(QStringLiteral("%1: %2").arg(ai, column.readNow->text()));
    column.readNow->setVisible(answer.note.kind == AnswerNote::Kind::HiddenInFront);
    QStringList notes;
    if (answer.target.attempt > 1)
        notes << answer_texts::attempt(m_language, answer.target.attempt);
    if (!answer.note.isEmpty())
        notes << answerNoteText(answer.note, m_language);
    if (verdict)
        notes << judgeMapText(answer.target.judgeMap) << verdictNotes(answer, m_language);
    // What was seen, in the page's or the send's own words; a note on the page says it already.
    if (!answer.outcomeDetail.isEmpty() && answer.note.kind != AnswerNote::Kind::Page)
        notes << answer.outcomeDetail;
    QString shown = verdict ? verdictWithNames(answer.text, answer.target.judgeMap) : answer.text;
    if (shown.size() > kShownCharacters) {
        shown.truncate(kShownCharacters);
        notes << answerCutText(kShownCharacters, answer.text.size(), m_language);
    }
    column.note->setText(notes.join(u'\n'));
    // The runner's own words, in whatever language the column tells them.
    column.note->setToolTip(answer.note.kind == AnswerNote::Kind::Page ? answer.note.detail : QString());
    column.note->setVisible(!notes.isEmpty());
    if (answer.sources != column.shownSources) {
        column.shownSources = answer.sources;
        column.sources->setText(sourcesHtml(answer.sources));
        column.sources->setVisible(!answer.sources.isEmpty());
    }
    column.ai = answer.target.provider.name;
    if (shown != column.shown) {
        column.shown = shown;
        column.text->setExtraSelections({});
        // The answer lines up by its own script, as a chat page sets a message's direction: an
        // Arabic answer at the right, an English one at the left, whatever the UI's direction.
        // (A rich text box would line up each paragraph apart, at several times the cost.)
        QTextOption option = column.text->document()->defaultTextOption();
        const bool rightToLeft = shown.isRightToLeft();
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
        column.text->document()->setDefaultTextOption(option);
        column.text->setPlainText(shown);
    }
}

// As many columns side by side as the width holds at 40 characters a line, the rest in rows
// below; or the one column the user maximised, alone.
void ChatAnswersView::placeColumns() {
    if (m_columns.isEmpty()) {
        m_chipArea->hide();
        return;
    }
    const int spacing = m_grid->horizontalSpacing();
    // Room for the rows' scroll bar is kept, so a bar that comes with a second row takes none of it.
    const int room = m_area->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
    const int fit = std::max(1, (room + spacing) / (minColumnWidth() + spacing));
    const int perRow = std::min<int>(static_cast<int>(m_columns.size()), fit);
    if (m_maximised >= m_columns.size())
        m_maximised = -1;
    m_chipArea->setVisible(m_columns.size() > 1 && (m_maximised >= 0 || perRow < m_columns.size()));
    // The strip's sideways bar takes room only when the chips are cut.
    if (m_chipArea->isVisibleTo(this))
        m_chipArea->setFixedHeight(m_chips->sizeHint().height() +
                                   (m_chips->minimumSizeHint().width() > m_area->width()
                                        ? m_chipArea->horizontalScrollBar()->sizeHint().height()
                                        : 0));
    if (perRow == m_columnsPerRow && m_maximised == m_placedMaximised)
        return;
    m_columnsPerRow = perRow;
    m_placedMaximised = m_maximised;
    for (const Column& column : std::as_const(m_columns))
        m_grid->removeWidget(column.frame);
    for (int k = 0; k < m_grid->columnCount(); ++k)
        m_grid->setColumnStretch(k, 0);
    for (int k = 0; k < m_grid->rowCount(); ++k)
        m_grid->setRowStretch(k, 0);
    if (m_maximised >= 0) {
        for (qsizetype k = 0; k < m_columns.size(); ++k)
            m_columns.at(k).frame->setVisible(k == m_maximised);
        m_grid->addWidget(m_columns.at(m_maximised).frame, 0, 0);
        m_grid->setColumnStretch(0, 1);
        m_grid->setRowStretch(0, 1);
        return;
    }
    for (qsizetype k = 0; k < m_columns.size(); ++k) {
        m_grid->addWidget(m_columns.at(k).frame, static_cast<int>(k) / perRow, static_cast<int>(k) % perRow);
        m_columns.at(k).frame->show();
    }
    for (int k = 0; k < perRow; ++k)
        m_grid->setColumnStretch(k, 1);
    for (int k = 0; k <= (static_cast<int>(m_columns.size()) - 1) / perRow; ++k)
        m_grid->setRowStretch(k, 1);
}

int ChatAnswersView::minColumnWidth() const {
    const QFontMetrics metrics(font());
    const QStyle* look = style();
    // A column's frame and margins, its text's frame and margins, and the text's scroll bar.
    const int frame = 2 * (8 + 1);
    const int text = 2 * (look->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4) +
                     look->pixelMetric(QStyle::PM_ScrollBarExtent);
    return std::max(kMinColumnWidth, kLineCharacters * metrics.averageCharWidth() + frame + text);
}

void ChatAnswersView::maximiseColumn(int index) {
    const int was = m_maximised;
    m_maximised = index >= 0 && index < m_columns.size() ? index : -1;
    refreshButtons();
    placeColumns();
    if (m_maximised != was)
        emit maximisedChanged(m_maximised);
    if (m_maximised >= 0)
        m_columns.at(m_maximised).text->setFocus(Qt::OtherFocusReason);
}

void ChatAnswersView::copyColumn(int index) {
    if (index < 0 || index >= m_controller.columns().size())
        return;
    const AnswerColumn& answer = m_controller.columns().at(index);
    // Whole, past what the column shows; a verdict as it reads, with the names put back.
    const QString text = answer.target.judgeMap.isEmpty()
                             ? answer.text
                             : verdictWithNames(answer.text, answer.target.judgeMap);
    QGuiApplication::clipboard()->setText(text);
}

int ChatAnswersView::focusedColumn() const {
    const QWidget* focus = QApplication::focusWidget();
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        if (focus && m_columns.at(k).frame->isAncestorOf(focus))
            return static_cast<int>(k);
    return -1;
}

void ChatAnswersView::moveColumn(int step) {
    if (m_columns.isEmpty())
        return;
    const int count = static_cast<int>(m_columns.size());
    const int from = focusedColumn();
    // From outside the columns, the first step lands on the first column (or the last, going back).
    goToColumn(from < 0 ? (step > 0 ? 0 : count - 1) : ((from + step) % count + count) % count);
}

void ChatAnswersView::goToColumn(int to) {
    if (to < 0 || to >= m_columns.size())
        return;
    if (m_maximised >= 0 && m_maximised != to)
        maximiseColumn(to);
    m_area->ensureWidgetVisible(m_columns.at(to).frame, 0, 0);
    m_columns.at(to).text->setFocus(Qt::ShortcutFocusReason);
}

void ChatAnswersView::showChip(const Column& column, const QString& ai, const QString& state) {
    const QString text = aiState(ai, state);
    if (column.chip->text() != text) {
        column.chip->setText(text);
        column.chip->setAccessibleName(text);
    }
}

void ChatAnswersView::refreshButtons() {
    const VexaTheme theme = vexaThemeOf(this);
    const QIcon copy =
        MaterialIcons::shared().icon(QStringLiteral("content_copy"), 16, theme.buttonForeground);
    const QIcon full =
        MaterialIcons::shared().icon(QStringLiteral("open_in_full"), 16, theme.buttonForeground);
    const QIcon back =
        MaterialIcons::shared().icon(QStringLiteral("close_fullscreen"), 16, theme.buttonForeground);
    for (qsizetype k = 0; k < m_columns.size(); ++k) {
        const Column& column = m_columns.at(k);
        const bool alone = k == m_maximised;
        column.maximise->setChecked(alone);
        column.copy->setIcon(copy);
        column.copy->setText(copy.isNull() ? QStringLiteral("⎘") : QString());
        column.copy->setToolTip(copyTip(m_language));
        column.maximise->setIcon(alone ? back : full);
        column.maximise->setText(
            (alone ? back : full).isNull() ? (alone ? QStringLiteral("↙") : QStringLiteral("↗")) : QString());
        column.maximise->setToolTip(alone ? restoreTip(m_language) : maximiseTip(m_language));
        const QString ai = column.frame->accessibleName();
        column.maximise->setAccessibleName(aiState(ai, column.maximise->toolTip()));
    }
}

// Together: the other columns follow to the same share of their length.
void ChatAnswersView::followScroll(int from) {
    if (m_scrolling || !m_together->isChecked() || from >= m_columns.size())
        return;
    const QScrollBar* source = m_columns.at(from).text->verticalScrollBar();
    const double share = source->maximum() > 0 ? double(source->value()) / source->maximum() : 0.0;
    m_scrolling = true;
    for (qsizetype k = 0; k < m_columns.size(); ++k) {
        if (k == from)
            continue;
        QScrollBar* other = m_columns.at(k).text->verticalScrollBar();
        other->setValue(qRound(share * other->maximum()));
    }
    m_scrolling = false;
}

void ChatAnswersView::refreshColours() {
    const VexaTheme theme = vexaThemeOf(this);
    // "Scroll together" and "Continue the same conversations" show when they are on, as the Chat
    // Center's other toggles do.
    const QString together = QStringLiteral("QToolButton:checked { background-color: %1; color: %2; }")
                                 .arg(css(theme.scheme.primary), css(theme.selectedText));
    for (QToolButton* toggle : {m_together, m_continue})
        if (toggle->styleSheet() != together)
            toggle->setStyleSheet(together);
    for (const Column& column : std::as_const(m_columns)) {
        column.frame->setStyleSheet(
            QStringLiteral("QFrame#chat-answers-column { border: 1px solid %1; border-radius: %2px; }")
                .arg(css(theme.cardOutline))
                .arg(theme.cardRadius));
        const auto state = static_cast<AnswerState>(column.state->property("answerState").toInt());
        const QColor stateColour = state == AnswerState::NotRead ? theme.scheme.error
                                   : state == AnswerState::Done  ? theme.linkColor
                                                                 : QColor();
        column.state->setStyleSheet(stateColour.isValid() ? QStringLiteral("color: %1;").arg(css(stateColour))
                                                          : QString());
        const QString chip =
            QStringLiteral("QToolButton#chat-answers-chip { border: 1px solid %1; border-radius: 10px;"
                           " padding: 2px 8px; color: %2; }")
                .arg(css(stateColour.isValid() ? stateColour : theme.chipOutline),
                     css(stateColour.isValid() ? stateColour : theme.chipLabel));
        if (column.chip->styleSheet() != chip)
            column.chip->setStyleSheet(chip);
    }
    refreshButtons();
}

void ChatAnswersView::setLanguage(const QString& language) {
    if (language == m_language)
        return;
    m_language = language;
    const auto t = [&language](const QString& en, const char* tw, const char* cn, const char* es,
                               const char* hi, const char* ar, const char* ur) {
        return AppLanguage::t(language, en, QString::fromUtf8(tw), QString::fromUtf8(cn),
                              QString::fromUtf8(es), QString::fromUtf8(hi), QString::fromUtf8(ar),
                              QString::fromUtf8(ur));
    };
    m_titleText = t(kTitle, "回答", "回答", "Respuestas", "उत्तर", "الإجابات", "جوابات");
    m_together->setText(t(kScrollTogether, "同步捲動", "同步滚动", "Desplazar juntas", "साथ में स्क्रॉल करें",
                          "تمرير معًا", "ایک ساتھ اسکرول کریں"));
    m_collect->setText(t(kCollect, "收集回答", "收集回答", "Recoger respuestas", "उत्तर एकत्र करें",
                         "جمع الإجابات", "جوابات جمع کریں"));
    m_askAgain->setText(answer_texts::askAgainWhereFailed(language));
    m_continue->setText(answer_texts::continueConversations(language));
    m_keysHint->setText(keysHint(language));
    m_keysHint->setToolTip(keysHint(language));
    m_empty->setText(t(kEmpty, "傳送後，各 AI 的回答會並排顯示在這裡。",
                       "发送后，各 AI 的回答会并排显示在这里。",
                       "Tras un envío, la respuesta de cada IA aparece aquí, una junto a otra.",
                       "भेजने के बाद हर AI का उत्तर यहाँ साथ-साथ दिखता है।",
                       "بعد الإرسال تظهر إجابة كل ذكاء اصطناعي هنا جنبًا إلى جنب.",
                       "بھیجنے کے بعد ہر AI کا جواب یہاں ساتھ ساتھ دکھائی دیتا ہے۔"));
    refresh();
}

}  // namespace vexa::app
