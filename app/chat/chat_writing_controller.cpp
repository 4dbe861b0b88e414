#include "app/chat/chat_writing_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_send_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/vexa_command.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"
#include "app/writing/smart_writing_engine.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextCursor>

#include <exception>

namespace vexa::app {

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// White space as the phrase rules mean it, the Unicode line and no-break spaces included.
const QString kSpace = QStringLiteral("[\\s\\x{00A0}\\x{2028}\\x{2029}]");

bool endsWith(const QString& text, const QString& pattern) {
    return QRegularExpression(QStringLiteral("(?:^|[^a-z])") + pattern + QLatin1Char('$'))
        .match(text)
        .hasMatch();
}

bool startsWith(const QString& text, const QString& pattern) {
    return QRegularExpression(QLatin1Char('^') + pattern + QStringLiteral("(?![a-z])"))
        .match(text)
        .hasMatch();
}

struct PhraseRow {
    const char* phrase;
    const char* first;
    const char* second;
};

constexpr PhraseRow kAlternatives[] = {
    {"due to the fact that", "because", "since"},
    {"in order to", "to", "so that"},
    {"at this point in time", "now", "currently"},
    {"a large number of", "many", "numerous"},
    {"has the ability to", "can", "is able to"},
    {"make a decision", "decide", "reach a decision"},
    {"provide assistance", "help", "assist"},
    {"with regard to", "about", "regarding"},
    {"for the purpose of", "to", "for"},
    {"in the event that", "if", "should"},
    {"on a daily basis", "daily", "each day"},
    {"it is important to note that", "notably,", "importantly,"},
};

// The first four rows follow the last two words, the others the last word.
constexpr PhraseRow kFallbacks[] = {
    {"i think", "this is a good idea", "we should improve this"},
    {"we can", "improve this further", "try this approach"},
    {"this is", "a good example", "important because"},
    {"please let", "me know what you think", "me know if this works"},
    {"the", "user can", "next step is"},
    {"to", "make this easier", "improve the result"},
    {"for", "the user", "this purpose"},
    {"and", "then continue", "make it easier"},
};

void moveFocus(QWidget* from, bool next) {
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    } while (w && w != from && !(w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)));
    if (w && w != from)
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace

ChatWritingController::ChatWritingController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_smartInputTimer(addTimer()),
      m_spelling(std::make_unique<ChatSpellingController>(context)),
      m_prediction(std::make_unique<ChatPredictionController>(context, *m_spelling)) {}

ChatWritingController::~ChatWritingController() = default;

QString ChatWritingController::modeLabel(VSmartInputMode mode) {
    switch (mode) {
    case VSmartInputMode::off:
        return QStringLiteral("Off");
    case VSmartInputMode::general:
        return QStringLiteral("General");
    case VSmartInputMode::generalPersonal:
        break;
    }
    return QStringLiteral("General + Personal");
}

bool ChatWritingController::english() const { return context().args().language == QStringLiteral("English"); }

void ChatWritingController::trace(const QString& line) { context().traceController().addStatusLine(line); }

void ChatWritingController::listenToInput() {
    SmartTextEditingController* input = context().chatInputController();
    input->installEventFilter(this);
    input->viewport()->installEventFilter(this);
    listen(connect(input, &QPlainTextEdit::cursorPositionChanged, this,
                   &ChatWritingController::handlePredictionSelectionChange));
    listen(connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        QWidget* input = context().chatInputController();
        if (before == input || now == input)
            handlePredictionFocusChange();
    }));
}

// ---- Mode.

void ChatWritingController::startAssistance(bool announceVocabulary) {
    ChatCenterServices& services = context().services();
    // The word list is read once per process, in the queue: a window's first turn never waits on it.
    queueFileWork(QString(), services.fileWork, [vocabulary = &services.generalVocabulary] {
        try {
            vocabulary->load();
        } catch (const std::exception&) {
            // Without the word list there are no predictions; spelling still works.
        }
    });
    const QString project = context().args().projectDirectory;
    // A missing workbook is made in its file's queue; read early, off the GUI thread, once it is
    // there, so that the first prediction finds the words loaded.
    const QPointer<ChatWritingController> self(this);
    services.customWordService.ensureFileQueued(
        project, [self, announceVocabulary, project](const std::optional<QString>& file, const QString&) {
            if (!self || self->context().disposed())
                return;
            if (announceVocabulary && file)
                self->trace(QStringLiteral("Smart Input | Custom words: ") + *file);
            self->context().services().customWordService.preload(project);
        });
    services.smartInputService.preload();
    startWithoutWaiting(m_spelling->warmSpellingEngine());
    scheduleSmartInputCheck();
    m_spelling->scheduleSpellingScan();
}

