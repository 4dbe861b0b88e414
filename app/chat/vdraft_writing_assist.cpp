#include "app/chat/vdraft_writing_assist.h"

#include "app/kit/app_desktop.h"
#include "app/ui/vexa_theme.h"
#include "app/writing/general_vocabulary_service.h"
#include "app/writing/next_event_loop_turn.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_writing_engine.h"
#include "app/writing/spelling_marks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The English word that ends exactly at `caret`, if any.
std::optional<TextRange> wordBeforeCaret(const QString& text, int caret) {
    // A word ending at the caret lies in the run of letters and apostrophes before it.
    int start = caret;
    while (start > 0 && (isAsciiLetter(text.at(start - 1)) || text.at(start - 1) == u'\'' ||
                         text.at(start - 1) == u'\u2019'))
        --start;
    if (start == caret)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+(?:['\u2019][A-Za-z]+)?$"));
    const QRegularExpressionMatch match = pattern.match(text.mid(start, caret - start));
    if (!match.hasMatch())
        return std::nullopt;
    return TextRange{start + int(match.capturedStart()), start + int(match.capturedEnd())};
}

}  // namespace

VDraftWritingAssist::VDraftWritingAssist(ReadingViewDialogState& state,
                                         const VDraftWritingAssistEnvironment& environment)
    : QObject(&state), m_state(state),
      m_vocabulary(environment.generalVocabulary ? *environment.generalVocabulary
                                                 : GeneralVocabularyService::instance()),
      m_popup(new PredictionOverlayController(this)) {
    setObjectName(QStringLiteral("vdraft-writing-assist"));
    platform::Clock& clock = environment.clock ? *environment.clock : platform::SystemClock::instance();
    m_spelling = std::make_unique<SpellingService>(
        environment.spellingChannel ? environment.spellingChannel : AppDesktop::window(), clock);
    m_customWords =
        std::make_unique<CustomWordService>(clock, VexaHomeService(clock), environment.vocabularyFileWork);
    m_timer = state.makeTimer();
}

VDraftWritingAssist* VDraftWritingAssist::find(const ReadingViewDialogState& state) {
    return state.findChild<VDraftWritingAssist*>(QString(), Qt::FindDirectChildrenOnly);
}

VDraftWritingAssist& VDraftWritingAssist::of(ReadingViewDialogState& state,
                                             const VDraftWritingAssistEnvironment& environment) {
    if (VDraftWritingAssist* assist = find(state))
        return *assist;
    return *new VDraftWritingAssist(state, environment);
}

bool VDraftWritingAssist::active() const { return m_state.isShown() && m_state.args().writingAssist; }

int VDraftWritingAssist::caret() const {
    const VviewTextSelection& selection = m_state.controller().selection();
    const int length = int(m_state.controller().text().size());
    return selection.isValid() ? std::clamp(selection.extentOffset, 0, length) : length;
}

QString VDraftWritingAssist::wordAt(TextRange range) const {
    return m_state.controller().text().mid(range.start, range.length());
}

bool VDraftWritingAssist::isSpecialCached(const QString& word) const {
    return m_customWords->containsCached(word);
}

bool VDraftWritingAssist::refreshPending() const { return m_timer && m_timer->isActive(); }

// ---- Set-up and tear-down.

void VDraftWritingAssist::start() {
    if (m_started || !active())
        return;
    m_started = true;
    const VviewRichTextController& controller = m_state.controller();
    m_seenText = controller.text();
    m_seenSelection = controller.selection();
    connect(&controller, &VviewRichTextController::changed, this, &VDraftWritingAssist::onControllerChanged);
    m_field = m_state.editorField();
    if (m_field) {
        m_field->installEventFilter(this);
        m_field->viewport()->installEventFilter(this);
        m_field->keyHandler = [self = QPointer<VDraftWritingAssist>(this)](QKeyEvent* event) {
            return self && self->handleDraftEditorKey(event);
        };
        connect(m_field, &VDraftTextField::predictionTabRequested, this,
                &VDraftWritingAssist::handleDraftTabIntent);
    }
    try {
        m_vocabulary.load();
    } catch (const std::exception& error) {
        // Prediction stays empty; spelling does not need the list.
        qWarning("Vdraft: general vocabulary not loaded: %s", error.what());
    }
    // The checker's first answer is slow; this one is not awaited and its result not used.
    [[maybe_unused]] QCoro::Task<SpellingResult> warming = m_spelling->check(QStringLiteral("VexaAI"));
    scheduleVviewWritingAssist();
}

void VDraftWritingAssist::stop() {
    if (m_timer)
        m_timer->stop();
    if (!m_started)
        return;
    m_started = false;
    disconnect(&m_state.controller(), nullptr, this, nullptr);
    if (m_field) {
        m_field->removeEventFilter(this);
        m_field->viewport()->removeEventFilter(this);
        m_field->keyHandler = {};
        disconnect(m_field, nullptr, this, nullptr);
    }
    closeMenu();
    m_popup->dispose();
}

void VDraftWritingAssist::onControllerChanged() {
    const VviewRichTextController& controller = m_state.controller();
    // New marks or runs repaint the text and are no edit: neither listener reacts to them.
    if (controller.text() == m_seenText && controller.selection() == m_seenSelection)
        return;
    m_seenText = controller.text();
    m_seenSelection = controller.selection();
    scheduleVviewWritingAssist();
    updateVviewPrediction();
}

bool VDraftWritingAssist::eventFilter(QObject* watched, QEvent* event) {
    if (m_field && watched == m_field->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const int offset = m_field->cursorForPosition(press->position().toPoint()).position();
        handleVdraftPointerDown(press->button(), offset);
    } else if (m_field && watched == m_field.data() && event->type() == QEvent::FocusOut) {
        handleVviewPredictionFocus(false);
    }
    return QObject::eventFilter(watched, event);
}

// ---- The refresh.

void VDraftWritingAssist::scheduleVviewWritingAssist() {
    if (!active() || m_state.tableMode() || !m_timer)
        return;
    const QPointer<VDraftWritingAssist> self(this);
    startOnce(*m_timer, kRefreshDelay, [self] {
        if (self) [[maybe_unused]]
            QCoro::Task<> refreshing = self->refreshVviewWritingAssist();
    });
}

// One word of the draft the refresh looks at.
struct VDraftWritingAssist::ScannedWord {
    TextRange range;
    QString word;
    QString form;  // what the checker is asked about
};

// One refresh: the text and caret it was started for, the words it looks at, and what it found.
struct VDraftWritingAssist::Refresh {
    QString text;
    int caret = 0;
    // The word before the caret, whose suggestions the chips show.
    std::optional<TextRange> current;
    // Read once: asking the vocabulary word by word reads its file's state each time.
    QSet<QString> specialWords;

    QList<ScannedWord> words;
    // The forms the checker has not answered yet, each once.
    QStringList ask;
    QSet<QString> asking;

    QList<TextRange> marks;
    QStringList keys;
    QHash<QString, QStringList> suggestions;

    void mark(TextRange range, const QStringList& offered) {
        const QString key = SpellingMarks::rangeKey(range);
        marks.append(range);
        if (!suggestions.contains(key))
            keys.append(key);
        suggestions.insert(key, offered);
    }
};

QCoro::Task<> VDraftWritingAssist::refreshVviewWritingAssist() {
    if (!active())
        co_return;
    const QPointer<VDraftWritingAssist> self(this);
    Refresh refresh;
    refresh.text = m_state.controller().text();
    refresh.caret = caret();
    refresh.current = wordBeforeCaret(refresh.text, refresh.caret);
    const QString text = refresh.text;
    const auto overtaken = [self, text] { return !self || self->overtakenFor(text); };

    QCoro::Task<bool> following = m_index.follow(text, overtaken);
    if (!co_await following || !self)
        co_return;
    if (overtaken())
        co_return;
    // Each step answers false when an edit overtook this refresh while it waited.
    QCoro::Task<bool> collecting = collectRefreshWords(refresh);
    if (!co_await collecting || !self)
        co_return;
    QCoro::Task<bool> checking = checkRefreshWords(refresh);
    if (!co_await checking || !self)
        co_return;
    QCoro::Task<bool> fetching = fetchCurrentWordSuggestions(refresh);
    if (!co_await fetching || !self)
        co_return;
    QCoro::Task<bool> marking = markRefreshWords(refresh);
    if (!co_await marking || !self)
        co_return;
    if (overtaken())
        co_return;
    showRefresh(refresh);
}

bool VDraftWritingAssist::overtakenFor(const QString& text) const {
    return !active() || m_state.controller().text() != text;
}

QCoro::Task<bool> VDraftWritingAssist::collectRefreshWords(Refresh& refresh) {
    const QPointer<VDraftWritingAssist> self(this);
    const std::optional<QString> home = m_state.args().homePath;
    refresh.specialWords = home ? m_customWords->specialWords(*home) : QSet<QString>();
    const QList<TextRange> ranges = m_index.words();
    refresh.words.reserve(ranges.size());
    int turn = 0;
    for (const TextRange& range : ranges) {
        if (++turn >= kWordsPerTurn) {
            turn = 0;
            co_await NextEventLoopTurn{};
            if (!self || overtakenFor(refresh.text))
                co_return false;
        }
        collectRefreshWord(refresh, range);
    }
    co_return true;
}

void VDraftWritingAssist::collectRefreshWord(Refresh& refresh, TextRange range) {
    // The word still being typed at the end of the draft.
    if (range.end == refresh.caret && refresh.caret == refresh.text.size())
        return;
    if (range.length() < 2)
        return;
    const QString word = refresh.text.mid(range.start, range.length());
    const QString lower = word.toLower();
    if (m_ignoredWords.contains(lower) || refresh.specialWords.contains(lower))
        return;
    const QString form = SpellingMarks::wordToCheck(word, isSpecialCached(word));
    if (!m_misspelled.contains(form) && !refresh.asking.contains(form)) {
        refresh.asking.insert(form);
        refresh.ask.append(form);
    }
    refresh.words.append({range, word, form});
}

QCoro::Task<bool> VDraftWritingAssist::checkRefreshWords(Refresh& refresh) {
    // Only words the checker has not answered yet: after a keystroke, those of the changed stretch.
    if (refresh.ask.isEmpty())
        co_return true;
    const QPointer<VDraftWritingAssist> self(this);
    QCoro::Task<QList<SpellingResult>> checking = m_spelling->checkMany(refresh.ask);
    const QList<SpellingResult> answers = co_await checking;
    if (!self)
        co_return false;
    for (qsizetype i = 0; i < refresh.ask.size() && i < answers.size(); ++i) {
        // A checker that did not answer is asked again next time.
        if (answers.at(i).supported)
            m_misspelled.insert(refresh.ask.at(i), answers.at(i).misspelled);
    }
    co_return !overtakenFor(refresh.text);
}

QCoro::Task<bool> VDraftWritingAssist::fetchCurrentWordSuggestions(Refresh& refresh) {
    // The chips show the checker's suggestions for the word before the caret.
    if (!refresh.current)
        co_return true;
    const auto it = std::find_if(refresh.words.cbegin(), refresh.words.cend(),
                                 [&](const ScannedWord& w) { return w.range == *refresh.current; });
    if (it == refresh.words.cend() || !m_misspelled.value(it->form) || m_suggestions.contains(it->form))
        co_return true;
    const QPointer<VDraftWritingAssist> self(this);
    QCoro::Task<> fetching = fetchSuggestions(it->form);
    co_await fetching;
    co_return self && !overtakenFor(refresh.text);
}

QCoro::Task<bool> VDraftWritingAssist::markRefreshWords(Refresh& refresh) {
    const QPointer<VDraftWritingAssist> self(this);
    int turn = 0;
    for (const ScannedWord& w : std::as_const(refresh.words)) {
        if (++turn >= kWordsPerTurn) {
            turn = 0;
            co_await NextEventLoopTurn{};
            if (!self || overtakenFor(refresh.text))
                co_return false;
        }
        markRefreshWord(refresh, w);
    }
    for (const BasicGrammarIssue& issue : SmartWritingEngine::basicGrammarIssues(refresh.text))
        refresh.mark(issue.range, {issue.replacement});
    co_return true;
}

void VDraftWritingAssist::markRefreshWord(Refresh& refresh, const ScannedWord& w) {
    const bool misspelled = m_misspelled.value(w.form);
    const std::optional<QString> capital = SpellingMarks::mixedCaseSuggestion(
        w.word, w.range, refresh.text, m_vocabulary, isSpecialCached(w.word));
    if (!misspelled && !capital)
        return;
    QStringList list;
    if (capital)
        list.append(*capital);
    if (misspelled)
        list.append(m_suggestions.value(w.form));
    list.removeDuplicates();
    refresh.mark(w.range, list.mid(0, kMaxMarkedSuggestions));
}

void VDraftWritingAssist::showRefresh(const Refresh& refresh) {
    m_markedKeys = refresh.keys;
    m_markedSuggestions = refresh.suggestions;
    m_currentWordRange = refresh.current;
    m_spellingChips = refresh.current ? refresh.suggestions.value(SpellingMarks::rangeKey(*refresh.current))
                                      : QStringList();
    m_phraseChips = SmartWritingEngine::generalPhraseCompletions(m_state.args().language,
                                                                 refresh.text.left(refresh.caret))
                        .mid(0, kPhraseChips);
    m_state.controller().markMisspelledRanges(refresh.marks);
    emit changed();
}

QCoro::Task<> VDraftWritingAssist::fetchSuggestions(QString form) {
    const QPointer<VDraftWritingAssist> self(this);
    QCoro::Task<SpellingResult> checking = m_spelling->check(form);
    const SpellingResult result = co_await checking;
    if (self && result.supported) {
        self->m_misspelled.insert(form, result.misspelled);
        self->m_suggestions.insert(form, result.suggestions);
    }
}

// ---- The row.

QWidget* VDraftWritingAssist::vviewWritingAssistRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("vdraft-writing-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 0, 18, 8);
    layout->setSpacing(6);
    fillRow(row);
    const QPointer<QWidget> guard(row);
    connect(this, &VDraftWritingAssist::changed, row, [this, guard] {
        if (guard)
            fillRow(guard);
    });
    return row;
}

void VDraftWritingAssist::fillRow(QWidget* row) {
    QLayout* layout = row->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const VexaTheme theme = vexaThemeOf(row);
    row->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; color: %2;"
                                      " background: transparent; padding: 0px 10px; }"
                                      " QPushButton:disabled { color: %3; }"
                                      " QLabel { color: %2; }")
                           .arg(theme.scheme.outline.name(QColor::HexArgb),
                                theme.textColor.name(QColor::HexArgb),
                                theme.scheme.outlineVariant.name(QColor::HexArgb)));
    const auto label = [&](const QString& text) {
        auto* l = new QLabel(text, row);
        l->setTextFormat(Qt::PlainText);
        layout->addWidget(l);
    };
    const auto button = [&](const QString& name, const QString& text, bool enabled,
                            std::function<void()> run) {
        auto* b = new QPushButton(text, row);
        b->setObjectName(name);
        b->setFixedHeight(kRowHeight);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
        layout->addWidget(b);
    };
    const auto chips = [&](const QString& prefix, const QStringList& texts, int count,
                           void (VDraftWritingAssist::*accept)(const QString&)) {
        for (int i = 0; i < count; ++i) {
            const QString text = texts.value(i);
            button(prefix + QString::number(i), text.isEmpty() ? kMissingChip : text, !text.isEmpty(),
                   [this, text, accept] { (this->*accept)(text); });
        }
    };
    label(kSpellingLabel);
    chips(QStringLiteral("vdraft-spelling-chip-"), m_spellingChips, kSpellingChips,
          &VDraftWritingAssist::acceptVviewSpelling);
    const QString text = m_state.controller().text();
    if (m_currentWordRange && m_currentWordRange->fitsText(text.size()) &&
        m_state.controller().isMisspelled(*m_currentWordRange)) {
        const QString word = text.mid(m_currentWordRange->start, m_currentWordRange->length());
        button(QStringLiteral("vdraft-ignore-all"), kIgnoreAll, true, [this, word] { ignoreAll(word); });
        button(QStringLiteral("vdraft-add-to-dictionary"), kAddToDictionary, true,
               [this, word] { addToDictionary(word); });
    }
    label(kPhraseLabel);
    chips(QStringLiteral("vdraft-phrase-chip-"), m_phraseChips, kPhraseChips,
          &VDraftWritingAssist::acceptVviewPhrase);
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

