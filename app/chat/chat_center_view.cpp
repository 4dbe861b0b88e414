#include "app/chat/chat_center_view.h"

#include "app/chat/ai_ranking_view.h"
#include "app/chat/answer_compare.h"
#include "app/chat/answer_comparison_action.h"
#include "app/chat/answer_diff_dialog.h"
#include "app/chat/blind_vote_dialog.h"
#include "app/chat/chat_ai_row_texts.h"
#include "app/chat/chat_answers_view.h"
#include "app/chat/chat_center_labels.h"
#include "app/chat/chat_center_texts.h"
#include "app/chat/chat_search_dialog.h"
#include "app/chat/judge_texts.h"
#include "app/chat/vwrite_chips.h"
#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/ui/material_icons.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

namespace {

constexpr QRgb kOrange = 0xFFFFB347;
constexpr QRgb kGreyRadio = 0xFFB8B8B8;
// On a light ground the radios take deeper shades: a mark wants 3:1 against what is around it.
constexpr QRgb kLightOrange = 0xFFC46A00;
constexpr QRgb kLightGreyRadio = 0xFF858585;
constexpr QRgb kRed = 0xFFD65353;
constexpr QRgb kDullRed = 0xFFB85A5A;
constexpr QRgb kBlue = 0xFF38BDF8;
constexpr QRgb kLightAccent = 0xFFD32F2F;
constexpr QRgb kDarkAccent = 0xFFFFC928;

// Starts an operation without waiting for it; it finishes on the event loop.
template <class Task> void startTask(Task task) { Q_UNUSED(task); }

// One line cut with an ellipsis to the room it gets; text() keeps the whole line.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

QString colourName(const QColor& colour) { return colour.name(QColor::HexRgb); }

}  // namespace

// ==== RadioChip.

RadioChip::RadioChip(const QString& key, QWidget* parent) : QFrame(parent) {
    setObjectName(key + QStringLiteral("-chip"));
    auto* layout = rowLayout(this);
    layout->setContentsMargins(6, 2, 8, 2);
    layout->setSpacing(4);
    m_radio = new QRadioButton(this);
    m_radio->setObjectName(key + QStringLiteral("-radio"));
    // The mark shows the state; pressing it asks the state to change.
    m_radio->setAutoExclusive(false);
    m_name = new QPushButton(this);
    m_name->setObjectName(key);
    m_name->setFlat(true);
    layout->addWidget(m_radio);
    layout->addWidget(m_name);
    connect(m_name, &QPushButton::clicked, this, &RadioChip::namePressed);
    connect(m_radio, &QRadioButton::clicked, this, [this] {
        m_radio->setChecked(!m_radio->isChecked());
        emit radioPressed();
    });
}

void RadioChip::setMarked(bool marked, const QColor& markColour, const QColor& offColour,
                          const QColor& border, double borderWidth) {
    m_radio->setChecked(marked);
    const QColor radio = marked ? markColour : offColour;
    const QString look =
        QStringLiteral("%1 %2 %3").arg(colourName(radio), colourName(border)).arg(borderWidth);
    // Style sheets are costly to apply: only a new look is applied.
    if (look == m_look)
        return;
    m_look = look;
    setStyleSheet(
        QStringLiteral("QFrame#%1 { border: %2px solid %3; border-radius: 6px; }"
                       "QRadioButton::indicator:checked { background: %4; border: 2px solid %4;"
                       " border-radius: 7px; }"
                       "QRadioButton::indicator:unchecked { border: 2px solid %4; border-radius: 7px; }")
            .arg(objectName())
            .arg(borderWidth)
            .arg(colourName(border), colourName(radio)));
}

// ==== The view.

QString ChatCenterView::spellerUnavailableText(const QString& language) {
    return chat_center_texts::spellerUnavailable(language);
}

ChatCenterView::ChatCenterView(ChatCenterPageState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_traceFrame(state.newTimer()) {
    setObjectName(QStringLiteral("chat-center-view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("chat-center-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("chat-center-column"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(sideways(buildRecordRow()));
    layout->addWidget(sideways(buildSessionRow()));
    layout->addWidget(buildMessageBar());
    layout->addWidget(buildTitleRow());
    m_vwriteBar = buildVwriteBar();
    layout->addWidget(m_vwriteBar);
    layout->addWidget(buildSendAloneBar());

    // The input with its rows, and the answers under them: one pane the user divides with the
    // handle between them, the answers' part kept for the next time.
    m_inputPane = new QWidget(column);
    m_inputPane->setObjectName(QStringLiteral("chat-center-input-pane"));
    auto* inputRows = new QVBoxLayout(m_inputPane);
    inputRows->setContentsMargins(0, 0, 0, 0);
    inputRows->setSpacing(8);
    SmartTextEditingController* input = m_state.chatInputController();
    input->setParent(m_inputPane);
    input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    input->setTabChangesFocus(false);
    inputRows->addWidget(input, 1);
    inputRows->addWidget(sideways(buildSmartInputRow()));
    inputRows->addWidget(sideways(buildCommandRow()));
    inputRows->addWidget(buildSavingRow());
    m_answers = new ChatAnswersView(m_state.answersController(), column);
    addCompareActions();
    m_split = new QSplitter(Qt::Vertical, column);
    m_split->setObjectName(QStringLiteral("chat-center-answers-split"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_inputPane);
    m_split->addWidget(m_answers);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    layout->addWidget(m_split);
    m_keptAnswersHeight = static_cast<int>(AppPreferences::instance().getInt(kAnswersHeightKey).value_or(0));
    // Kept once the handle is let go, not at every step of a drag.
    m_split->handle(1)->installEventFilter(this);
    connect(&m_state.answersController(), &ChatAnswersController::columnsChanged, this,
            &ChatCenterView::fitAnswers);
    // A column shown alone fills the view; shown with the others again, the input comes back.
    connect(m_answers, &ChatAnswersView::maximisedChanged, this, &ChatCenterView::fitAnswers);
    for (const auto& [key, largest] : {std::pair{Qt::Key_Up, true}, std::pair{Qt::Key_Down, false}}) {
        auto* resize = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), this);
        resize->setObjectName(largest ? QStringLiteral("chat-center-answers-larger")
                                      : QStringLiteral("chat-center-answers-first-height"));
        resize->setContext(Qt::WindowShortcut);
        connect(resize, &QShortcut::activated, this, [this, largest = largest] { resizeAnswers(largest); });
    }
    m_scroll->viewport()->installEventFilter(this);
    m_split->installEventFilter(this);
    // A page brought down for the answers before its range had grown goes the rest of the way.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        if (m_scrolledTo >= 0 && bar->value() == m_scrolledTo && m_scrolledTo != m_scrollTarget) {
            bar->setValue(m_scrollTarget);
            m_scrolledTo = bar->value();
        }
    });
    layout->addWidget(buildStatusPanel());
    layout->addWidget(buildToggleRow());
    layout->addStretch(1);
    scroll->setWidget(column);
    addSearch();
}

void ChatCenterView::addSearch() {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &ChatCenterView::openSearch);
    // A hit of another project was chosen in the Chat Center this one replaces: it opens here.
    QTimer::singleShot(0, this, [self = QPointer<ChatCenterView>(this)] {
        if (!self)
            return;
        if (const std::optional<SearchHit> kept =
                ChatSearchState::takeKeptFor(self->m_state.args().projectDirectory))
            self->openSearchHit(*kept);
    });
}

void ChatCenterView::openSearch() {
    if (!m_search)
        m_search = new ChatSearchState(m_state.services().fileWork, AnswerSearchIndex::defaultPath(), this);
    if (!m_searchDialog) {
        m_searchDialog =
            new ChatSearchDialog(*m_search, m_textLanguage.value_or(m_state.args().language), this);
        connect(m_searchDialog, &ChatSearchDialog::openRequested, this, &ChatCenterView::openSearchHit);
    }
    const VexaHomeService home;
    m_search->refresh(
        {home.loadHomePath(), home.loadProjectName().value_or(QString()), home.loadProjectRootPath()});
    m_searchDialog->show();
    m_searchDialog->raise();
    m_searchDialog->activateWindow();
    m_searchDialog->field()->setFocus();
    m_searchDialog->field()->selectAll();
}