QCoro::Task<> ChatWritingController::loadSmartInputPreference() {
    platform::PreferenceStore& preferences = AppPreferences::instance();
    QString stored = preferences.getString(VSmartInputModeX::kModeKey).value_or(QString());
    if (stored.isEmpty()) {
        stored = VSmartInputModeX::storedName(VSmartInputMode::generalPersonal);
        preferences.setString(VSmartInputModeX::kModeKey, stored);
    }
    // Once only: users of the old default "general" move to General + Personal; a "general"
    // chosen after that stays General.
    if (preferences.getBool(VSmartInputModeX::kGeneralPersonalDefaultKey) != true) {
        if (stored == VSmartInputModeX::storedName(VSmartInputMode::general)) {
            stored = VSmartInputModeX::storedName(VSmartInputMode::generalPersonal);
            preferences.setString(VSmartInputModeX::kModeKey, stored);
        }
        preferences.setBool(VSmartInputModeX::kGeneralPersonalDefaultKey, true);
    }
    if (!context().mounted())
        co_return;
    fields().writing.smartInputMode =
        VSmartInputModeX::fromStoredName(stored).value_or(VSmartInputMode::generalPersonal);
    context().rebuild();
    if (smartInputEnabled())
        startAssistance(true);
}

void ChatWritingController::setSmartInputMode(VSmartInputMode mode) {
    m_smartInputTimer.cancel();
    m_spelling->spellingTimer().cancel();
    context().draftsController().draftTimer().cancel();
    VSmartInputModeX::storeMode(AppPreferences::instance(), mode);
    if (!context().mounted())
        return;
    ChatWritingFields& writing = fields().writing;
    writing.smartInputMode = mode;
    if (mode == VSmartInputMode::off) {
        clearSuggestions();
        context().chatInputController()->markMisspelledRanges({});
        writing.spellingSuggestions.clear();
        m_prediction->dismissPredictionPopup();
        writing.inlineCompletion.clear();
        writing.inlineCompletionRange.reset();
    }
    context().rebuild();
    trace(QStringLiteral("Smart Input | Mode=") + modeLabel(mode));
    if (mode != VSmartInputMode::off)
        startAssistance(false);
}

void ChatWritingController::toggleReadingViewWritingAssist() {
    fields().flags.readingViewWritingAssist = !fields().flags.readingViewWritingAssist;
    context().rebuild();
}

// ---- Input listeners.

void ChatWritingController::replaceInputRange(TextRange range, const QString& text) {
    SmartTextEditingController* input = context().chatInputController();
    const int length = int(input->text().size());
    QTextCursor edit(input->document());
    edit.setPosition(std::clamp(range.start, 0, length));
    edit.setPosition(std::clamp(range.end, 0, length), QTextCursor::KeepAnchor);
    m_ownEdit = true;
    edit.insertText(text);
    input->setTextCursor(edit);
    m_ownEdit = false;
}

void ChatWritingController::handleChatInputChanged() {
    if (context().disposed() || m_ownEdit)
        return;
    ChatWritingFields& writing = fields().writing;
    writing.focusedWordRange.reset();
    const QString text = context().chatInputController()->text();
    if (writing.phraseMode) {
        writing.smartSuggestions.clear();
        writing.suggestionRange.reset();
        writing.phraseMode = false;
    }
    // The draft work that hears of the change next rebuilds the page once for both.
    m_prediction->predictForChange(text);
    scheduleSmartInputCheck();
    m_spelling->scheduleSpellingScan();
    startWithoutWaiting(m_prediction->recordPersonalVocabularyAtBoundary());
}

void ChatWritingController::handleChatInputTap() {
    ChatWritingFields& writing = fields().writing;
    writing.skipInlineOnce = true;
    writing.suggestionWord.clear();
    writing.suggestionRange.reset();
    scheduleSmartInputCheck(kTapCheckDelay);
    m_spelling->scheduleSpellingScan(true);
}

