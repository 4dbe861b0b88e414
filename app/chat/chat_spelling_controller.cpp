#include "app/chat/chat_spelling_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/vexa_command.h"
#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/writing/next_event_loop_turn.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"
#include "app/writing/smart_writing_engine.h"
#include "app/writing/spelling_marks.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <coroutine>

namespace vexa::app {

namespace {

bool isWordBoundary(QChar c) {
    static const QString kBoundaries = QStringLiteral(".,!?;:\"`()[]{}<>/\\|#%^&*+=~@");
    return c.isSpace() || kBoundaries.contains(c);
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The transparent layer over the window that holds a word menu's card; a press outside the card
// closes the menus.
class WordMenuLayer : public QWidget {
public:
    WordMenuLayer(QWidget* window, std::function<void()> onOutsidePress)
        : QWidget(window), m_onOutsidePress(std::move(onOutsidePress)) {
        setGeometry(window->rect());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_onOutsidePress)
            m_onOutsidePress();
    }

private:
    std::function<void()> m_onOutsidePress;
};

}  // namespace

ChatSpellingController::ChatSpellingController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_spellingTimer(addTimer()), m_wordMenuTimer(addTimer()) {
    // A word shows as added (or removed) at once; when its save fails later (told with the shared
    // files' notices) it is taken back, and the spelling marks follow the words as they are again.
    const QPointer<ChatSpellingController> self(this);
    context.services().customWordService.setWordsChanged([self] {
        if (!self || !self->context().mounted())
            return;
        self->fields().writing.spellingCache.clear();
        self->context().rebuild();
        self->scheduleSpellingScan();
    });
}

bool ChatSpellingController::smartInputOn() const {
    return fields().writing.smartInputMode != VSmartInputMode::off;
}

QString ChatSpellingController::spellingLocale() const {
    return AppLanguage::spellingLocale(context().args().language);
}

QString ChatSpellingController::cacheKey(const QString& word) const {
    return spellingLocale() + QLatin1Char(':') + word;
}

void ChatSpellingController::trace(const QString& line) { context().traceController().addStatusLine(line); }

void ChatSpellingController::focusInput() {
    if (SmartTextEditingController* input = context().chatInputController())
        input->setFocus();
}

bool ChatSpellingController::isSpecialCached(const QString& word) const {
    return context().services().customWordService.containsCached(word.trimmed().toLower());
}

// ---- The scan.

void ChatSpellingController::scheduleSpellingScan(bool keepMarks) {
    ChatWritingFields& writing = fields().writing;
    m_spellingTimer.cancel();
    const int generation = ++writing.spellingGeneration;
    if (!keepMarks) {
        if (SmartTextEditingController* input = context().chatInputController())
            input->markMisspelledRanges({});
        writing.spellingSuggestions.clear();
        writing.grammarReplacements.clear();
    }
    if (!smartInputOn() || context().draftsController().isNoteMode())
        return;
    m_spellingTimer.startOnce(kScanDelay,
                              [this, generation] { startWithoutWaiting(scanSpellingDocument(generation)); });
}

// A word a scan looks at.
struct ChatSpellingController::ScanWord {
    QString word;
    TextRange range;
    // The cache key of the form the checker is asked about.
    QString key;
};

// One scan of the chat input: the text it was started for, the words it looks at with this
// scan's answers, and what it has found so far.
struct ChatSpellingController::SpellingScan {
    int generation = 0;
    QString text;
    bool includeLiveWord = false;
    bool includeReviewGrammar = false;
    // The caret, when nothing is selected: the word being typed at the end waits until it is done.
    std::optional<int> liveCaret;
    // The command word that may open the input is an instruction, not a misspelling.
    std::optional<TextRange> commandWord;
    QString locale;
    // Read once: asking the vocabulary word by word reads its file's state each time.
    QSet<QString> specialWords;

    QList<ScanWord> words;
    // This scan's answers by cache key, and the forms the cache cannot answer, each asked once.
    QHash<QString, SpellingResult> results;
    QStringList unknown;
    QStringList unknownKeyList;
    QSet<QString> unknownKeys;