void VDraftWritingAssist::replaceRange(TextRange range, const QString& text) {
    VviewRichTextController& controller = m_state.controller();
    QString next = controller.text();
    next.replace(range.start, range.length(), text);
    const int after = range.start + int(text.size());
    controller.setValue({next, VviewTextSelection::collapsed(after), {-1, -1}});
}

void VDraftWritingAssist::focusField() {
    if (m_field && m_state.isShown())
        m_field->setFocus();
}

void VDraftWritingAssist::acceptVviewSpelling(const QString& chip) {
    if (!m_currentWordRange || m_currentWordRange->start < 0 ||
        m_currentWordRange->end < m_currentWordRange->start)
        return;
    const QString text = m_state.controller().text();
    if (m_currentWordRange->end > text.size())
        return;
    const TextRange range = *m_currentWordRange;
    replaceRange(range, SmartWritingEngine::replacementWithPreservedSpacing(m_state.args().language, range,
                                                                            chip, text));
}

void VDraftWritingAssist::acceptVviewPhrase(const QString& phrase) {
    const QString text = m_state.controller().text();
    const int at = caret();
    const TextRange range{at, at};
    replaceRange(range, SmartWritingEngine::replacementWithPreservedSpacing(m_state.args().language, range,
                                                                            phrase, text));
}