void ChatCenterView::openSearchHit(const SearchHit& hit) {
    const QString here = QDir::cleanPath(m_state.args().projectDirectory);
    if (QDir::cleanPath(hit.projectFolder) != here) {
        // Another project: the switch goes the usual way (the unsent prompt kept as the working
        // draft, the project's files prepared), and the Chat Center built for it opens the turn.
        if (!m_state.args().onHomePathChanged)
            return;
        if (!QFileInfo(hit.projectFolder).isDir()) {
            emit m_state.noticeRequested(VexaHomeService::kProjectFolderMissingMessage,
                                         std::chrono::milliseconds(4000));
            return;
        }
        ChatSearchState::keepForOpening(hit);
        try {
            m_state.args().onHomePathChanged(hit.projectFolder);
        } catch (const std::exception& error) {
            ChatSearchState::takeKeptFor(hit.projectFolder);
            emit m_state.noticeRequested(serviceErrorText(error), std::chrono::milliseconds(4000));
        }
        return;
    }
    if (m_searchDialog)
        m_searchDialog->hide();
    m_answers->revealWord(hit.firstMark, hit.turn, hit.ai);
    startTask(m_state.findThread(QString::number(hit.turn)));
}

void ChatCenterView::addCompareActions() {
    // "Compare in...": the collected answers become a new prompt for the AI picked; nothing is
    // sent until the user has read it and pressed Send.
    auto* compare = button(QStringLiteral("answers-compare-in"), m_answers, m_answers->actions());
    compare->setText(QStringLiteral("Compare in..."));
    connect(compare, &QPushButton::clicked, this, [this, compare] {
        const QList<std::pair<QString, QString>> answers = m_answers->collectedAnswers();
        if (answers.isEmpty()) {
            emit m_state.noticeRequested(chat_center_texts::noAnswersRead(m_state.args().language),
                                         std::chrono::milliseconds(4000));
            return;
        }
        QMenu* menu =
            buildCompareMenu(compare, m_state.compareTargets(),
                             [this, answers](const AiProvider& ai) { m_state.compareIn(ai, answers); });
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(compare->mapToGlobal(QPoint(0, compare->height())));
    });
    // Two answers side by side with their differences marked; with more, the user picks the pair.
    auto* differences = button(QStringLiteral("answers-differences"), m_answers, m_answers->actions());
    differences->setText(QStringLiteral("Show differences..."));
    connect(differences, &QPushButton::clicked, this, [this, differences] {
        const QList<std::pair<QString, QString>> answers = m_answers->collectedAnswers();
        if (answers.size() < 2) {
            emit m_state.noticeRequested(
                chat_center_texts::differencesNeedTwoAnswers(m_state.args().language),
                std::chrono::milliseconds(4000));
            return;
        }
        const auto open = [this](const std::pair<QString, QString>& a, const std::pair<QString, QString>& b) {
            openAnswerDiffDialog(m_answers, {a.first, a.second}, {b.first, b.second},
                                 m_state.args().language);
        };
        if (answers.size() == 2) {
            open(answers[0], answers[1]);
            return;
        }
        auto* menu = new QMenu(differences);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (qsizetype i = 0; i < answers.size(); ++i)
            for (qsizetype j = i + 1; j < answers.size(); ++j)
                menu->addAction(answers[i].first + QStringLiteral(" / ") + answers[j].first, this,
                                [open, a = answers[i], b = answers[j]] { open(a, b); });
        menu->popup(differences->mapToGlobal(QPoint(0, differences->height())));
    });
    // "Judge in...": a packet that hides who answered goes to the AI picked; nothing is sent until
    // the user presses Send.
    auto* judge = button(QStringLiteral("answers-judge-in"), m_answers, m_answers->actions());
    judge->setText(answer_texts::judgeInName(QString()));
    connect(judge, &QPushButton::clicked, this, [this, judge] {
        if (m_state.answersController().judgedAnswers().isEmpty()) {
            emit m_state.noticeRequested(chat_center_texts::noAnswersRead(m_state.args().language),
                                         std::chrono::milliseconds(4000));
            return;
        }
        QMenu* menu = buildCompareMenu(
            judge, m_state.compareTargets(),
            [this](const AiProvider& ai) {
                if (!m_state.judgeIn(ai))
                    emit m_state.noticeRequested(chat_center_texts::noAnswersRead(m_state.args().language),
                                                 std::chrono::milliseconds(4000));
            },
            QStringLiteral("judge-in-"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(judge->mapToGlobal(QPoint(0, judge->height())));
    });
    // The user's own blind vote between the shown turn's answers, kept with the turn.
    auto* voting = button(QStringLiteral("answers-vote"), m_answers, m_answers->actions());
    voting->setText(judge_texts::voteName(QString()));
    connect(voting, &QPushButton::clicked, this, [this] {
        const QString language = m_state.args().language;
        QRandomGenerator random = QRandomGenerator::securelySeeded();
        BlindVote vote(m_state.answersController().columns(),
                       AiProvider::builtInProviders() + m_state.compareTargets(), random);
        if (!vote.canVote()) {
            emit m_state.noticeRequested(judge_texts::voteNeedsTwoAnswers(language),
                                         std::chrono::milliseconds(4000));
            return;
        }
        openBlindVoteDialog(this, std::move(vote), language,
                            [answers = QPointer<ChatAnswersController>(&m_state.answersController())](
                                const QList<std::pair<QString, QString>>& votes) {
                                if (answers)
                                    answers->vote(votes);
                            });
    });
    // The ranking of the user's AIs from the kept verdicts and votes.
    auto* ranking = button(QStringLiteral("answers-ranking"), m_answers, m_answers->actions());
    ranking->setText(judge_texts::rankingName(QString()));
    connect(ranking, &QPushButton::clicked, this, [this] {
        startWithoutWaiting(
            showAiRanking(QPointer<QWidget>(this), m_state.services().fileWork, m_state.args().language));
    });
    // The answers side by side in a Word document and a workbook, to hand on.
    auto* exporting = button(QStringLiteral("answers-export-comparison"), m_answers, m_answers->actions());
    exporting->setText(chat_center_texts::exportComparisonName(QString()));
    connect(exporting, &QPushButton::clicked, this, [this] {
        const QString language = m_state.args().language;
        AnswerComparison comparison = comparisonOf(m_state.answersController(), language);
        if (std::none_of(comparison.answers.cbegin(), comparison.answers.cend(),
                         [](const ComparedAnswer& a) { return a.answered; })) {
            emit m_state.noticeRequested(chat_center_texts::noAnswersRead(language),
                                         std::chrono::milliseconds(4000));
            return;
        }
        const QPointer<ChatCenterPageState> state(&m_state);
        QCoro::Task<> exporting =
            exportComparisonAsked(m_answers, std::move(comparison), language, [state](const QString& text) {
                if (state)
                    emit state->noticeRequested(text, std::chrono::milliseconds(6000));
            });
        Q_UNUSED(exporting);
    });
}

QPushButton* ChatCenterView::button(const QString& key, QWidget* parent, QHBoxLayout* row) {
    auto* b = new QPushButton(parent);
    b->setObjectName(key);
    if (row)
        row->addWidget(b);
    return b;
}

QLabel* ChatCenterView::label(const QString& key, QWidget* parent, QHBoxLayout* row) {
    auto* l = new QLabel(parent);
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText);
    if (row)
        row->addWidget(l);
    return l;
}

QToolButton* ChatCenterView::toggle(const QString& key, const QString& text, QWidget* parent,
                                    QHBoxLayout* row) {
    auto* t = new QToolButton(parent);
    t->setObjectName(key);
    t->setText(text);
    t->setCheckable(true);
    row->addWidget(t);
    return t;
}

QScrollArea* ChatCenterView::sideways(QWidget* content) {
    auto* area = new QScrollArea(this);
    area->setObjectName(content->objectName() + QStringLiteral("-scroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    area->setWidget(content);
    // Refitted when the row's content changes (chips come, a theme pads them) or its room does.
    content->installEventFilter(this);
    area->installEventFilter(this);
    m_sidewaysRows << area;
    return area;
}

void ChatCenterView::fitSideways() {
    // A sideways row is as high as its content, plus room for its scroll bar when it is cut.
    for (const auto& area : std::as_const(m_sidewaysRows)) {
        if (!area || !area->widget())
            continue;
        const bool cut = area->widget()->minimumSizeHint().width() > area->width();
        const int height = area->widget()->sizeHint().height() +
                           (cut ? area->horizontalScrollBar()->sizeHint().height() : 0);
        if (area->minimumHeight() != height || area->maximumHeight() != height)
            area->setFixedHeight(height);
    }
}

QWidget* ChatCenterView::buildRecordRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("chat-center-record-row"));
    QHBoxLayout* layout = rowLayout(row);
    m_numberLabel = label(QStringLiteral("chat-center-number-label"), row, layout);
    QLineEdit* number = m_state.chatNumberController();
    number->setParent(row);
    number->setInputMethodHints(Qt::ImhDigitsOnly);
    number->setFixedWidth(86);
    layout->addWidget(number);
    m_tagLabel = label(QStringLiteral("chat-center-tag-label"), row, layout);
    QLineEdit* tag = m_state.chatTagController();
    tag->setParent(row);
    tag->setFixedWidth(148);
    layout->addWidget(tag);
    m_saveTags = button(QStringLiteral("chat-center-save-tags"), row, layout);
    m_selectAi = button(QStringLiteral("aligned-select-ai"), row, layout);
    m_aiChips = new QWidget(row);
    m_aiChips->setObjectName(QStringLiteral("chat-center-ai-chips"));
    rowLayout(m_aiChips);
    layout->addWidget(m_aiChips);
    // The filled circle marks the AI left in front, not the only one selected: said beside them.
    m_frontLegend = label(QStringLiteral("chat-center-front-legend"), row, layout);
    m_frontLegend->setTextFormat(Qt::RichText);
    m_specialAi = new RadioChip(QStringLiteral("special-ai-button"), row);
    layout->addWidget(m_specialAi);
    m_myWeb = new RadioChip(QStringLiteral("my-web-button"), row);
    layout->addWidget(m_myWeb);
    m_aiMore = button(QStringLiteral("ai-row-more"), row, layout);
    layout->addStretch(1);

    ChatCenterPageState* s = &m_state;
    connect(number, &QLineEdit::returnPressed, this,
            [s, number] { startTask(s->findThread(number->text())); });
    connect(tag, &QLineEdit::returnPressed, this, [s, tag] { startTask(s->findTag(tag->text())); });
    connect(m_saveTags, &QPushButton::clicked, this, [s] { startTask(s->saveDisplayedTag()); });
    connect(m_selectAi, &QPushButton::clicked, this, [s] { startTask(s->openAiSelection()); });
    connect(m_specialAi, &RadioChip::namePressed, this, [s] { startTask(s->activateSpecialAi()); });
    connect(m_specialAi, &RadioChip::radioPressed, this, [s] { startTask(s->activateSpecialAi()); });
    connect(m_myWeb, &RadioChip::namePressed, this, [s] { startTask(s->activateMyWeb()); });
    connect(m_myWeb, &RadioChip::radioPressed, this, [s] { startTask(s->activateMyWeb()); });
    connect(m_aiMore, &QPushButton::clicked, this, [s] { startTask(s->showPrimarySecondaryAiInfo()); });
    return row;
}

QWidget* ChatCenterView::buildSessionRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("chat-center-session-row"));
    QHBoxLayout* layout = rowLayout(row);
    m_sessionLabel = label(QStringLiteral("chat-center-session-label"), row, layout);
    m_sessions = new QComboBox(row);
    m_sessions->setObjectName(QStringLiteral("session-qa-selector"));
    m_sessions->setMinimumWidth(220);
    // Long labels are cut with an ellipsis, and the open list stays within 360 pixels.
    m_sessions->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sessions->setMinimumContentsLength(36);
    m_sessions->setMaxVisibleItems(std::max(1, 360 / std::max(1, m_sessions->fontMetrics().height() + 8)));
    layout->addWidget(m_sessions);
    m_otherApplications = label(QStringLiteral("chat-center-other-applications"), row, layout);
    ChatCenterPageState* s = &m_state;
    for (int slot = 1; slot <= MyAiProfile::kSlotCount; ++slot) {
        const QString key = QStringLiteral("my-ai-profile-%1").arg(slot);
        m_myAi << button(key, row, layout);
        auto* gear = new QToolButton(row);
        gear->setObjectName(key + QStringLiteral("-configure"));
        // Its icon comes with the appearance's colours (refreshColours).
        layout->addWidget(gear);
        m_myAiGear << gear;
        connect(m_myAi.last(), &QPushButton::clicked, this,
                [s, slot] { startTask(s->openMyAiWorkspace(slot)); });
        connect(gear, &QToolButton::clicked, this, [s, slot] { startTask(s->configureMyAiWorkspace(slot)); });
    }
    m_otherMore = button(QStringLiteral("other-applications-more"), row, layout);
    layout->addStretch(1);
    connect(m_sessions, &QComboBox::activated, this, [this, s](int index) {
        const QString value = m_sessions->itemData(index).toString();
        m_state.fields().conversation.selectedSavedSession = value;
        startTask(s->openSavedSessionChoice(value));
    });
    connect(m_otherMore, &QPushButton::clicked, this, [s] { startTask(s->showOtherApplicationsInfo()); });
    return row;
}