    QList<TextRange> marks;
    QSet<QString> markKeys;
    QHash<QString, QStringList> suggestions;
    QList<std::pair<QString, QString>> grammar;
    bool available = true;
    int reviewFindings = 0;

    bool hasGrammarAt(const QString& key) const {
        return std::any_of(grammar.begin(), grammar.end(), [&](const auto& e) { return e.first == key; });
    }
    // A grammar finding is marked as well; a later one for the same range wins.
    void addGrammar(TextRange range, const QString& replacement) {
        const QString key = SpellingMarks::rangeKey(range);
        if (!markKeys.contains(key)) {
            marks.append(range);
            markKeys.insert(key);
        }
        const auto existing =
            std::find_if(grammar.begin(), grammar.end(), [&](const auto& e) { return e.first == key; });
        if (existing == grammar.end())
            grammar.append({key, replacement});
        else
            existing->second = replacement;
    }
};

QCoro::Task<> ChatSpellingController::scanSpellingDocument(int generation, bool includeLiveWord,
                                                           bool includeReviewGrammar) {
    const QPointer<ChatSpellingController> self(this);
    if (!context().mounted() || !smartInputOn() || generation != fields().writing.spellingGeneration)
        co_return;
    SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    if (text.trimmed().isEmpty()) {
        input->markMisspelledRanges({});
        co_return;
    }
    trace(QStringLiteral("Spelling | Scan started"));

    const QTextCursor cursor = input->textCursor();
    SpellingScan scan;
    scan.generation = generation;
    scan.text = text;
    scan.includeLiveWord = includeLiveWord;
    scan.includeReviewGrammar = includeReviewGrammar;
    scan.liveCaret = cursor.hasSelection() ? std::nullopt : std::optional<int>(cursor.position());
    scan.commandWord = VexaCommand::commandWordRange(text);
    scan.locale = spellingLocale();
    scan.specialWords =
        context().services().customWordService.specialWords(context().args().projectDirectory);
    // Each step answers false when a newer text or scan overtook this one while it waited.
    QCoro::Task<bool> collecting = collectScanWords(scan);
    if (!co_await collecting || !self)
        co_return;
    QCoro::Task<bool> checking = checkUnknownScanWords(scan);
    if (!co_await checking || !self)
        co_return;
    QCoro::Task<bool> marking = markScanWords(scan);
    if (!co_await marking || !self)
        co_return;
    QCoro::Task<bool> grammar = findScanGrammar(scan);
    if (!co_await grammar || !self)
        co_return;
    co_await NextEventLoopTurn{};
    if (!self || scanOvertaken(scan))
        co_return;
    showScanFindings(scan);
}

bool ChatSpellingController::scanOvertaken(const SpellingScan& scan) const {
    // Only an await lets anything else run: the text and generation are compared after each.
    return !context().mounted() || scan.generation != fields().writing.spellingGeneration ||
           context().chatInputController()->text() != scan.text;
}

QCoro::Task<bool> ChatSpellingController::collectScanWords(SpellingScan& scan) {
    const QPointer<ChatSpellingController> self(this);
    int sliceWords = 0;
    QRegularExpressionMatchIterator matches = SmartWritingEngine::englishWordPattern().globalMatch(scan.text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (++sliceWords >= kWordsPerSlice) {
            sliceWords = 0;
            co_await NextEventLoopTurn{};
            if (!self || scanOvertaken(scan))
                co_return false;
        }
        collectScanWord(scan, match.captured(),
                        TextRange{int(match.capturedStart()), int(match.capturedEnd())});
    }
    co_return true;
}

void ChatSpellingController::collectScanWord(SpellingScan& scan, const QString& word, TextRange range) {
    const qsizetype end = scan.text.size();
    if (!scan.includeLiveWord && scan.liveCaret && *scan.liveCaret == end && range.end == end)
        return;
    if (scan.commandWord && range.start < scan.commandWord->end && range.end > scan.commandWord->start)
        return;
    const QString lower = word.toLower();
    if (word.size() < 2 || fields().writing.ignoredWords.contains(lower) || scan.specialWords.contains(lower))
        return;
    const QString toCheck = spellingWordFor(word);
    const QString key = scan.locale + QLatin1Char(':') + toCheck;
    scan.words.append({word, range, key});
    if (scan.results.contains(key) || scan.unknownKeys.contains(key))
        return;
    const QHash<QString, CachedSpelling>& cache = fields().writing.spellingCache;
    if (const auto cached = cache.constFind(key); cached != cache.constEnd()) {
        scan.results.insert(key, cached->result);
    } else {
        scan.unknownKeys.insert(key);
        scan.unknownKeyList.append(key);
        scan.unknown.append(toCheck);
    }
}

QCoro::Task<bool> ChatSpellingController::checkUnknownScanWords(SpellingScan& scan) {
    if (scan.unknown.isEmpty())
        co_return true;
    const QPointer<ChatSpellingController> self(this);
    // One round trip for all of them: the checker only says which are misspelled, and a
    // marked word's suggestions are asked for when its menu opens.
    QCoro::Task<QList<SpellingResult>> checking =
        context().services().spellingService.checkMany(scan.unknown, scan.locale);
    const QList<SpellingResult> answers = co_await checking;
    if (!self || scanOvertaken(scan))
        co_return false;
    for (qsizetype i = 0; i < scan.unknown.size(); ++i) {
        if (i > 0 && i % kWordsPerSlice == 0) {
            co_await NextEventLoopTurn{};
            if (!self || scanOvertaken(scan))
                co_return false;
        }
        const SpellingResult& answer = answers.at(i);
        const QString& key = scan.unknownKeyList.at(i);
        scan.results.insert(key, answer);
        // A checker that did not answer is asked again next time.
        if (answer.supported)
            fields().writing.spellingCache.insert(key, CachedSpelling{answer, !answer.misspelled});
    }
    co_return true;
}

QCoro::Task<bool> ChatSpellingController::markScanWords(SpellingScan& scan) {
    const QPointer<ChatSpellingController> self(this);
    int sliceWords = 0;
    for (const ScanWord& scanned : std::as_const(scan.words)) {
        if (++sliceWords >= kWordsPerSlice) {
            sliceWords = 0;
            co_await NextEventLoopTurn{};
            if (!self || scanOvertaken(scan))
                co_return false;
        }
        markScanWord(scan, scanned);
    }
    co_return true;
}

void ChatSpellingController::markScanWord(SpellingScan& scan, const ScanWord& scanned) {
    const SpellingResult result = scan.results.value(scanned.key);
    if (!result.supported)
        scan.available = false;
    const QStringList capitals = suspiciousCapitalizationSuggestions(scanned.word, scan.text, scanned.range);
    if (!result.misspelled && capitals.isEmpty())
        return;
    scan.marks.append(scanned.range);
    scan.markKeys.insert(SpellingMarks::rangeKey(scanned.range));
    // Ranked when its menu asks for the checker's suggestions, not for every marked word.
    const QHash<QString, CachedSpelling>& cache = fields().writing.spellingCache;
    const auto cached = cache.constFind(scanned.key);
    if (result.misspelled && cached != cache.constEnd() && !cached->withSuggestions)
        return;
    scan.suggestions.insert(
        scanned.word.toLower(),
        rankSpellingSuggestions(scanned.word, scan.text, scanned.range, capitals, result.suggestions));
}

QCoro::Task<bool> ChatSpellingController::findScanGrammar(SpellingScan& scan) {
    const QPointer<ChatSpellingController> self(this);
    // The grammar rules and the marks each take a turn of their own on a long text.
    co_await NextEventLoopTurn{};
    if (!self || scanOvertaken(scan))
        co_return false;
    for (const BasicGrammarIssue& issue : SmartWritingEngine::basicGrammarIssues(scan.text))
        scan.addGrammar(issue.range, issue.replacement);
    if (!scan.includeReviewGrammar)
        co_return true;
    co_await NextEventLoopTurn{};
    if (!self || scanOvertaken(scan))
        co_return false;
    for (const ReviewGrammarIssue& issue : SmartWritingEngine::reviewGrammarIssues(scan.text)) {
        if (scan.hasGrammarAt(SpellingMarks::rangeKey(issue.range)))
            continue;
        scan.addGrammar(issue.range, issue.replacement);
        trace(QStringLiteral("Review | ") + issue.message + QStringLiteral(" Suggested: ") +
              issue.replacement);
        ++scan.reviewFindings;
    }
    co_return true;
}

void ChatSpellingController::showScanFindings(const SpellingScan& scan) {
    ChatWritingFields& writing = fields().writing;
    writing.windowsSpellerAvailable = scan.available;
    writing.spellingSuggestions = scan.suggestions;
    writing.grammarReplacements = scan.grammar;
    context().chatInputController()->markMisspelledRanges(scan.marks);
    context().rebuild();
    QString done = (scan.includeReviewGrammar ? QStringLiteral("Review") : QStringLiteral("Spelling")) +
                   QStringLiteral(" | ") +
                   (scan.available ? QStringLiteral("Ready") : QStringLiteral("Unavailable")) +
                   QStringLiteral(" | %1 possible error(s)").arg(scan.marks.size());
    if (scan.includeReviewGrammar)
        done += QStringLiteral(" | %1 deeper grammar finding(s)").arg(scan.reviewFindings);
    trace(done);
}

QString ChatSpellingController::spellingWordFor(const QString& word) const {
    return SpellingMarks::wordToCheck(word, isSpecialCached(word));
}

QStringList ChatSpellingController::rankSpellingSuggestions(const QString& word, const QString& text,
                                                            TextRange range, const QStringList& capitals,
                                                            const QStringList& checker) {
    QStringList merged = capitals;
    for (const QString& s : checker)
        if (!merged.contains(s))
            merged.append(s);
    merged = cleanSpellingSuggestions(contextualizeSpellingSuggestions(text, range, merged));
    return context().services().customWordService.rankSuggestions(context().args().projectDirectory, word,
                                                                  merged);
}

QCoro::Task<SpellingResult> ChatSpellingController::checkCached(QString word, bool withSuggestions) {
    const QString key = cacheKey(word);
    if (const auto cached = fields().writing.spellingCache.constFind(key);
        cached != fields().writing.spellingCache.constEnd() && (cached->withSuggestions || !withSuggestions))
        co_return cached->result;
    const QPointer<ChatSpellingController> self(this);
    SpellingService& service = context().services().spellingService;
    SpellingResult result;
    if (withSuggestions) {
        QCoro::Task<SpellingResult> checking = service.check(word, spellingLocale());
        result = co_await checking;
    } else {
        QCoro::Task<QList<SpellingResult>> checking = service.checkMany({word}, spellingLocale());
        const QList<SpellingResult> answers = co_await checking;
        result = answers.value(0);
    }
    if (self && !context().disposed() && result.supported)
        fields().writing.spellingCache.insert(key,
                                              CachedSpelling{result, withSuggestions || !result.misspelled});
    co_return result;
}

QCoro::Task<> ChatSpellingController::fetchSpellingSuggestions(TextRange range, QString word) {
    const QString key = cacheKey(spellingWordFor(word));
    const auto cached = fields().writing.spellingCache.constFind(key);
    if (cached == fields().writing.spellingCache.constEnd() || cached->withSuggestions ||
        !isMarkedMisspelled(range))
        co_return;
    const QPointer<ChatSpellingController> self(this);
    QCoro::Task<SpellingResult> checking = checkCached(spellingWordFor(word));
    const SpellingResult result = co_await checking;
    if (!self || !context().mounted())
        co_return;
    const QString text = context().chatInputController()->text();
    if (!range.fitsText(text.size()) || text.mid(range.start, range.length()) != word)
        co_return;
    fields().writing.spellingSuggestions.insert(
        word.toLower(),
        rankSpellingSuggestions(word, text, range, suspiciousCapitalizationSuggestions(word, text, range),
                                result.suggestions));
}

QCoro::Task<> ChatSpellingController::warmSpellingEngine() {
    const QString key = cacheKey(QStringLiteral("welcome"));
    if (fields().writing.spellingCache.contains(key))
        co_return;
    const QPointer<ChatSpellingController> self(this);
    QCoro::Task<SpellingResult> checking = checkCached(QStringLiteral("welcome"));
    const SpellingResult result = co_await checking;
    if (!self || !context().mounted())
        co_return;
    fields().writing.windowsSpellerAvailable = result.supported;
    context().rebuild();
}

QCoro::Task<> ChatSpellingController::reviewChatInput() {
    m_spellingTimer.cancel();
    const int generation = ++fields().writing.spellingGeneration;
    trace(QStringLiteral("Vwrite | Full Review started"));
    focusInput();
    return scanSpellingDocument(generation, true, true);
}

// ---- Shared rules.

std::optional<TextRange> ChatSpellingController::wordRangeAtCursor(const QString& text, int offset) {
    if (text.isEmpty() || offset < 0 || offset > text.size())
        return std::nullopt;
    int start = offset;
    while (start > 0 && !isWordBoundary(text.at(start - 1)))
        --start;
    int end = offset;
    while (end < text.size() && !isWordBoundary(text.at(end)))
        ++end;
    if (start == end)
        return std::nullopt;
    return TextRange{start, end};
}

bool ChatSpellingController::isMarkedMisspelled(TextRange range) const {
    const auto overlaps = [&](TextRange other) {
        return !range.isEmpty() && !other.isEmpty() && range.start < range.end && other.start < other.end &&
               range.start < other.end && other.start < range.end;
    };
    const SmartTextEditingController* input = context().chatInputController();
    if (!input)
        return false;
    if (const std::optional<TextRange> current = input->currentMisspelledRange();
        current && overlaps(*current))
        return true;
    const QList<TextRange>& ranges = input->misspelledRanges();
    return std::any_of(ranges.begin(), ranges.end(), overlaps);
}

QStringList ChatSpellingController::suspiciousCapitalizationSuggestions(
    const QString& word, const std::optional<QString>& text, std::optional<TextRange> range) const {
    const bool inPlace = text && range && range->fitsText(text->size());
    const std::optional<QString> suggestion = SpellingMarks::mixedCaseSuggestion(
        word, inPlace ? *range : TextRange{0, int(word.size())}, inPlace ? *text : word,
        context().services().generalVocabulary, isSpecialCached(word));
    if (!suggestion)
        return {};
    // Without the text around it there is no sentence start to honour: plain lower case.
    return {inPlace ? *suggestion : word.toLower()};
}

QStringList ChatSpellingController::contextualizeSpellingSuggestions(const QString& text,
                                                                     std::optional<TextRange> range,
                                                                     const QStringList& suggestions) {
    if (!range || range->start < 0 || range->start > text.size())
        return suggestions;
    static const QRegularExpression auxiliary(QStringLiteral(
        "(?:^|[^a-z])(?:is|was|were|be|been|being|has|have|had)[\\s\\x{00A0}\\x{2028}\\x{2029}]+$"));
    const QString before = text.left(range->start).toLower();
    const bool hasSend = std::any_of(suggestions.begin(), suggestions.end(), [](const QString& s) {
        return s.compare(QStringLiteral("send"), Qt::CaseInsensitive) == 0;
    });
    if (!hasSend || !auxiliary.match(before).hasMatch())
        return suggestions;
    QStringList result{QStringLiteral("sent")};
    for (const QString& s : suggestions)
        if (s.compare(QStringLiteral("sent"), Qt::CaseInsensitive) != 0)
            result.append(s);
    return result;
}

QStringList ChatSpellingController::cleanSpellingSuggestions(const QStringList& suggestions) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& s : suggestions) {
        const QString trimmed = s.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
            continue;
        seen.insert(trimmed.toLower());
        result.append(trimmed);
        if (result.size() == SpellingService::kMaxSuggestions)
            break;
    }
    return result;
}

