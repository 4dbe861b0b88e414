#include "app/chat/chat_search_dialog.h"

#include "app/chat/chat_search_texts.h"
#include "app/kit/app_language.h"

#include "app/ui/vexa_theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

const QDate kNoDay(2000, 1, 1);

QDateEdit* dayEdit(const QString& name, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setMinimumDate(kNoDay);
    // The least day stands for no bound.
    edit->setDate(kNoDay);
    edit->setCalendarPopup(true);
    return edit;
}

std::optional<QDate> dayOf(const QDateEdit* edit) {
    return edit->date() == kNoDay ? std::nullopt : std::optional<QDate>(edit->date());
}

void fillChoices(QComboBox* box, const QString& all, const QStringList& names) {
    const QString current = box->currentIndex() > 0 ? box->currentText() : QString();
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(all);
    box->addItems(names);
    box->setCurrentIndex(std::max(0, int(names.indexOf(current)) + 1));
}

}  // namespace

ChatSearchDialog::ChatSearchDialog(ChatSearchState& state, const QString& language, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("chat-search-dialog"));
    setModal(false);
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("chat-search-field"));
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    auto* filters = new QHBoxLayout;
    m_ai = new QComboBox(this);
    m_ai->setObjectName(QStringLiteral("chat-search-ai"));
    m_project = new QComboBox(this);
    m_project->setObjectName(QStringLiteral("chat-search-project"));
    m_from = dayEdit(QStringLiteral("chat-search-from"), this);
    m_to = dayEdit(QStringLiteral("chat-search-to"), this);
    filters->addWidget(m_ai);
    filters->addWidget(m_project);
    filters->addStretch(1);
    m_fromLabel = new QLabel(this);
    m_toLabel = new QLabel(this);
    filters->addWidget(m_fromLabel);
    filters->addWidget(m_from);
    filters->addWidget(m_toLabel);
    filters->addWidget(m_to);
    layout->addLayout(filters);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("chat-search-progress"));
    m_progress->setRange(0, 100);
    m_progress->hide();
    layout->addWidget(m_progress);

    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("chat-search-results"));
    m_results->setWordWrap(true);
    m_results->setUniformItemSizes(false);
    // Its bar stays: appearing once enough hits came, it would narrow the list and lay out every hit's
    // rich text again at the new width, in one turn of the event loop.
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_results, 1);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("chat-search-empty"));
    // Its line stays reserved while hidden: shown and hidden as the words are typed, it would resize
    // the list and lay out every hit's rich text again, a turn of the event loop too long to type in.
    QSizePolicy keepsItsLine = m_empty->sizePolicy();
    keepsItsLine.setRetainSizeWhenHidden(true);
    m_empty->setSizePolicy(keepsItsLine);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("chat-search-footer"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setWordWrap(true);
    m_footer->hide();
    layout->addWidget(m_footer);

    connect(m_field, &QLineEdit::textChanged, &m_state, &ChatSearchState::setQuery);
    connect(m_field, &QLineEdit::returnPressed, this, &ChatSearchDialog::openCurrent);
    connect(m_results, &QListWidget::itemActivated, this, &ChatSearchDialog::openCurrent);
    connect(m_results, &QListWidget::itemClicked, this, &ChatSearchDialog::openCurrent);
    connect(m_ai, &QComboBox::currentIndexChanged, this, &ChatSearchDialog::applyFilters);
    connect(m_project, &QComboBox::currentIndexChanged, this, &ChatSearchDialog::applyFilters);
    connect(m_from, &QDateEdit::dateChanged, this, &ChatSearchDialog::applyFilters);
    connect(m_to, &QDateEdit::dateChanged, this, &ChatSearchDialog::applyFilters);
    connect(&m_state, &ChatSearchState::hitsChanged, this, &ChatSearchDialog::showHits);
    connect(&m_state, &ChatSearchState::choicesChanged, this, &ChatSearchDialog::showChoices);
    connect(&m_state, &ChatSearchState::progressChanged, this, &ChatSearchDialog::showProgress);
    connect(&m_state, &ChatSearchState::footerChanged, this, [this] {
        m_footer->setText(m_state.footer());
        m_footer->setVisible(!m_footer->text().isEmpty());
    });
    setLanguage(language);
    showChoices();
    showProgress();
    showHits();
}

void ChatSearchDialog::setLanguage(const QString& language) {
    m_language = language;
    setLayoutDirection(AppLanguage::textDirection(language));
    setWindowTitle(chat_search_texts::title(language));
    m_field->setPlaceholderText(chat_search_texts::placeholder(language));
    // What a screen reader names the field (a placeholder is not its name).
    m_field->setAccessibleName(chat_search_texts::placeholder(language));
    m_from->setSpecialValueText(chat_search_texts::anyDay(language));
    m_to->setSpecialValueText(chat_search_texts::anyDay(language));
    m_fromLabel->setText(chat_search_texts::from(language));
    m_toLabel->setText(chat_search_texts::to(language));
    m_progress->setFormat(chat_search_texts::building(language));
    m_empty->setText(chat_search_texts::nothingFound(language));
    m_state.setLanguage(language);
    showChoices();
}