QFrame* ChatCenterView::dismissibleBar(const QString& key, const QString& closeKey,
                                       const QList<QLabel*>& texts, const QString& closeTip,
                                       std::function<void()> dismiss) {
    auto* bar = new QFrame(this);
    bar->setObjectName(key);
    bar->setFrameShape(QFrame::StyledPanel);
    QHBoxLayout* layout = rowLayout(bar);
    layout->setContentsMargins(8, 4, 4, 4);
    for (QLabel* text : texts)
        layout->addWidget(text);
    layout->setStretch(int(texts.size()) - 1, 1);
    auto* close = new QToolButton(bar);
    close->setObjectName(closeKey);
    close->setToolTip(closeTip);
    close->setText(QStringLiteral("\u2715"));
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, std::move(dismiss));
    bar->hide();
    return bar;
}

QWidget* ChatCenterView::buildMessageBar() {
    m_messageIcon = label(QStringLiteral("chat-center-message-icon"), nullptr, nullptr);
    m_message = label(QStringLiteral("chat-center-message"), nullptr, nullptr);
    m_message->setWordWrap(true);
    ChatCenterPageState* s = &m_state;
    m_messageBar = dismissibleBar(QStringLiteral("chat-center-message-bar"),
                                  QStringLiteral("chat-center-message-close"), {m_messageIcon, m_message},
                                  QStringLiteral("Dismiss message"), [s] { s->clearUserMessage(); });
    return m_messageBar;
}

QWidget* ChatCenterView::buildSendAloneBar() {
    m_sendAloneText = label(QStringLiteral("chat-center-send-alone-text"), nullptr, nullptr);
    ChatCenterPageState* s = &m_state;
    m_sendAlone = dismissibleBar(QStringLiteral("chat-center-send-alone"),
                                 QStringLiteral("chat-center-send-alone-close"), {m_sendAloneText},
                                 QStringLiteral("Send to the selected AIs instead"), [s] {
                                     s->fields().recipients.sendAloneTo.reset();
                                     s->rebuild();
                                 });
    return m_sendAlone;
}

QWidget* ChatCenterView::buildTitleRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("chat-center-title-row"));
    QHBoxLayout* layout = rowLayout(row);
    m_title = label(QStringLiteral("chat-center-title"), row, layout);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_name = button(QStringLiteral("chat-center-name"), row, layout);
    m_name->setFlat(true);
    QFont nameFont = m_name->font();
    nameFont.setUnderline(true);
    m_name->setFont(nameFont);
    m_project = new ElidedLabel(row);
    m_project->setObjectName(QStringLiteral("chat-center-project"));
    m_project->setTextFormat(Qt::PlainText);
    m_project->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_project, 1);

    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("chat-center-title-actions"));
    QHBoxLayout* actionLayout = rowLayout(actions);
    m_vdraft = button(QStringLiteral("chat-center-vdraft"), actions, actionLayout);
    m_promptFile1 = button(QStringLiteral("chat-center-prompt-file-1"), actions, actionLayout);
    m_promptFile2 = button(QStringLiteral("chat-center-prompt-file-2"), actions, actionLayout);
    m_copy = button(QStringLiteral("chat-center-copy"), actions, actionLayout);
    m_clear = button(QStringLiteral("chat-center-clear"), actions, actionLayout);
    m_share = button(QStringLiteral("share-now-button"), actions, actionLayout);
    m_noteEditor = label(QStringLiteral("chat-center-note-editor"), actions, actionLayout);
    actionLayout->addStretch(1);
    layout->addWidget(sideways(actions), 2);

    ChatCenterPageState* s = &m_state;
    connect(m_name, &QPushButton::clicked, this, [s] { runCallback(s->args().onChooseProfile); });
    connect(m_vdraft, &QPushButton::clicked, this, [s] { startTask(s->showReadingView()); });
    connect(m_promptFile1, &QPushButton::clicked, this, [s] { startTask(s->openPromptFile(1)); });
    connect(m_promptFile2, &QPushButton::clicked, this, [s] { startTask(s->openPromptFile(2)); });
    connect(m_copy, &QPushButton::clicked, this, [s] { startTask(s->copyFromHotKeys()); });
    connect(m_clear, &QPushButton::clicked, this, [s] { s->clearChatInput(); });
    connect(m_share, &QPushButton::clicked, this, [s] { startTask(s->showShare()); });
    return row;
}