std::optional<TextRange> ChatSpellingController::grammarRangeAt(int offset) const {
    QStringList keys;
    for (const auto& [key, replacement] : fields().writing.grammarReplacements)
        keys.append(key);
    return SpellingMarks::keyedRangeAt(keys, offset);
}

std::optional<QString> ChatSpellingController::grammarReplacementFor(TextRange range) const {
    const QString key = SpellingMarks::rangeKey(range);
    for (const auto& [k, replacement] : fields().writing.grammarReplacements)
        if (k == key)
            return replacement;
    return std::nullopt;
}

// ---- Pointer and menus.

void ChatSpellingController::handleEditorPointerDown(Qt::MouseButton button, int offset, QPoint at) {
    ChatWritingFields& writing = fields().writing;
    PredictionOverlayController* popup = context().predictionOverlay();
    if (popup->isShown()) {
        ++writing.predictionGeneration;
        popup->dismiss();
    }
    SmartTextEditingController* input = context().chatInputController();
    if (!input->hasFocus())
        input->setFocus();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const QString text = input->text();
    offset = std::clamp(offset, 0, int(text.size()));
    const QTextCursor cursor = input->textCursor();
    if (cursor.hasSelection() && cursor.selectionStart() <= offset && offset <= cursor.selectionEnd()) {
        writing.focusedWordRange = TextRange{cursor.selectionStart(), cursor.selectionEnd()};
        return;
    }
    std::optional<TextRange> range = grammarRangeAt(offset);
    if (!range)
        range = wordRangeAtCursor(text, offset);
    writing.focusedWordRange = range;
    if (button == Qt::RightButton) {
        dismissFocusedWordMenus();
        QTextCursor caret(input->document());
        caret.setPosition(offset);
        input->setTextCursor(caret);
        return;
    }
    if (!range || !range->fitsText(text.size()))
        return;
    const QString word = text.mid(range->start, range->length());
    if (!isMarkedMisspelled(*range) && !isSpecialCached(word))
        return;
    const TextRange target = *range;
    m_wordMenuTimer.startOnce(kWordMenuDelay, [this, target, word, at] {
        startWithoutWaiting(openFocusedWordMenu(target, word, at));
    });
}