void VDraftWritingAssist::ignoreAll(const QString& word) {
    m_ignoredWords.insert(word.toLower());
    scheduleVviewWritingAssist();
}

void VDraftWritingAssist::addToDictionary(const QString& word) {
    if (const std::optional<QString> home = m_state.args().homePath)
        m_customWords->add(*home, word);
    scheduleVviewWritingAssist();
}

// ---- Prediction.

QStringList VDraftWritingAssist::vviewPredictionCandidates(const QString& word) const {
    return SmartWritingEngine::generalPredictionCandidates(word, m_vocabulary, kPredictionCandidates);
}

void VDraftWritingAssist::updateVviewPrediction() {
    if (!active() || m_state.tableMode() || !m_field || !m_field->hasFocus()) {
        m_popup->dismiss();
        return;
    }
    const int generation = ++m_predictionGeneration;
    const VviewTextValue& value = m_state.controller().value();
    if (!value.selection.isValid() || !value.selection.isCollapsed()) {
        m_popup->dismiss();
        return;
    }
    const QString text = value.text;
    const int c = std::clamp(value.selection.extentOffset, 0, int(text.size()));
    const std::optional<TrailingWord> trailing = c < text.size() && isAsciiLetter(text.at(c))
                                                     ? std::nullopt
                                                     : SmartWritingEngine::trailingPredictionWord(text, c);
    if (!trailing) {
        m_predictionRange.reset();
        m_popup->dismiss();
        return;
    }
    const QStringList candidates = vviewPredictionCandidates(trailing->word);
    m_predictionRange = trailing->range;
    if (candidates.isEmpty())
        m_popup->dismiss();
    else
        showVviewPrediction(candidates);
    refineVviewPredictionWithPersonal(text, trailing->word, trailing->range, generation);
}