QString ChatSearchDialog::hitHeading(const SearchHit& hit) {
    QStringList parts{hit.project, hit.at.toString(QStringLiteral("yyyy-MM-dd"))};
    if (!hit.ai.isEmpty())
        parts.append(hit.ai);
    parts.append(QStringLiteral("Chat# %1").arg(hit.turn));
    return parts.join(QStringLiteral(" · "));
}

QString ChatSearchDialog::snippetHtml(const search_text::Snippet& snippet, const QColor& mark,
                                      const QColor& markText) {
    QString html;
    int at = 0;
    const QString open =
        QStringLiteral(
            "<span style=\"background-color:%1; color:%2; font-weight:600; text-decoration:underline\">")
            .arg(mark.name(), markText.name());
    for (const auto& [start, length] : snippet.marks) {
        html += snippet.text.mid(at, start - at).toHtmlEscaped();
        html += open + snippet.text.mid(start, length).toHtmlEscaped() + QStringLiteral("</span>");
        at = start + length;
    }
    html += snippet.text.mid(at).toHtmlEscaped();
    return html;
}

void ChatSearchDialog::showHits() {
    ++m_shownHits;
    m_results->clear();
    // The chosen hit is shown by a fill behind text in its usual colour and a bar at its side: the
    // selection colour would leave the text of the label over it unreadable in dark looks.
    const VexaTheme theme = vexaThemeOf(this);
    const QString sheet =
        QStringLiteral("QListWidget::item:selected { background: %1; border-left: 3px solid %2; }")
            .arg(css(theme.inputFill), css(theme.focusedBorder));
    // Set again only when the look changed: a new style sheet restyles the whole list.
    if (m_results->styleSheet() != sheet)
        m_results->setStyleSheet(sheet);
    m_empty->setVisible(m_state.hits().isEmpty() && !m_state.query().trimmed().isEmpty());
    addHitRows(m_shownHits);
}

void ChatSearchDialog::addHitRows(quint64 shown) {
    // A newer list came meanwhile.
    if (shown != m_shownHits)
        return;
    const QColor mark = palette().color(QPalette::Highlight);
    const QColor markText = palette().color(QPalette::HighlightedText);
    const QList<SearchHit>& hits = m_state.hits();
    const int from = m_results->count();
    const int to = std::min(int(hits.size()), from + kRowsPerTurn);
    for (int i = from; i < to; ++i) {
        const SearchHit& hit = hits.at(i);
        auto* item = new QListWidgetItem(m_results);
        // A screen reader reads the row; the label drawn over it is not in the accessibility tree.
        item->setData(Qt::AccessibleTextRole, hitHeading(hit) + u'\n' + hit.snippet.text);
        auto* label = new QLabel(m_results);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setContentsMargins(6, 4, 6, 4);
        // Two blocks: the snippet's own direction decides its side (an Arabic answer under a Latin name).
        const QString direction =
            hit.snippet.text.isRightToLeft() ? QStringLiteral(" dir=\"rtl\" align=\"right\"") : QString();
        label->setText(QStringLiteral("<div%4><b>%1</b></div><div%3>%2</div>")
                           .arg(hitHeading(hit).toHtmlEscaped(), snippetHtml(hit.snippet, mark, markText),
                                direction,
                                // The heading keeps to the dialog's side (right in Arabic and Urdu).
                                isRightToLeft() ? QStringLiteral(" align=\"right\"") : QString()));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // At the width the label gets (the row's, its margins inside): laid out at another, each
        // label's rich text is laid out again when first painted, and a new list's first paint
        // took most of a frame.
        item->setSizeHint(QSize(0, label->heightForWidth(std::max(200, m_results->viewport()->width()))));
        m_results->setItemWidget(item, label);
    }
    if (from == 0 && to > 0)
        m_results->setCurrentRow(0);
    // The rest in later turns of the event loop, so that typing never waits for a long list.
    if (to < hits.size())
        QMetaObject::invokeMethod(
            this, [this, shown] { addHitRows(shown); }, Qt::QueuedConnection);
}

void ChatSearchDialog::showChoices() {
    fillChoices(m_ai, chat_search_texts::allAis(m_language), m_state.ais());
    fillChoices(m_project, chat_search_texts::allProjects(m_language), m_state.projects());
}

void ChatSearchDialog::showProgress() {
    const std::optional<int> progress = m_state.progress();
    m_progress->setVisible(progress.has_value());
    if (progress)
        m_progress->setValue(*progress);
}

void ChatSearchDialog::applyFilters() {
    SearchFilters filters = m_state.filters();
    filters.ai = m_ai->currentIndex() > 0 ? m_ai->currentText() : QString();
    filters.project = m_project->currentIndex() > 0 ? m_project->currentText() : QString();
    filters.from = dayOf(m_from);
    filters.to = dayOf(m_to);
    m_state.setFilters(filters);
}

void ChatSearchDialog::openCurrent() {
    const int row = std::max(0, m_results->currentRow());
    if (row < m_state.hits().size())
        emit openRequested(m_state.hits().at(row));
}

bool ChatSearchDialog::eventFilter(QObject* watched, QEvent* event) {
    // Up and Down in the field walk the hits, so the keyboard never leaves the words.
    if (watched == m_field && event->type() == QEvent::KeyPress && m_results->count() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            m_results->setCurrentRow(std::clamp(m_results->currentRow() + step, 0, m_results->count() - 1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vexa::app