QWidget* ChatCenterView::buildVwriteBar() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("chat-center-vwrite-bar"));
    QHBoxLayout* layout = rowLayout(row);
    auto* vwrite = label(QStringLiteral("chat-center-vwrite"), row, layout);
    vwrite->setText(QStringLiteral("Vwrite"));
    label(QStringLiteral("chat-center-spell-label"), row, layout)->setText(QStringLiteral("Spell:"));
    m_spellChips = new QWidget(row);
    m_spellChips->setObjectName(QStringLiteral("vwrite-spell-chips"));
    rowLayout(m_spellChips);
    layout->addWidget(m_spellChips);
    auto* divider = new QFrame(row);
    divider->setObjectName(QStringLiteral("chat-center-vwrite-divider"));
    divider->setFrameShape(QFrame::VLine);
    layout->addWidget(divider);
    label(QStringLiteral("chat-center-phrase-label"), row, layout)->setText(QStringLiteral("Phrase:"));
    m_phraseChips = new QWidget(row);
    m_phraseChips->setObjectName(QStringLiteral("vwrite-phrase-chips"));
    rowLayout(m_phraseChips);
    layout->addWidget(m_phraseChips);
    layout->addStretch(1);
    m_newLine = button(QStringLiteral("chat-center-new-line"), row, layout);
    m_review = button(QStringLiteral("chat-center-review"), row, layout);
    m_review->setToolTip(kReviewTooltip);
    m_send = button(QStringLiteral("send-to-ai-button"), row, layout);
    markFilledButton(m_send);

    ChatCenterPageState* s = &m_state;
    connect(m_newLine, &QPushButton::clicked, this, [s] { s->insertNewLineFromHotKeys(); });
    connect(m_review, &QPushButton::clicked, this, [s] { startTask(s->reviewChatInput()); });
    connect(m_send, &QPushButton::clicked, this,
            [s] { startTask(s->sendChatToAi(ChatCenterPageState::kNormalChat)); });
    return row;
}

QWidget* ChatCenterView::buildSmartInputRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("chat-center-smart-input-row"));
    QHBoxLayout* layout = rowLayout(row);
    m_smartInputLabel = label(QStringLiteral("chat-center-smart-input"), row, layout);
    auto* modes = new QWidget(row);
    modes->setObjectName(QStringLiteral("smart-input-mode"));
    QHBoxLayout* modeLayout = rowLayout(modes);
    modeLayout->setSpacing(0);
    const struct {
        const char* key;
        VSmartInputMode mode;
    } modeKeys[] = {{"smart-input-off", VSmartInputMode::off},
                    {"smart-input-general", VSmartInputMode::general},
                    {"smart-input-general-personal", VSmartInputMode::generalPersonal}};
    ChatCenterPageState* s = &m_state;
    for (const auto& m : modeKeys) {
        QToolButton* mode = toggle(QString::fromLatin1(m.key), QString(), modes, modeLayout);
        const VSmartInputMode value = m.mode;
        // The rebuild that follows shows the state's mode, whatever the click did to the button.
        connect(mode, &QToolButton::clicked, this, [s, value] { s->setSmartInputMode(value); });
        m_modes << mode;
    }
    layout->addWidget(modes);
    m_guidance = new QLabel(row);
    m_guidance->setObjectName(QStringLiteral("chat-center-smart-input-guidance"));
    m_guidance->setTextFormat(Qt::RichText);
    layout->addWidget(m_guidance);
    m_spellerWarning = label(QStringLiteral("chat-center-speller-warning"), row, layout);
    layout->addStretch(1);
    m_newBridgeFile = button(QStringLiteral("chat-center-new-bridge-file"), row, layout);
    connect(m_newBridgeFile, &QPushButton::clicked, this, [s] { startTask(s->startNewBridgeFile()); });
    return row;
}

QWidget* ChatCenterView::buildCommandRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("chat-center-command-row"));
    QHBoxLayout* layout = rowLayout(row);
    m_previousChat = button(QStringLiteral("chat-center-previous-chat"), row, layout);
    m_nextChat = button(QStringLiteral("chat-center-next-chat"), row, layout);
    const char* keys[] = {"chat-center-note-command", "chat-center-show-command", "chat-center-tags-command",
                          "view-saved-ai-session"};
    for (const char* key : keys) {
        QPushButton* command = button(QString::fromLatin1(key), row, layout);
        m_commands << command;
    }
    m_commandMore = button(QStringLiteral("save-more-info"), row, layout);
    layout->addStretch(1);

    ChatCenterPageState* s = &m_state;
    connect(m_previousChat, &QPushButton::clicked, this, [s] { startTask(s->previousChat()); });
    connect(m_nextChat, &QPushButton::clicked, this, [s] { startTask(s->nextChat()); });
    connect(m_commands[0], &QPushButton::clicked, this, [s] { s->startNote(); });
    connect(m_commands[1], &QPushButton::clicked, this,
            [s] { startTask(s->showSavedNotes(QStringLiteral("\\Show"))); });
    connect(m_commands[2], &QPushButton::clicked, this,
            [s] { startTask(s->showSavedTags(QStringLiteral("\\Tags"))); });
    connect(m_commands[3], &QPushButton::clicked, this, [s] { startTask(s->viewSavedAiSession()); });
    connect(m_commandMore, &QPushButton::clicked, this, [s] { s->openCommandsHelp(); });
    return row;
}

QWidget* ChatCenterView::buildSavingRow() {
    m_savingRow = new QWidget(this);
    m_savingRow->setObjectName(QStringLiteral("chat-center-saving-row"));
    auto* column = new QVBoxLayout(m_savingRow);
    column->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget(m_savingRow);
    QHBoxLayout* layout = rowLayout(buttons);
    m_saveNote = button(QStringLiteral("save-note-to-excel"), buttons, layout);
    m_saveNote->setText(QStringLiteral("Save Note to Excel"));
    m_saveSession = button(QStringLiteral("save-complete-ai-session"), buttons, layout);
    m_saveSession->setText(QStringLiteral("Save"));
    markFilledButton(m_saveSession);
    m_saveSessionAs = button(QStringLiteral("save-complete-ai-session-as"), buttons, layout);
    m_saveExplanation = label(QStringLiteral("chat-center-save-explanation"), buttons, layout);
    m_saveExplanation->setText(kSaveExplanation);
    m_saveExplanation->setWordWrap(true);
    layout->addStretch(1);
    column->addWidget(buttons);
    // The save result: its icon beside the selectable text, on the box's ground.
    m_sessionSaveBox = new QFrame(m_savingRow);
    m_sessionSaveBox->setObjectName(QStringLiteral("chat-center-session-save-box"));
    auto* resultRow = new QHBoxLayout(m_sessionSaveBox);
    resultRow->setContentsMargins(8, 8, 8, 8);
    resultRow->setSpacing(8);
    m_sessionSaveIcon = new QLabel(m_sessionSaveBox);
    m_sessionSaveIcon->setObjectName(QStringLiteral("chat-center-session-save-icon"));
    m_sessionSaveIcon->setAlignment(Qt::AlignTop);
    resultRow->addWidget(m_sessionSaveIcon);
    m_sessionSaveMessage =
        label(QStringLiteral("chat-center-session-save-message"), m_sessionSaveBox, resultRow);
    m_sessionSaveMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_sessionSaveMessage->setWordWrap(true);
    resultRow->setStretchFactor(m_sessionSaveMessage, 1);
    column->addWidget(m_sessionSaveBox);

    ChatCenterPageState* s = &m_state;
    connect(m_saveNote, &QPushButton::clicked, this, [s] { startTask(s->save()); });
    connect(m_saveSession, &QPushButton::clicked, this, [s] { startTask(s->saveCompleteAiSession(false)); });
    connect(m_saveSessionAs, &QPushButton::clicked, this, [s] { startTask(s->saveCompleteAiSession(true)); });
    return m_savingRow;
}