QCoro::Task<> ChatSpellingController::openFocusedWordMenu(TextRange range, QString word, QPoint at) {
    const QPointer<ChatSpellingController> self(this);
    const auto standsThere = [&] {
        const QString now = context().chatInputController()->text();
        return range.fitsText(now.size()) && now.mid(range.start, range.length()) == word;
    };
    if (!standsThere())
        co_return;
    QCoro::Task<> fetching = fetchSpellingSuggestions(range, word);
    co_await fetching;
    if (self && context().mounted() && standsThere())
        showFocusedWordOverlay(range, word, at);
}

QList<ChatSpellingController::WordAction> ChatSpellingController::focusedWordActions(TextRange range,
                                                                                     const QString& word) {
    const QStringList suggestions = SpellingMarks::menuSuggestions(
        fields().writing.spellingSuggestions.value(word.toLower()), word, range,
        context().chatInputController()->text(), isSpecialCached(word), kMaxWordMenuSuggestions);
    QList<WordAction> actions;
    if (isMarkedMisspelled(range)) {
        for (const QString& suggestion : suggestions)
            actions.append({suggestion, [this, range, suggestion] {
                                dismissFocusedWordMenus();
                                replaceSpellingWord(range, suggestion);
                            }});
        actions.append({QStringLiteral("Ignore All"), [this, word] { ignoreSpellingWord(word); }});
        actions.append({QStringLiteral("Add to Dictionary"), [this, word] {
                            dismissFocusedWordMenus();
                            startWithoutWaiting(addToPersonalDictionary(word));
                        }});
    }
    if (isSpecialCached(word))
        actions.append({QStringLiteral("Remove"), [this, word] {
                            dismissFocusedWordMenus();
                            removeFromPersonalDictionary(word);
                        }});
    return actions;
}