void VDraftWritingAssist::refineVviewPredictionWithPersonal(const QString& text, const QString& word,
                                                            TextRange range, int generation) {
    const std::optional<QString> home = m_state.args().homePath;
    if (!home)
        return;
    const QStringList personal = m_customWords->personalPrefixCompletions(*home, word);
    if (!m_state.isShown() || generation != m_predictionGeneration || m_state.controller().text() != text ||
        personal.isEmpty())
        return;
    const QStringList merged =
        SmartWritingEngine::mergePredictionCandidates(personal, vviewPredictionCandidates(word), word);
    if (merged.isEmpty())
        return;
    m_predictionRange = range;
    showVviewPrediction(merged);
}

void VDraftWritingAssist::showVviewPrediction(const QStringList& candidates) {
    if (!m_state.isShown() || !m_field || !m_field->isVisible() || candidates.isEmpty() ||
        !m_state.controller().selection().isCollapsed()) {
        m_popup->dismiss();
        return;
    }
    QTextCursor cursor = m_field->textCursor();
    cursor.setPosition(std::clamp(m_state.controller().selection().extentOffset, 0,
                                  int(m_field->document()->characterCount() - 1)));
    const QPointer<VDraftWritingAssist> self(this);
    m_popup->showAtCaret(m_field, m_field->cursorRect(cursor), candidates, [self](const QString& candidate) {
        if (self)
            self->acceptVviewPrediction(candidate);
    });
}