QWidget* ChatCenterView::buildStatusPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("chat-center-status-panel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(panel);
    QHBoxLayout* layout = rowLayout(header);
    m_statusTitle = label(QStringLiteral("chat-center-status-title"), header, layout);
    m_probe = button(QStringLiteral("chat-center-probe"), header, layout);
    m_probe->setText(QStringLiteral("Probe"));
    m_traffic = button(QStringLiteral("traffic-button"), header, layout);
    m_traffic->setText(QStringLiteral("Traffic"));
    m_clearStatus = button(QStringLiteral("chat-center-status-clear"), header, layout);
    m_copyReport = button(QStringLiteral("chat-center-copy-support-report"), header, layout);
    layout->addStretch(1);
    column->addWidget(header);
    m_trace = new QPlainTextEdit(panel);
    m_trace->setObjectName(QStringLiteral("chat-center-trace"));
    // Screen readers and automation find the trace by this name.
    m_trace->setAccessibleName(kTraceAccessibleName);
    m_trace->setReadOnly(true);
    m_trace->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_trace->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_trace->setMaximumHeight(kTraceMaxHeight);
    m_trace->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Nobody edits the trace: an undo history would only keep every line it ever showed.
    m_trace->setUndoRedoEnabled(false);
    // Trace lines are English with dates and times: left to right in every UI language, or
    // an Arabic layout moves "2026-" of "2026-12-15 15:05:01" to the line's far end.
    m_trace->setLayoutDirection(Qt::LeftToRight);
    QTextOption traceOption = m_trace->document()->defaultTextOption();
    traceOption.setTextDirection(Qt::LeftToRight);
    m_trace->document()->setDefaultTextOption(traceOption);
    column->addWidget(m_trace);

    ChatCenterPageState* s = &m_state;
    connect(m_probe, &QPushButton::clicked, this,
            [s] { startTask(s->sendChatToAi(ChatCenterPageState::kProbe)); });
    connect(m_traffic, &QPushButton::clicked, this, [s] { startTask(s->showTraffic()); });
    connect(m_clearStatus, &QPushButton::clicked, this, [s] { s->clearStatusLines(); });
    connect(m_copyReport, &QPushButton::clicked, this, [s] { startTask(s->copyStatus()); });
    return panel;
}

QWidget* ChatCenterView::buildToggleRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("chat-center-toggle-row"));
    QHBoxLayout* layout = rowLayout(row);
    m_tt1 = toggle(QStringLiteral("chat-center-tt1"), QStringLiteral("TT1"), row, layout);
    m_tt2 = toggle(QStringLiteral("chat-center-tt2"), QStringLiteral("TT2"), row, layout);
    m_tt3 = toggle(QStringLiteral("chat-center-scheduling"), QStringLiteral("TT3"), row, layout);
    for (QToolButton* t : {m_tt1, m_tt2, m_tt3}) {
        QFont small = t->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        t->setFont(small);
    }
    layout->addStretch(1);
    ChatCenterPageState* s = &m_state;
    // Each toggle shows the value it stands for, whatever the click did to the button: TT1 and
    // TT2 through the state's rebuild, TT3 through the shell's.
    connect(m_tt1, &QToolButton::clicked, this, [s] { s->toggleReadingViewWritingAssist(); });
    connect(m_tt2, &QToolButton::clicked, this, [s] { s->toggleChatQaSaving(); });
    connect(m_tt3, &QToolButton::clicked, this, [this, s] {
        m_tt3->setChecked(s->args().communicationSchedulingEnabled);
        s->toggleCommunicationScheduling();
    });
    return row;
}

// ==== Refresh.

void ChatCenterView::refresh(const ChatCenterPageArgs& args) {
    const ChatCenterFields& f = m_state.fields();
    const bool note = m_state.isNoteMode();
    m_sessionSaveMessage->setProperty("failed", f.conversation.sessionSaveFailed);
    refreshTexts(args.language);
    refreshColours();

    // Record and AI row.
    m_selectAi->setVisible(!note);
    refreshAiChips();
    m_specialAi->setEnabled(!note);
    m_myWeb->setEnabled(!note);

    // Session row.
    refreshSessionChoices();
    m_sessions->setEnabled(!note);
    refreshMyAiChips();

    // Message bar.
    m_messageBar->setVisible(f.trace.userMessage.has_value());
    m_message->setText(f.trace.userMessage.value_or(QString()));

    // A compare waiting for its one AI; the row of AIs above still shows the selection.
    m_sendAlone->setVisible(!note && f.recipients.sendAloneTo.has_value());
    m_sendAloneText->setText(
        QStringLiteral("Next send goes to %1 only").arg(f.recipients.sendAloneTo.value_or(QString())));

    // Title row.
    m_name->setText(chat_center_labels::userName(args.language) + args.userName);
    const QString project = args.projectDirectory.trimmed().isEmpty() ? kNotSelected : args.projectDirectory;
    m_project->setText(chat_center_labels::projectDirectory(args.language) + project);
    m_project->setToolTip(project);
    m_clear->setEnabled(!m_state.chatInput()->toPlainText().isEmpty());
    m_share->setVisible(!note);
    m_noteEditor->setVisible(note);

    // Vwrite bar.
    m_newLine->setVisible(!note);
    m_review->setVisible(!note);
    m_send->setVisible(!note);
    m_send->setEnabled(!f.recipients.myWebActive);
    m_send->setToolTip(f.recipients.myWebActive ? kSendDisabledTooltip : kSendTooltip);
    ChatCenterPageState* s = &m_state;
    VwriteChips::show(m_spellChips, m_phraseChips, f.writing, args.language, [s](const QString& suggestion) {
        s->writingController().acceptSmartSuggestion(suggestion);
    });

    // The chat input.
    SmartTextEditingController* input = m_state.chatInputController();
    if (note)
        input->setPlaceholderText(kNoteHint);
    else
        input->setPlaceholderText(f.flags.showWelcomeHint ? kWelcomeText : QString());
    // The user's text runs in its own direction, each paragraph by its first letter, whatever
    // the UI language: an English prompt in the Arabic layout reads "Hello, …", not ".Hello, …".
    // Setting the option lays the whole document out again: only when it is not set yet.
    QTextOption option = input->document()->defaultTextOption();
    if (option.textDirection() != Qt::LayoutDirectionAuto) {
        option.setTextDirection(Qt::LayoutDirectionAuto);
        input->document()->setDefaultTextOption(option);
    }

    // Smart Input row.
    const int modeIndex = static_cast<int>(f.writing.smartInputMode);
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setChecked(i == modeIndex);
    m_guidance->setVisible(m_state.smartInputEnabled());
    m_spellerWarning->setVisible(m_state.smartInputEnabled() && !f.writing.windowsSpellerAvailable);

    // Saving row.
    m_savingRow->setVisible(note || f.flags.chatQaSavingEnabled);
    m_saveNote->setVisible(note);
    m_saveSession->setVisible(!note);
    m_saveSessionAs->setVisible(!note);
    m_saveExplanation->setVisible(!note);
    m_sessionSaveBox->setVisible(!note && f.conversation.sessionSaveMessage.has_value());
    m_sessionSaveMessage->setText(f.conversation.sessionSaveMessage.value_or(QString()));

    refreshTrace();
    // Squeezed by a page taller than the window, the trace kept room for just one line under its
    // sideways bar (after an appearance change, until something else made the page lay out anew).
    const int traceChrome = 2 * m_trace->frameWidth() +
                            static_cast<int>(2 * m_trace->document()->documentMargin()) +
                            m_trace->horizontalScrollBar()->sizeHint().height();
    m_trace->setMinimumHeight(
        std::min(kTraceMaxHeight, kTraceMinLines * m_trace->fontMetrics().lineSpacing() + traceChrome));

    // Developer toggles.
    m_tt1->setChecked(f.flags.readingViewWritingAssist);
    m_tt2->setChecked(f.flags.chatQaSavingEnabled);
    m_tt3->setChecked(args.communicationSchedulingEnabled);

    fitSideways();
    fitAnswers();
}