void ChatWritingController::handlePredictionFocusChange() {
    const SmartTextEditingController* input = context().chatInputController();
    m_prediction->handlePredictionFocusChange(input && input->hasFocus());
}

void ChatWritingController::handlePredictionSelectionChange() {
    m_prediction->handlePredictionSelectionChange();
}

bool ChatWritingController::eventFilter(QObject* watched, QEvent* event) {
    SmartTextEditingController* input = context().chatInputController();
    if (!input || context().disposed())
        return ChatCenterController::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (watched == input && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
        return handleChatInputKey(static_cast<QKeyEvent*>(event));
    if (watched == input->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            m_spelling->handleEditorPointerDown(mouse->button(), input->cursorForPosition(at).position(),
                                                input->viewport()->mapTo(input->window(), at));
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            handleChatInputTap();
        } else if (type == QEvent::ContextMenu) {
            m_spelling->showSpellingContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return ChatCenterController::eventFilter(watched, event);
}

// ---- The caret check.

void ChatWritingController::scheduleSmartInputCheck(std::chrono::milliseconds delay) {
    m_smartInputTimer.cancel();
    if (!smartInputEnabled() || context().draftsController().isNoteMode())
        return;
    m_smartInputTimer.startOnce(delay, [this] { startWithoutWaiting(runSmartInputCheck()); });
}

void ChatWritingController::clearSuggestions() {
    ChatWritingFields& writing = fields().writing;
    writing.smartSuggestions.clear();
    writing.selectedSuggestionIndex = -1;
    writing.suggestionRange.reset();
    writing.suggestionWord.clear();
    writing.phraseMode = false;
    if (SmartTextEditingController* input = context().chatInputController())
        input->markMisspelled(std::nullopt);
}

QString ChatWritingController::contextSuggestion(const QString& text, TextRange range) {
    const QString before = text.left(range.start).toLower();
    const QString after = text.mid(range.end).toLower();
    const QString word = text.mid(range.start, range.length()).toLower();
    if ((word == QStringLiteral("did") || word == QStringLiteral("do")) &&
        endsWith(before, QStringLiteral("way") + kSpace + QStringLiteral("+of") + kSpace + QLatin1Char('*')))
        return QStringLiteral("doing");
    if (word == QStringLiteral("principle") &&
        endsWith(before, QStringLiteral("(?:the|a|our|your|school|college|university)") + kSpace +
                             QLatin1Char('*')) &&
        startsWith(after, kSpace + QStringLiteral(
                                       "+(?:approved|said|asked|decided|announced|met|wrote|spoke|is|was)")))
        return QStringLiteral("principal");
    if (word == QStringLiteral("principal") &&
        startsWith(after, kSpace + QStringLiteral("+(?:of|behind|that|is|was|means|requires)")))
        return QStringLiteral("principle");
    return QString();
}

QCoro::Task<> ChatWritingController::runSmartInputCheck() {
    const QPointer<ChatWritingController> self(this);
    if (!context().mounted() || !smartInputEnabled())
        co_return;
    ChatWritingFields& writing = fields().writing;
    SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    const QTextCursor cursor = input->textCursor();
    const int caret = cursor.position();

    if (cursor.hasSelection()) {
        const QString selected =
            text.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
        const QStringList alternatives = selectedPhraseAlternatives(selected);
        if (!alternatives.isEmpty()) {
            writing.suggestionWord = selected;
            writing.suggestionRange = TextRange{cursor.selectionStart(), cursor.selectionEnd()};
            writing.smartSuggestions = alternatives.mid(0, kMaxPhraseSuggestions);
            writing.selectedSuggestionIndex = -1;
            writing.phraseMode = true;
            input->markMisspelled(std::nullopt);
            context().rebuild();
            co_return;
        }
    }
    const bool skip = std::exchange(writing.skipInlineOnce, false);
    const std::optional<TextRange> range = ChatSpellingController::wordRangeAtCursor(text, caret);
    // The command word at the start is no prose: no chips, no phrases, no mark.
    const bool commandWord = range && VexaCommand::touchesCommandWord(text, *range);
    if (!range || commandWord) {
        if (!skip && !commandWord && showPhraseSuggestions(text, caret))
            co_return;
        writing.smartSuggestions.clear();
        writing.suggestionRange.reset();
        writing.phraseMode = false;
        input->markMisspelled(std::nullopt);
        context().rebuild();
        co_return;
    }
    if (!skip) {
        const auto immediate = m_prediction->immediateInlineCandidateFromText(text);
        if ((immediate && immediate->first == *range && caret == text.size()) ||
            m_prediction->showInlineWordCompletion(text, caret, *range)) {
            clearSuggestions();
            context().rebuild();
            co_return;
        }
    }
    writing.inlineCompletion.clear();
    writing.inlineCompletionRange.reset();
    const QString word = text.mid(range->start, range->length());
    if (word.size() < 2 || (word == writing.suggestionWord && range == writing.suggestionRange))
        co_return;

    const QString project = context().args().projectDirectory;
    if (context().services().customWordService.contains(project, word)) {
        writing.suggestionWord = word;
        writing.suggestionRange = range;
        writing.smartSuggestions.clear();
        writing.phraseMode = false;
        input->markMisspelled(std::nullopt);
        context().rebuild();
        trace(QStringLiteral("Smart Input | Custom word accepted: ") + quoted(word));
        if (!skip)
            showPhraseSuggestions(text, caret);
        co_return;
    }
    if (english()) {
        const QString suggestion = contextSuggestion(text, *range);
        if (!suggestion.isEmpty()) {
            writing.suggestionWord = word;
            writing.suggestionRange = range;
            writing.smartSuggestions = {suggestion};
            writing.selectedSuggestionIndex = -1;
            writing.phraseMode = false;
            input->markMisspelled(range);
            context().rebuild();
            trace(QStringLiteral("Smart Input | Context suggestion for ") + quoted(word) +
                  QStringLiteral(": ") + suggestion);
            co_return;
        }
    }

    QCoro::Task<SpellingResult> checking = m_spelling->checkCached(word);
    const SpellingResult result = co_await checking;
    if (!self || !context().mounted() || !smartInputEnabled())
        co_return;
    const QString now = input->text();
    if (!range->fitsText(now.size()) || now.mid(range->start, range->length()) != word)
        co_return;
    const QStringList capitals = m_spelling->suspiciousCapitalizationSuggestions(word);
    const bool offered = result.misspelled || !capitals.isEmpty();
    QStringList ranked;
    if (offered)
        ranked = m_spelling->rankSpellingSuggestions(word, now, *range, capitals, result.suggestions);
    writing.windowsSpellerAvailable = result.supported;
    writing.suggestionWord = word;
    writing.suggestionRange = range;
    writing.smartSuggestions = ranked;
    writing.selectedSuggestionIndex = -1;
    writing.phraseMode = false;
    input->markMisspelled(offered ? range : std::nullopt);
    context().rebuild();
    if (offered)
        trace(QStringLiteral("Smart Input | Spelling suggestion for ") + quoted(word) + QStringLiteral(": ") +
              ranked.join(QStringLiteral(" | ")));
    else if (!skip)
        showPhraseSuggestions(now, caret);
}

// ---- Phrases.

QStringList ChatWritingController::selectedPhraseAlternatives(const QString& selection) const {
    if (!english())
        return {};
    const QString trimmed = selection.trimmed();
    static const QRegularExpression space(kSpace + QLatin1Char('+'));
    if (trimmed.split(space, Qt::SkipEmptyParts).size() < 2)
        return {};
    const QString key = trimmed.toLower();
    for (const PhraseRow& row : kAlternatives) {
        if (key != QLatin1String(row.phrase))
            continue;
        QStringList result{QString::fromLatin1(row.first), QString::fromLatin1(row.second)};
        if (trimmed.at(0).isLetter() && trimmed.at(0).isUpper())
            for (QString& alternative : result)
                alternative[0] = alternative.at(0).toUpper();
        return result;
    }
    return {};
}

std::optional<std::pair<TextRange, QStringList>> ChatWritingController::phraseCompletions(const QString& text,
                                                                                          int caret) {
    if (caret <= 0 || caret > text.size())
        return std::nullopt;
    qsizetype start = 0;
    for (QChar end : {u'\n', u'.', u'!', u'?'})
        start = std::max(start, text.lastIndexOf(end, caret - 1) + 1);
    static const QRegularExpression leadingSpace(QLatin1Char('^') + kSpace + QLatin1Char('+'));
    QString fragment = text.mid(start, caret - start);
    fragment.remove(leadingSpace);
    if (fragment.size() < 3)
        return std::nullopt;

    QStringList candidates;
    const auto add = [&](QString candidate) {
        candidate.remove(leadingSpace);
        if (!candidate.isEmpty() && !candidates.contains(candidate))
            candidates.append(candidate);
    };
    const QString language = context().args().language;
    ChatCenterServices& services = context().services();
    if (VSmartInputModeX::personalEnabled(fields().writing.smartInputMode))
        for (const QString& continuation : services.smartInputService.personalSuggestions(fragment, language))
            add(continuation.trimmed());

    static const QRegularExpression space(kSpace + QLatin1Char('+'));
    const QString lowerFragment = fragment.toLower();
    const QStringList parts = fragment.split(space);
    for (const QString& raw : VSmartInputService::generalPhrases(language)) {
        if (candidates.size() >= kMaxPhraseSuggestions)
            break;
        const QString phrase = raw.trimmed();
        const QString lower = phrase.toLower();
        if (lower.startsWith(lowerFragment) && lower != lowerFragment) {
            add(phrase.mid(lowerFragment.size()));
            continue;
        }
        for (qsizetype n = std::min<qsizetype>(parts.size(), 6); n >= 1; --n) {
            const QString tail = parts.mid(parts.size() - n).join(QLatin1Char(' ')).toLower();
            if (tail.size() <= 2)
                continue;
            if (lower.startsWith(tail) && lower != tail) {
                add(phrase.mid(tail.size()));
                break;
            }
        }
    }

    if (english() && candidates.size() < kMaxPhraseSuggestions) {
        const QStringList words = lowerFragment.split(space, Qt::SkipEmptyParts);
        const QString lastTwo =
            words.size() >= 2 ? words.mid(words.size() - 2).join(QLatin1Char(' ')) : QString();
        const QString last = words.value(words.size() - 1);
        for (int i = 0; i < int(std::size(kFallbacks)); ++i) {
            const PhraseRow& row = kFallbacks[i];
            const QString key = i < 4 ? (words.size() >= 2 ? lastTwo : last) : last;
            if (key != QLatin1String(row.phrase))
                continue;
            for (const char* fallback : {row.first, row.second})
                if (candidates.size() < kMaxPhraseSuggestions)
                    add(QString::fromLatin1(fallback));
        }
    }
    if (candidates.isEmpty())
        return std::nullopt;
    return std::pair{TextRange{caret, caret}, candidates.mid(0, kMaxPhraseSuggestions)};
}

bool ChatWritingController::showPhraseSuggestions(const QString& text, int caret) {
    ChatWritingFields& writing = fields().writing;
    const auto completions = phraseCompletions(text, caret);
    if (!completions || !context().mounted() || !smartInputEnabled()) {
        if (context().mounted() && writing.phraseMode) {
            writing.smartSuggestions.clear();
            writing.suggestionRange.reset();
            writing.phraseMode = false;
            context().rebuild();
        }
        return false;
    }
    writing.suggestionWord = QString();
    writing.suggestionRange = completions->first;
    writing.smartSuggestions = completions->second;
    writing.selectedSuggestionIndex = -1;
    writing.phraseMode = true;
    context().chatInputController()->markMisspelled(std::nullopt);
    context().rebuild();
    trace(QStringLiteral("Smart Input | Phrase suggestions displayed"));
    return true;
}

// ---- Chips.

QList<int> ChatWritingController::chipIndices() const {
    const ChatWritingFields& writing = fields().writing;
    QList<int> indices;
    if (writing.phraseMode) {
        for (int i = 0; i < writing.smartSuggestions.size(); ++i)
            indices.append(i);
    } else if (writing.smartSuggestions.size() >= 8) {
        indices = {5, 6, 7};
    }
    return indices;
}

void ChatWritingController::acceptSmartSuggestion(const QString& suggestion) {
    ChatWritingFields& writing = fields().writing;
    SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    if (!smartInputEnabled() || !writing.suggestionRange)
        return;
    const TextRange range = *writing.suggestionRange;
    if (range.start < 0 || range.end < range.start || range.end > text.size())
        return;
    const QString replaced = text.mid(range.start, range.length());
    const bool phrase = writing.phraseMode;
    const QString inserted = SmartWritingEngine::replacementWithPreservedSpacing(context().args().language,
                                                                                 range, suggestion, text);
    replaceInputRange(range, inserted);
    if (!phrase)
        context().services().customWordService.recordUsage(context().args().projectDirectory, suggestion,
                                                           true);
    clearSuggestions();
    context().rebuild();
    trace(QStringLiteral("Smart Input | Accepted ") + quoted(replaced) + QStringLiteral(" -> ") +
          quoted(suggestion));
    input->setFocus();
}

void ChatWritingController::dismissSmartSuggestions() {
    const ChatWritingFields& writing = fields().writing;
    if (writing.smartSuggestions.isEmpty() && !writing.suggestionRange)
        return;
    clearSuggestions();
    context().rebuild();
    trace(QStringLiteral("Smart Input | Suggestion dismissed"));
}

// ---- Keys.

ChatInputKeyScene ChatWritingController::keyScene() const {
    const ChatWritingFields& writing = fields().writing;
    return {.smartInputOn = smartInputEnabled(),
            .popupShown = predictionOverlay()->isShown(),
            .hasChips = !chipIndices().isEmpty(),
            // A word range recorded for a correctly spelled word offers nothing: Esc must then
            // reach the window.
            .hasSuggestions = !writing.smartSuggestions.isEmpty(),
            .hasInlineCompletion = !writing.inlineCompletion.isEmpty(),
            .enterHandled = writing.enterHandled};
}

bool ChatWritingController::handleChatInputKey(QKeyEvent* event) {
    const ChatInputKeyPress press{event->key(), event->modifiers(), event->isAutoRepeat(),
                                  event->type() == QEvent::KeyRelease};
    const ChatInputKeyDecision decision = decideChatInputKey(press, keyScene());
    if (decision.holdEnter)
        fields().writing.enterHandled = true;
    perform(decision.action);
    return decision.consumed;
}

void ChatWritingController::handleVwriteTabShortcut(bool backwards) {
    const ChatInputKeyPress press{backwards ? Qt::Key_Backtab : Qt::Key_Tab, {}, false, false};
    perform(decideChatInputKey(press, keyScene()).action);
}

void ChatWritingController::perform(ChatInputKeyAction action) {
    ChatWritingFields& writing = fields().writing;
    const QList<int> chips = chipIndices();
    const qsizetype position = chips.indexOf(writing.selectedSuggestionIndex);
    switch (action) {
    case ChatInputKeyAction::none:
        return;
    case ChatInputKeyAction::releaseHeldEnter:
        writing.enterHandled = false;
        return;
    case ChatInputKeyAction::dismissSuggestions:
        writing.inlineCompletion.clear();
        writing.inlineCompletionRange.reset();
        m_prediction->dismissPredictionPopup();
        dismissSmartSuggestions();
        return;
    case ChatInputKeyAction::insertLineBreak:
        context().draftsController().insertNewLineFromHotKeys();
        return;
    case ChatInputKeyAction::acceptPopupWord:
        predictionOverlay()->acceptSelected();
        return;
    case ChatInputKeyAction::acceptChip:
        acceptSmartSuggestion(
            writing.smartSuggestions.value(position >= 0 ? chips.at(position) : chips.first()));
        return;
    case ChatInputKeyAction::send:
        startWithoutWaiting(context().sendController().sendChatToAi());
        return;
    case ChatInputKeyAction::popupPrevious:
        predictionOverlay()->selectPrevious();
        return;
    case ChatInputKeyAction::chipNext:
        writing.selectedSuggestionIndex = chips.at(position < 0 ? 0 : (position + 1) % chips.size());
        context().rebuild();
        return;
    case ChatInputKeyAction::chipPrevious:
        writing.selectedSuggestionIndex =
            chips.at(position < 0 ? chips.size() - 1 : (position + chips.size() - 1) % chips.size());
        context().rebuild();
        return;
    case ChatInputKeyAction::focusNext:
    case ChatInputKeyAction::focusPrevious:
        moveFocus(context().chatInputController(), action == ChatInputKeyAction::focusNext);
        return;
    }
}

void ChatWritingController::dispose() {
    ChatCenterController::dispose();
    if (SmartTextEditingController* input = context().chatInputController()) {
        input->removeEventFilter(this);
        input->viewport()->removeEventFilter(this);
    }
    m_spelling->dispose();
    m_prediction->dispose();
}

}  // namespace vexa::app