void VDraftWritingAssist::acceptVviewPrediction(const QString& candidate) {
    const QString text = m_state.controller().text();
    if (!m_predictionRange || m_predictionRange->start < 0 ||
        m_predictionRange->end < m_predictionRange->start || m_predictionRange->end > text.size())
        return;
    const TextRange range = *m_predictionRange;
    // The word may have changed since the candidate was offered.
    if (!candidate.toLower().startsWith(text.mid(range.start, range.length()).toLower()))
        return;
    replaceRange(range, candidate);
    m_popup->dismiss();
    if (const std::optional<QString> home = m_state.args().homePath)
        m_customWords->recordUsage(*home, candidate, true);
    focusField();
}

void VDraftWritingAssist::handleVviewPredictionFocus(bool hasFocus) {
    if (hasFocus)
        return;
    ++m_predictionGeneration;
    m_popup->dismiss();
}

// ---- Keys and the pointer.

bool VDraftWritingAssist::handleDraftEditorKey(QKeyEvent* event) {
    if (!m_state.args().writingAssist || event->type() != QEvent::KeyPress || !m_popup->isShown())
        return false;
    if (event->key() == Qt::Key_Return) {
        m_popup->acceptSelected();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        m_popup->dismiss();
        return true;
    }
    return false;
}