bool ChatCenterView::eventFilter(QObject* watched, QEvent* event) {
    // The rows above the pane are watched from before the pane is made.
    if (!m_split)
        return QWidget::eventFilter(watched, event);
    if ((watched == m_scroll->viewport() && event->type() == QEvent::Resize) ||
        (watched == m_split && event->type() == QEvent::Move))
        fitAnswers();
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) &&
        watched != m_scroll->viewport() && watched != m_split)
        for (const auto& area : std::as_const(m_sidewaysRows))
            if (area && (watched == area || watched == area->widget())) {
                fitSideways();
                break;
            }
    if (watched == m_split->handle(1) && event->type() == QEvent::MouseButtonRelease && m_answersShown &&
        m_split->sizes().value(1) != m_keptAnswersHeight)
        keepAnswersHeight(m_split->sizes().value(1));
    return QWidget::eventFilter(watched, event);
}

// An appearance applied after the page was made takes its colours at once.
void ChatCenterView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (m_textLanguage && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)) {
        refreshColours();
        refreshAiChips();
    }
}

void ChatCenterView::keepAnswersHeight(int height) {
    m_keptAnswersHeight = height;
    AppPreferences::instance().setInt(kAnswersHeightKey, height);
}

void ChatCenterView::resizeAnswers(bool largest) {
    if (!m_answersShown || m_answers->maximisedColumn() >= 0)
        return;
    const int spacing = m_scroll->widget()->layout()->spacing();
    // The most: the pane from the Vwrite bar down to the window's edge, the input at its least.
    const int most = m_scroll->viewport()->height() - (m_split->y() - m_vwriteBar->y()) - 2 * spacing -
                     m_split->handleWidth() - m_inputPane->minimumSizeHint().height();
    keepAnswersHeight(largest ? std::max(m_answers->minimumSizeHint().height(), most) : 0);
    // Planned anew and brought into view.
    m_answersInView.clear();
    fitAnswers();
}

void ChatCenterView::scrollPageTo(int offset) {
    m_scrollTarget = offset;
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    // The page's range grows with the pane only once the page has laid out anew.
    QTimer::singleShot(0, this, [self = QPointer<ChatCenterView>(this)] {
        if (!self)
            return;
        self->m_scrollPending = false;
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        bar->setValue(self->m_scrollTarget);
        self->m_scrolledTo = bar->value();
    });
}

// Without answers the input grows with its text from 10 to 20 lines, then scrolls. Once a send
// has answers to show, the input and the answers share one pane down to the bottom of the window:
// where the window is low, the page moves down as far as the Vwrite bar (Send to AI stays in
// sight) until each answer shows its first lines. The user moves the handle between them, or
// takes the most room with a key, and the answers' height is kept. A column shown alone takes
// the whole view.
void ChatCenterView::fitAnswers() {
    SmartTextEditingController* input = m_state.chatInputController();
    const int line = input->fontMetrics().lineSpacing();
    const int frame = 2 * input->frameWidth() + static_cast<int>(2 * input->document()->documentMargin());
    const QList<AnswerColumn>& columns = m_state.answersController().columns();
    if (columns.isEmpty()) {
        const int lines = std::clamp(input->document()->lineCount(), kInputMinLines, kInputMaxLines);
        input->setFixedHeight(lines * line + frame);
        m_inputPane->show();
        m_split->setMinimumHeight(0);
        m_split->setMaximumHeight(QWIDGETSIZE_MAX);
        m_answersShown = false;
        m_answersInView.clear();
        m_scrolledTo = -1;
        return;
    }
    const bool alone = m_answers->maximisedColumn() >= 0;
    m_inputPane->setVisible(!alone);
    input->setMinimumHeight(kInputPaneMinLines * line + frame);
    input->setMaximumHeight(QWIDGETSIZE_MAX);
    const int spacing = m_scroll->widget()->layout()->spacing();
    const int handle = alone ? 0 : m_split->handleWidth();
    const int inputLeast = alone ? 0 : m_inputPane->minimumSizeHint().height();
    const int answersLeast = m_answers->minimumSizeHint().height();
    const int kept = alone ? QWIDGETSIZE_MAX / 2 : m_keptAnswersHeight;
    const int wanted = kept > 0 ? kept : m_answers->heightForTextLines(kAnswerLinesInSight);
    // The pane's room with the page at its top (as last laid out: when rows above the pane come or
    // go, it moves and is fitted again), and how far down the page goes for the answers wanted.
    const int below = m_scroll->viewport()->height() - m_split->y() - spacing;
    const int furthest = std::max(0, alone ? m_split->y() : m_vwriteBar->y() - spacing);
    const int offset = std::clamp(handle + inputLeast + wanted - below, 0, furthest);
    const int room = std::max(kAnswersPaneMinHeight, below + offset);
    // A new send's answers (or a column shown alone, or all again) are brought into view once;
    // what the user scrolls to meanwhile stays.
    QString inView = QString::number(columns.first().target.threadNumber);
    for (const AnswerColumn& column : columns)
        inView += u'|' + column.target.provider.name;
    if (alone)
        inView += QStringLiteral("|alone");
    const bool bringIntoView = inView != m_answersInView;
    // While the page stays where it was brought, it follows the rows above as they settle.
    if (bringIntoView || m_scrollPending ||
        (m_scroll->verticalScrollBar()->value() == m_scrolledTo && offset != m_scrolledTo))
        scrollPageTo(offset);
    if (m_answersShown && !bringIntoView && m_split->height() == room && m_split->minimumHeight() == room)
        return;
    m_answersInView = inView;
    m_split->setFixedHeight(room);
    // At first the answers take all the input leaves at its least.
    const int most = room - handle - inputLeast;
    const int answers = std::max(answersLeast, kept > 0 ? std::min(kept, most) : most);
    m_split->setSizes({room - handle - answers, answers});
    m_answersShown = true;
}