void ChatSpellingController::showFocusedWordOverlay(TextRange range, const QString& word, QPoint at) {
    const QList<WordAction> actions = focusedWordActions(range, word);
    if (actions.isEmpty() || !context().mounted())
        return;
    dismissFocusedWordMenus();
    ChatWritingFields& writing = fields().writing;
    writing.suggestionWord = word;
    writing.suggestionRange = range;
    writing.smartSuggestions = writing.spellingSuggestions.value(word.toLower()).mid(0, 8);
    writing.selectedSuggestionIndex = -1;
    writing.phraseMode = false;
    context().rebuild();

    QWidget* window = context().chatInputController()->window();
    auto* layer = new WordMenuLayer(window, [this] { dismissFocusedWordMenus(); });
    layer->setObjectName(kWordMenuName);
    auto* card = new QFrame(layer);
    card->setObjectName(QStringLiteral("focused-word-card"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setFixedWidth(kMenuWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    for (const WordAction& action : actions) {
        auto* button = new QPushButton(action.label, card);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        const std::function<void()> run = action.run;
        connect(button, &QPushButton::clicked, this, [run] { run(); });
        column->addWidget(button);
    }
    card->adjustSize();
    const int left = std::max(8, std::min(at.x(), window->width() - (kMenuWidth + 8)));
    const int top = std::max(8, std::min(at.y() + 30, window->height() - 220));
    card->move(left, top);
    layer->show();
    layer->raise();
    m_focusedWordOverlay = layer;
}

QList<ChatSpellingController::WordAction> ChatSpellingController::spellingContextMenuActions() {
    SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    const QTextCursor cursor = input->textCursor();
    // The platform offers Paste only while the clipboard holds text.
    QList<WordAction> paste;
    if (!QGuiApplication::clipboard()->text().isEmpty())
        paste.append({QStringLiteral("Paste"), [this] {
                          dismissFocusedWordMenus();
                          startWithoutWaiting(context().draftsController().pasteFromHotKeys());
                      }});
    if (cursor.hasSelection())
        return QList<WordAction>{{QStringLiteral("Copy"),
                                  [this] {
                                      dismissFocusedWordMenus();
                                      startWithoutWaiting(context().draftsController().copyFromHotKeys());
                                  }}} +
               paste;
    const std::optional<TextRange> range = contextMenuRange(text);
    if (!range)
        return paste;
    if (const std::optional<QString> replacement = grammarReplacementFor(*range)) {
        const TextRange target = *range;
        const QString with = *replacement;
        return {{with, [this, target, with] {
                     dismissFocusedWordMenus();
                     context().replaceInputRange(target, with);
                     fields().writing.focusedWordRange.reset();
                     scheduleSpellingScan();
                     focusInput();
                 }}};
    }
    const QString word = text.mid(range->start, range->length());
    if (isMarkedMisspelled(*range) || isSpecialCached(word))
        return focusedWordActions(*range, word);
    return {};
}

std::optional<TextRange> ChatSpellingController::contextMenuRange(const QString& text) const {
    const int caret =
        std::clamp(context().chatInputController()->textCursor().position(), 0, int(text.size()));
    const std::optional<TextRange> focused = fields().writing.focusedWordRange;
    const std::optional<TextRange> range =
        focused && focused->fitsText(text.size()) ? focused : wordRangeAtCursor(text, caret);
    return range && range->fitsText(text.size()) ? range : std::nullopt;
}

void ChatSpellingController::showSpellingContextMenu(QPoint globalAt) {
    startWithoutWaiting(openSpellingContextMenu(globalAt));
}

QCoro::Task<> ChatSpellingController::openSpellingContextMenu(QPoint globalAt) {
    const QPointer<ChatSpellingController> self(this);
    SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    if (const std::optional<TextRange> range = contextMenuRange(text);
        range && !input->textCursor().hasSelection()) {
        QCoro::Task<> fetching = fetchSpellingSuggestions(*range, text.mid(range->start, range->length()));
        co_await fetching;
        // The menu belongs to the text it was asked for.
        if (!self || !context().mounted() || context().chatInputController()->text() != text)
            co_return;
    }
    const QList<WordAction> actions = spellingContextMenuActions();
    if (actions.isEmpty())
        co_return;
    dismissFocusedWordMenus();
    auto* menu = new QMenu(context().chatInputController());
    menu->setObjectName(QStringLiteral("chat-input-context-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const WordAction& action : actions) {
        const std::function<void()> run = action.run;
        connect(menu->addAction(action.label), &QAction::triggered, this, [run] { run(); });
    }
    m_contextMenu = menu;
    menu->popup(globalAt);
}

// ---- Word actions.

void ChatSpellingController::replaceSpellingWord(TextRange range, const QString& replacement) {
    SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    const QString trimmed = replacement.trimmed();
    if (!trimmed.isEmpty() && range.fitsText(text.size())) {
        const QString inserted = SmartWritingEngine::replacementWithPreservedSpacing(
            context().args().language, range, trimmed, text);
        context().replaceInputRange(range, inserted);
        context().services().customWordService.recordUsage(context().args().projectDirectory, trimmed, true);
        context().scheduleSmartInputCheck();
        scheduleSpellingScan();
        context().draftsController().scheduleDraftAutosave();
    }
    focusInput();
}

void ChatSpellingController::ignoreSpellingWord(const QString& word) {
    dismissFocusedWordMenus();
    fields().writing.ignoredWords.insert(word.toLower());
    scheduleSpellingScan();
    focusInput();
}

void ChatSpellingController::clearSuggestionsOf(const QString& word) {
    ChatWritingFields& writing = fields().writing;
    if (writing.suggestionWord.compare(word, Qt::CaseInsensitive) == 0) {
        writing.smartSuggestions.clear();
        writing.suggestionRange.reset();
        writing.phraseMode = false;
    }
}

QCoro::Task<> ChatSpellingController::addToPersonalDictionary(QString word) {
    const QPointer<ChatSpellingController> self(this);
    ++fields().writing.predictionGeneration;
    context().predictionOverlay()->dismiss();

    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("add-to-dictionary-cancel"));
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("add-to-dictionary-add"));
    for (QPushButton* button : {cancel, add})
        button->setAutoDefault(false);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kAddTitle);
    options.content = DraggableDialog::textContent(QStringLiteral("Add \u201C") + word +
                                                   QStringLiteral("\u201D to your dictionary?"));
    options.actions = {cancel, add};
    QPointer<DraggableDialog> dialog = new DraggableDialog(context().chatInputController(), options);
    dialog->setObjectName(kAddDialogName);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(add, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int answer = co_await dialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
    if (!self || !context().mounted())
        co_return;
    if (answer == QDialog::Accepted) {
        if (context().services().customWordService.add(context().args().projectDirectory, word)) {
            fields().writing.spellingCache.clear();
            clearSuggestionsOf(word);
            context().rebuild();
            scheduleSpellingScan();
            trace(QStringLiteral("Spelling | Added ") + quoted(word) +
                  QStringLiteral(" to Personal Dictionary"));
            context().notice(QStringLiteral("Added ") + quoted(word) +
                                 QStringLiteral(" to Personal Dictionary."),
                             kNoticeDuration);
        } else {
            context().notice(QStringLiteral("Could not update Personal Dictionary."), kNoticeDuration);
        }
    }
    focusInput();
}

void ChatSpellingController::removeFromPersonalDictionary(const QString& word) {
    const bool removed =
        context().services().customWordService.remove(context().args().projectDirectory, word);
    if (context().mounted()) {
        if (removed) {
            ChatWritingFields& writing = fields().writing;
            writing.spellingCache.clear();
            writing.smartSuggestions.clear();
            writing.suggestionRange.reset();
            context().rebuild();
            context().scheduleSmartInputCheck();
            scheduleSpellingScan();
            trace(QStringLiteral("Spelling | Removed ") + quoted(word) +
                  QStringLiteral(" from Personal Dictionary"));
            context().notice(QStringLiteral("Removed ") + quoted(word) +
                                 QStringLiteral(" from Personal Dictionary."),
                             kNoticeDuration);
        } else {
            context().notice(QStringLiteral("Could not remove the Personal Dictionary word."),
                             kNoticeDuration);
        }
    }
    focusInput();
}

void ChatSpellingController::dismissFocusedWordMenus() {
    if (m_contextMenu) {
        m_contextMenu->close();
        m_contextMenu = nullptr;
    }
    if (m_focusedWordOverlay) {
        m_focusedWordOverlay->hide();
        m_focusedWordOverlay->deleteLater();
    }
    m_focusedWordOverlay = nullptr;
}

void ChatSpellingController::dispose() {
    ChatCenterController::dispose();
    dismissFocusedWordMenus();
}

}  // namespace vexa::app