void VDraftWritingAssist::handleDraftTabIntent(bool reverse) {
    if (m_state.args().writingAssist && m_popup->isShown()) {
        if (reverse)
            m_popup->selectPrevious();
        else
            m_popup->acceptSelected();
        return;
    }
    if (!m_field)
        return;
    // Tab never types a tab here: it moves the focus along the window's chain.
    QWidget* next = m_field.data();
    do {
        next = reverse ? next->previousInFocusChain() : next->nextInFocusChain();
    } while (next && next != m_field &&
             !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)));
    if (next && next != m_field)
        next->setFocus(reverse ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

std::optional<TextRange> VDraftWritingAssist::markedRangeAt(int offset) const {
    return SpellingMarks::keyedRangeAt(m_markedKeys, offset);
}

void VDraftWritingAssist::handleVdraftPointerDown(Qt::MouseButton button, int offset) {
    m_predictionRange.reset();
    m_popup->dismiss();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    if (!m_field || !m_field->isVisible())
        return;
    VviewRichTextController& controller = m_state.controller();
    offset = std::clamp(offset, 0, int(controller.text().size()));
    const VviewTextSelection& selection = controller.selection();
    if (selection.isValid() && !selection.isCollapsed() && selection.start() <= offset &&
        offset <= selection.end()) {
        m_contextMenuWordRange = TextRange{selection.start(), selection.end()};
        return;
    }
    std::optional<TextRange> range = markedRangeAt(offset);
    if (!range)
        range = SmartWritingEngine::wordRangeAtCursor(controller.text(), offset);
    m_contextMenuWordRange = range;
    if (button == Qt::RightButton)
        controller.setSelection(VviewTextSelection::collapsed(offset));
}

// ---- The context menu.

std::optional<QList<VDraftWritingAssist::MenuEntry>> VDraftWritingAssist::spellingMenuEntries() {
    if (!m_state.args().writingAssist)
        return std::nullopt;
    const VviewRichTextController& controller = m_state.controller();
    const QString text = controller.text();
    const VviewTextSelection& selection = controller.selection();
    if (selection.isValid() && !selection.isCollapsed())
        return std::nullopt;
    std::optional<TextRange> range = m_contextMenuWordRange;
    if (!range || !range->fitsText(text.size())) {
        range = markedRangeAt(caret());
        if (!range)
            range = SmartWritingEngine::wordRangeAtCursor(text, caret());
    }
    if (!range || !range->fitsText(text.size()))
        return std::nullopt;
    const TextRange r = *range;
    const QString word = text.mid(r.start, r.length());
    const bool special = isSpecialCached(word);
    const bool marked = controller.isMisspelled(r);
    if (!special && !marked)
        return std::nullopt;
    const QPointer<VDraftWritingAssist> self(this);
    // Every entry closes the menu first.
    const auto entry = [self](const QString& label, std::function<void(VDraftWritingAssist&)> run) {
        return MenuEntry{label, [self, run] {
                             if (!self)
                                 return;
                             self->closeMenu();
                             run(*self);
                         }};
    };
    const auto remove = entry(kRemove, [word](VDraftWritingAssist& a) {
        if (const std::optional<QString> home = a.m_state.args().homePath) {
            a.m_customWords->remove(*home, word);
            a.m_contextMenuWordRange.reset();
            a.scheduleVviewWritingAssist();
            a.focusField();
        }
    });
    if (!marked)
        return QList<MenuEntry>{remove};

    const QString key = SpellingMarks::rangeKey(r);
    QStringList stored = m_markedSuggestions.value(key);
    if (!m_markedSuggestions.contains(key) && m_currentWordRange == r)
        stored = m_spellingChips;
    // The checker's suggestions may have come after the refresh (the menu asks for them).
    stored += m_suggestions.value(SpellingMarks::wordToCheck(word, special));
    const QStringList suggestions =
        SpellingMarks::menuSuggestions(stored, word, r, text, special, kMenuSuggestions);
    QList<MenuEntry> entries;
    for (const QString& suggestion : suggestions)
        entries.append(entry(suggestion, [r, suggestion](VDraftWritingAssist& a) {
            a.acceptVdraftCorrection(r, suggestion);
        }));
    entries.append(entry(kIgnoreAll, [word](VDraftWritingAssist& a) {
        a.m_ignoredWords.insert(word.toLower());
        a.m_contextMenuWordRange.reset();
        a.scheduleVviewWritingAssist();
        a.focusField();
    }));
    entries.append(entry(kAddToDictionary, [word](VDraftWritingAssist& a) {
        if (const std::optional<QString> home = a.m_state.args().homePath)
            a.m_customWords->add(*home, word);
        a.m_contextMenuWordRange.reset();
        a.scheduleVviewWritingAssist();
        a.focusField();
    }));
    if (special)
        entries.append(remove);
    if (suggestions.isEmpty())
        entries.append(
            entry(QStringLiteral("Check \"") + word + QLatin1Char('"'), [r](VDraftWritingAssist& a) {
                a.m_currentWordRange = r;
                [[maybe_unused]] QCoro::Task<> refreshing = a.refreshVviewWritingAssist();
                a.focusField();
            }));
    return entries;
}

bool VDraftWritingAssist::showSpellingContextMenu(QPoint globalPosition) {
    if (!spellingMenuEntries())
        return false;
    const QString text = m_state.controller().text();
    std::optional<TextRange> range = m_contextMenuWordRange;
    if (!range || !range->fitsText(text.size()))
        range = markedRangeAt(caret());
    if (!range || !range->fitsText(text.size()))
        range = SmartWritingEngine::wordRangeAtCursor(text, caret());
    [[maybe_unused]] QCoro::Task<> opening =
        openSpellingContextMenu(*range, text.mid(range->start, range->length()), globalPosition);
    return true;
}

QCoro::Task<> VDraftWritingAssist::openSpellingContextMenu(TextRange range, QString word,
                                                           QPoint globalPosition) {
    const QPointer<VDraftWritingAssist> self(this);
    const QString text = m_state.controller().text();
    // The scan asks only whether words are misspelled; a marked word's suggestions come now.
    const QString form = SpellingMarks::wordToCheck(word, isSpecialCached(word));
    if (m_state.controller().isMisspelled(range) && m_misspelled.value(form) &&
        !m_suggestions.contains(form)) {
        QCoro::Task<> fetching = fetchSuggestions(form);
        co_await fetching;
        // The menu belongs to the text it was asked for.
        if (!self || !m_state.isShown() || m_state.controller().text() != text)
            co_return;
    }
    const std::optional<QList<MenuEntry>> entries = spellingMenuEntries();
    if (!entries)
        co_return;
    closeMenu();
    auto* menu = new QMenu(m_field);
    menu->setObjectName(kMenuName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : *entries) {
        const std::function<void()> run = entry.run;
        connect(menu->addAction(entry.label), &QAction::triggered, this, [run] { run(); });
    }
    m_menu = menu;
    menu->popup(globalPosition);
}

void VDraftWritingAssist::closeMenu() {
    if (m_menu)
        m_menu->close();
    m_menu = nullptr;
}

void VDraftWritingAssist::acceptVdraftCorrection(TextRange range, const QString& suggestion) {
    if (range.start < 0 || range.end < range.start || range.end > m_state.controller().text().size())
        return;
    replaceRange(range, suggestion);
    m_contextMenuWordRange.reset();
    focusField();
    scheduleVviewWritingAssist();
}

// ---- Hooks.

void addWritingAssistHooks(ReadingViewDialogHooks& hooks, VDraftWritingAssistEnvironment environment) {
    hooks.startWritingAssist = [environment](ReadingViewDialogState& state) {
        VDraftWritingAssist::of(state, environment).start();
    };
    hooks.stopWritingAssist = [](ReadingViewDialogState& state) {
        if (VDraftWritingAssist* assist = VDraftWritingAssist::find(state))
            assist->stop();
    };
    hooks.writingAssistRow = [environment](ReadingViewDialogState& state, QWidget* parent) {
        return VDraftWritingAssist::of(state, environment).vviewWritingAssistRow(parent);
    };
    const auto plain = hooks.contextMenu;
    hooks.contextMenu = [plain, environment](ReadingViewDialogState& state, QPoint globalPosition) {
        if (state.args().writingAssist &&
            VDraftWritingAssist::of(state, environment).showSpellingContextMenu(globalPosition))
            return;
        if (plain)
            plain(state, globalPosition);
    };
}

}  // namespace vexa::app