void ChatCenterView::refreshTexts(const QString& language) {
    if (m_textLanguage == language)
        return;
    m_textLanguage = language;
    const auto t = [&language](const char* en, const char* tw, const char* cn, const char* es) {
        return AppLanguage::t(language, QString::fromUtf8(en), QString::fromUtf8(tw), QString::fromUtf8(cn),
                              QString::fromUtf8(es));
    };
    const auto t7 = [&language](const char* en, const char* tw, const char* cn, const char* es,
                                const char* hi, const char* ar, const char* ur) {
        return AppLanguage::t(language, QString::fromUtf8(en), QString::fromUtf8(tw), QString::fromUtf8(cn),
                              QString::fromUtf8(es), QString::fromUtf8(hi), QString::fromUtf8(ar),
                              QString::fromUtf8(ur));
    };
    const QString more = t7("More…", "更多…", "更多…", "Más…", "और…", "المزيد…", "مزید…");

    m_spellerWarning->setText(spellerUnavailableText(language));
    if (m_searchDialog)
        m_searchDialog->setLanguage(language);
    m_numberLabel->setText(chat_center_labels::chatNoteNumber(language));
    m_tagLabel->setText(chat_center_labels::chatNoteTag(language));
    m_saveTags->setText(chat_center_labels::saveTags(language));
    m_selectAi->setText(chat_ai_row_texts::selectAi(language));
    m_specialAi->nameButton()->setText(QStringLiteral("Special AI"));
    m_myWeb->nameButton()->setText(
        t7("My Web", "我的網頁", "我的网页", "Mi web", "मेरा वेब", "صفحة الويب الخاصة بي", "میرا ویب"));
    // Their marks do what their names do.
    for (RadioChip* chip : {m_specialAi, m_myWeb})
        chip->radio()->setAccessibleName(chip->nameButton()->text());
    m_aiMore->setText(more);

    m_sessionLabel->setText(chat_center_labels::sessionQa(language));
    m_sessions->setToolTip(QStringLiteral("Select a saved session to open it"));
    m_otherApplications->setText(chat_center_labels::otherApplications(language));
    m_otherMore->setText(more);

    m_title->setText(t("Chat Center", "對話中心", "对话中心", "Chat Center"));
    m_vdraft->setText(QStringLiteral("Vdraft"));
    m_promptFile1->setText(chat_center_labels::promptFile(language, 1));
    m_promptFile2->setText(chat_center_labels::promptFile(language, 2));
    m_copy->setText(chat_center_labels::copy(language));
    m_clear->setText(chat_center_labels::clear(language));
    m_share->setText(chat_center_labels::sendEmailSocialShare(language));
    m_noteEditor->setText(chat_center_labels::noteEditor(language));
    m_newLine->setText(chat_center_labels::newLine(language));
    m_review->setText(chat_center_labels::review(language));
    if (auto* spell = findChild<QLabel*>(QStringLiteral("chat-center-spell-label")))
        spell->setText(chat_center_labels::spell(language));
    if (auto* phrase = findChild<QLabel*>(QStringLiteral("chat-center-phrase-label")))
        phrase->setText(chat_center_labels::phrase(language));
    m_split->handle(1)->setToolTip(chat_center_labels::answersRoomTip(language));

    m_send->setText(t("Send to AI", "傳送到 AI", "发送到 AI", "Enviar a IA"));

    m_smartInputLabel->setText(t7("Smart Input", "智慧輸入", "智能输入", "Entrada inteligente", "स्मार्ट इनपुट",
                                  "الإدخال الذكي", "اسمارٹ ان پٹ"));
    m_modes[0]->setText(t7("Off", "關閉", "关闭", "Desactivado", "बंद", "إيقاف", "بند"));
    m_modes[1]->setText(t7("General", "一般", "通用", "General", "सामान्य", "عام", "عام"));
    // The slash of the third mode marks its line break.
    m_modes[2]->setText(t7("General +\nPersonal", "一般 +\n個人", "通用 +\n个人", "General +\nPersonal",
                           "सामान्य +\nव्यक्तिगत", "عام +\nشخصي", "عام +\nذاتی"));
    m_newBridgeFile->setText(t7("Start New Bridge File", "開始新的 Bridge 檔案", "开始新的 Bridge 文件",
                                "Iniciar nuevo archivo Bridge", "नई Bridge फ़ाइल शुरू करें", "بدء ملف Bridge جديد",
                                "نئی Bridge فائل شروع کریں"));

    m_previousChat->setText(t7("Previous Chat", "上一個對話", "上一个对话", "Chat anterior", "पिछली चैट",
                               "الدردشة السابقة", "پچھلی چیٹ"));
    m_nextChat->setText(t7("Next Chat", "下一個對話", "下一个对话", "Chat siguiente", "अगली चैट",
                           "الدردشة التالية", "اگلی چیٹ"));
    m_commandMore->setText(more);

    m_saveSessionAs->setText(t7("Save As…", "另存新檔…", "另存为…", "Guardar como…", "इस रूप में सहेजें…",
                                "حفظ باسم…", "اس نام سے محفوظ کریں…"));

    m_answers->setLanguage(language);
    if (auto* compare = m_answers->findChild<QPushButton*>(QStringLiteral("answers-compare-in")))
        compare->setText(answer_texts::compareInName(language));
    if (auto* differences = m_answers->findChild<QPushButton*>(QStringLiteral("answers-differences")))
        differences->setText(chat_center_texts::showDifferencesName(language));
    if (auto* judge = m_answers->findChild<QPushButton*>(QStringLiteral("answers-judge-in")))
        judge->setText(answer_texts::judgeInName(language));
    if (auto* voting = m_answers->findChild<QPushButton*>(QStringLiteral("answers-vote")))
        voting->setText(judge_texts::voteName(language));
    if (auto* ranking = m_answers->findChild<QPushButton*>(QStringLiteral("answers-ranking")))
        ranking->setText(judge_texts::rankingName(language));
    if (auto* exporting = m_answers->findChild<QPushButton*>(QStringLiteral("answers-export-comparison")))
        exporting->setText(chat_center_texts::exportComparisonName(language));

    m_statusTitle->setText(t("Status", "狀態", "状态", "Estado"));
    m_clearStatus->setText(t("Clear", "清除", "清除", "Borrar"));
    m_copyReport->setText(
        t("Copy Support Report", "複製支援報告", "复制支持报告", "Copiar informe de soporte"));
    m_trace->setPlaceholderText(t("No activity yet.", "尚無活動。", "暂无活动。", "Aún no hay actividad."));
}

void ChatCenterView::refreshColours() {
    const VexaTheme theme = vexaThemeOf(this);
    const bool failed = m_sessionSaveMessage->property("failed").toBool();
    // The Smart Input guidance is coloured words of the language: a new language is a new look.
    const QString look = theme.appearance + (failed ? QStringLiteral(":failed") : QStringLiteral(":saved")) +
                         QLatin1Char(':') + m_textLanguage.value_or(QString());
    // Style sheets are costly to apply: only a new appearance is applied.
    if (look == m_colourLook)
        return;
    m_colourLook = look;
    const QColor accent = QColor::fromRgba(theme.dark ? kDarkAccent : kLightAccent);
    const QString text = colourName(theme.dark ? QColor(Qt::white) : QColor(Qt::black));
    const QString a = colourName(accent);
    const auto key = [&a](const char* name) {
        return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(a, QString::fromLatin1(name));
    };
    m_guidance->setText(QStringLiteral("<span style=\"color:%1\">").arg(text) +
                        chat_center_texts::smartInputGuidance(m_textLanguage.value_or(QString()))
                            .toHtmlEscaped()
                            .arg(key("Tab"), key("Enter"), key("Esc")) +
                        QStringLiteral("</span>"));
    // Backslash commands show their word in the accent colour.
    const char* words[] = {"Note", "Show", "Tags", "View"};
    for (int i = 0; i < m_commands.size(); ++i) {
        m_commands[i]->setText(QStringLiteral("\\") + QString::fromLatin1(words[i]));
        m_commands[i]->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(a));
    }
    // The Smart Input modes and the developer toggles show which of them is on.
    const QString checked = QStringLiteral("QToolButton:checked { background-color: %1; color: %2; }")
                                .arg(colourName(theme.scheme.primary), colourName(theme.selectedText));
    for (QToolButton* t : {m_tt1, m_tt2, m_tt3})
        t->setStyleSheet(checked);
    for (QToolButton* t : std::as_const(m_modes))
        t->setStyleSheet(checked);
    // The save result stands on a red ground when it failed, on a green one otherwise.
    const QColor ground = failed ? (theme.dark ? QColor(0x5C, 0x1F, 0x1F) : QColor(0xFD, 0xEC, 0xEA))
                                 : (theme.dark ? QColor(0x1B, 0x3D, 0x20) : QColor(0xE8, 0xF5, 0xE9));
    const QColor edge = failed ? theme.scheme.error : QColor(0x2E, 0x7D, 0x32);
    m_sessionSaveBox->setStyleSheet(
        QStringLiteral("QFrame#chat-center-session-save-box { border: 1px solid %1; border-radius: 6px; "
                       "background-color: %2; } QLabel { color: %3; background: transparent; }")
            .arg(colourName(edge), colourName(ground), text));
    m_sessionSaveIcon->setPixmap(MaterialIcons::shared().pixmap(
        failed ? QStringLiteral("error") : QStringLiteral("check_circle"), 18, edge));
    // Probe and Traffic are the status panel's green outlined buttons.
    const QString green = colourName(theme.dark ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32));
    for (QPushButton* b : {m_probe, m_traffic})
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; color: %1; "
                                        "padding: 4px 12px; }")
                             .arg(green));
    // Flat scroll bars: the trace's bar moves with every line it takes, and the default style
    // paints each bar with gradients that cost more than the line itself.
    const QString bar =
        QStringLiteral("QScrollBar { background: transparent; border: none; width: 10px; height: 10px; }"
                       "QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px;"
                       " min-width: 24px; margin: 1px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(colourName(theme.scheme.outline));
    for (QAbstractScrollArea* area :
         {static_cast<QAbstractScrollArea*>(m_scroll), static_cast<QAbstractScrollArea*>(m_trace)}) {
        area->verticalScrollBar()->setStyleSheet(bar);
        area->horizontalScrollBar()->setStyleSheet(bar);
    }
    // The My AI gears in the button colour of this appearance, not the toolkit's default black.
    const QIcon gearIcon =
        MaterialIcons::shared().icon(QStringLiteral("settings"), 16, theme.buttonForeground);
    for (QToolButton* gear : std::as_const(m_myAiGear)) {
        gear->setIcon(gearIcon);
        gear->setText(gearIcon.isNull() ? QStringLiteral("\u2699") : QString());
    }
    m_messageIcon->setPixmap(MaterialIcons::shared().pixmap(QStringLiteral("info"), 18, accent));
    if (m_messageIcon->pixmap().isNull())
        m_messageIcon->setText(QStringLiteral("\u24D8"));
}

void ChatCenterView::refreshAiChips() {
    const ChatCenterFields& f = m_state.fields();
    const bool note = m_state.isNoteMode();
    // One chip per selected AI, Special AI aside.
    const QList<AiSlot> slotList = m_state.recipientsController().displayAiSlots();
    QStringList shown;
    for (const AiSlot& slot : slotList)
        shown << slot.provider.name;
    auto* layout = static_cast<QHBoxLayout*>(m_aiChips->layout());
    for (auto it = m_aiChipByName.begin(); it != m_aiChipByName.end();) {
        if (!shown.contains(it.key()) || !it.value()) {
            if (it.value()) {
                // Out of the row at once; deleted only after a click of its own has returned.
                it.value()->setParent(nullptr);
                it.value()->deleteLater();
            }
            it = m_aiChipByName.erase(it);
        } else {
            ++it;
        }
    }
    ChatCenterPageState* s = &m_state;
    const VexaTheme theme = vexaThemeOf(this);
    const QColor orange = QColor::fromRgba(theme.dark ? kOrange : kLightOrange);
    const QColor grey = QColor::fromRgba(theme.dark ? kGreyRadio : kLightGreyRadio);
    const bool otherHoldsMark = f.recipients.myWebActive || f.recipients.specialAiActive;
    bool anyMarked = false;
    for (int i = 0; i < shown.size(); ++i) {
        const QString name = shown[i];
        QPointer<RadioChip>& chip = m_aiChipByName[name];
        if (!chip) {
            chip = new RadioChip(QStringLiteral("primary-ai-") + name, m_aiChips);
            chip->nameButton()->setText(slotList[i].label);
            chip->nameButton()->setToolTip(QStringLiteral("Bring %1 to the foreground").arg(name));
            connect(chip, &RadioChip::namePressed, this,
                    [s, name] { startTask(s->bringProviderToForeground(name)); });
            connect(chip, &RadioChip::radioPressed, this, [s, name] { startTask(s->selectProvider(name)); });
        }
        layout->insertWidget(i, chip);
        const bool marked = !otherHoldsMark && f.recipients.foregroundAiName == name;
        anyMarked = anyMarked || marked;
        // The circle says what it does to a screen reader too, not only by its colour.
        const QString language = m_textLanguage.value_or(QString());
        const QString tip = marked ? chat_center_labels::isLeftInFront(language, name)
                                   : chat_center_labels::leaveInFront(language, name);
        if (chip->radio()->toolTip() != tip) {
            chip->radio()->setToolTip(tip);
            chip->radio()->setAccessibleName(chat_center_labels::leaveInFront(language, name));
        }
        chip->setMarked(marked, orange, grey, marked ? QColor::fromRgba(kBlue) : theme.divider,
                        marked ? 1.6 : 1.0);
        chip->setEnabled(!note);
    }
    const QString legend =
        QStringLiteral("<span style=\"color:%1\">\u25CF</span> %2")
            .arg(colourName(orange),
                 chat_center_labels::leftInFront(m_textLanguage.value_or(QString())).toHtmlEscaped());
    if (m_frontLegend->text() != legend)
        m_frontLegend->setText(legend);
    m_frontLegend->setVisible(anyMarked);
    m_specialAi->setMarked(f.recipients.specialAiActive, orange, grey,
                           f.recipients.specialAiActive ? orange : theme.divider,
                           f.recipients.specialAiActive ? 1.5 : 1.0);
    m_myWeb->setMarked(f.recipients.myWebActive, QColor::fromRgba(kRed), QColor::fromRgba(kDullRed),
                       f.recipients.myWebActive ? QColor::fromRgba(kRed) : theme.divider,
                       f.recipients.myWebActive ? 1.5 : 1.0);
}

void ChatCenterView::refreshMyAiChips() {
    const QList<MyAiProfile>& profiles = m_state.fields().recipients.myAiProfiles;
    const bool note = m_state.isNoteMode();
    for (int i = 0; i < m_myAi.size(); ++i) {
        const int slot = i + 1;
        const MyAiProfile profile = i < profiles.size() ? profiles[i] : MyAiProfile::emptySlot(slot);
        const bool named = profile.isConfigured() && profile.selected;
        const QString label = named ? profile.displayName() : QStringLiteral("My AI %1").arg(slot);
        m_myAi[i]->setText(label);
        m_myAi[i]->setToolTip(named ? QStringLiteral("Open ") + profile.displayName()
                                    : QStringLiteral("Configure ") + label);
        m_myAiGear[i]->setToolTip(QStringLiteral("Revise/Reconfigure ") + label);
        // A note is being written: the row's destinations wait until it is done.
        m_myAi[i]->setEnabled(!note);
        m_myAiGear[i]->setEnabled(!note);
    }
}

void ChatCenterView::refreshSessionChoices() {
    const ChatCenterFields& f = m_state.fields();
    QSignalBlocker quiet(m_sessions);
    bool same = m_sessions->count() == f.conversation.savedSessionChoices.size();
    for (int i = 0; same && i < m_sessions->count(); ++i)
        same = m_sessions->itemText(i) == f.conversation.savedSessionChoices[i].label &&
               m_sessions->itemData(i).toString() == f.conversation.savedSessionChoices[i].path;
    if (!same) {
        m_sessions->clear();
        for (const SavedSessionChoice& choice : f.conversation.savedSessionChoices)
            m_sessions->addItem(choice.label, choice.path);
    }
    m_sessions->setCurrentIndex(f.conversation.selectedSavedSession
                                    ? m_sessions->findData(*f.conversation.selectedSavedSession)
                                    : -1);
}

namespace {

// How many lines `now` dropped from the start of `shown` when `now` is `shown` less its first
// lines plus new ones at the end; -1 when it is not (or nothing of `shown` is left to keep).
qsizetype droppedFromStart(const QStringList& shown, const QStringList& now) {
    for (qsizetype dropped = 0; dropped < shown.size(); ++dropped) {
        const qsizetype kept = shown.size() - dropped;
        if (now.size() <= kept || shown[dropped] != now.first())
            continue;
        if (std::equal(shown.cbegin() + dropped, shown.cend(), now.cbegin()))
            return dropped;
    }
    return -1;
}

// How many blocks a line takes in a plain text document: each line break in it starts one more.
qsizetype blocksOf(const QString& line) {
    qsizetype blocks = 1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n')
            continue;  // one break
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1)
            ++blocks;
    }
    return blocks;
}

// A plain text panel shapes every line it draws again on each paint unless its layout keeps the
// glyphs: the trace repaints with every refresh of a send.
void keepShapedGlyphs(QTextBlock block) {
    for (; block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

}  // namespace

void ChatCenterView::refreshTrace() {
    if (!m_state.fields().flags.isSending) {
        m_traceFrame->cancel();
        showTrace();
        return;
    }
    // A send's first lines show at once; what follows waits for the next frame.
    if (m_traceFrame->active() || m_state.fields().trace.statusLines == m_traceLines)
        return;
    showTrace();
    m_traceFrame->startRepeating(kTraceFrame, [this] {
        if (m_state.fields().trace.statusLines == m_traceLines)
            m_traceFrame->cancel();
        else
            showTrace();
    });
}

void ChatCenterView::showTrace() {
    const QStringList& lines = m_state.fields().trace.statusLines;
    if (lines == m_traceLines)
        return;
    // Usually lines only come at the end, and once the trace is full as many drop off its start:
    // the new lines go in at the end as one edit, and the panel lets the old ones go in blocks.
    // Anything else (a clear) shows the trace anew.
    const qsizetype dropped = droppedFromStart(m_traceLines, lines);
    QTextDocument* document = m_trace->document();
    if (dropped >= 0) {
        // Inside an edit block a cursor does not lay out the block it moves to.
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        const int firstNew = document->blockCount();
        cursor.insertText(u'\n' + lines.mid(m_traceLines.size() - dropped).join(u'\n'));
        cursor.endEditBlock();
        keepShapedGlyphs(document->findBlockByNumber(firstNew));
        m_traceExtraLines += dropped;
        if (m_traceExtraLines >= kTraceTrimBlock) {
            qsizetype kept = 0;
            for (const QString& line : lines)
                kept += blocksOf(line);
            if (const QTextBlock first = document->findBlockByNumber(document->blockCount() - int(kept));
                first.isValid() && first.position() > 0) {
                cursor.beginEditBlock();
                cursor.setPosition(0);
                cursor.setPosition(first.position(), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                cursor.endEditBlock();
            }
            m_traceExtraLines = 0;
        }
    } else {
        m_trace->setPlainText(lines.join(u'\n'));
        keepShapedGlyphs(document->firstBlock());
        m_traceExtraLines = 0;
    }
    m_traceLines = lines;
    // The newest line stays in view.
    m_trace->verticalScrollBar()->setValue(m_trace->verticalScrollBar()->maximum());
}

}  // namespace vexa::app
