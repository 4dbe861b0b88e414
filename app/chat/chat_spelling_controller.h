#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/kit/text_range.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/spelling_marks.h"
#include "app/writing/spelling_service.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace vexa::app {

// The spelling side of the chat input: the document scan 140 ms after a change, its wavy marks
// and grammar findings, the spell checker's warm-up and cache, and the word menus with their
// actions (replace, Ignore All, Add to Dictionary, Remove).
class ChatSpellingController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kScanDelay{140};
    static constexpr std::chrono::milliseconds kWordMenuDelay{40};
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    // Words a scan looks at between two returns to the event loop, so typing never waits
    // for a long text's scan.
    static constexpr int kWordsPerSlice = 200;
    static constexpr int kMenuWidth = 210;
    static constexpr int kMaxWordMenuSuggestions = 5;
    static inline const QString kWordMenuName = QStringLiteral("focused-word-menu");
    static inline const QString kAddDialogName = QStringLiteral("add-to-dictionary-dialog");
    static inline const QString kAddTitle = QStringLiteral("Add to Dictionary");

    using WordAction = SpellingMenuEntry;

    explicit ChatSpellingController(ChatCenterContext& context, QObject* parent = nullptr);

    ChatTimer& spellingTimer() const { return m_spellingTimer; }
    ChatTimer& wordMenuTimer() const { return m_wordMenuTimer; }
    QWidget* focusedWordOverlay() const { return m_focusedWordOverlay; }
    void setFocusedWordOverlay(QWidget* overlay) { m_focusedWordOverlay = overlay; }

    // Restarts the scan's debounce. Marks of an older text go at once unless `keepMarks` (a
    // tap on unchanged text: the word menu it opens still needs them).
    void scheduleSpellingScan(bool keepMarks = false);
    QCoro::Task<> scanSpellingDocument(int generation, bool includeLiveWord = false,
                                       bool includeReviewGrammar = false);
    QCoro::Task<> warmSpellingEngine();
    QCoro::Task<> reviewChatInput();
    // The spell checker's answer for a word in the screen's locale, from the cache when it has
    // one. Only answers of a working checker are cached. Without `withSuggestions` a cached
    // answer that still lacks its suggestions will do, and an uncached word is asked without them.
    QCoro::Task<SpellingResult> checkCached(QString word, bool withSuggestions = true);
    QString spellingLocale() const;
    // The form of a word the checker is asked about: accidental mixed case ("HEllo") lower-cased,
    // unless the word is one of the exceptions or a Special word.
    QString spellingWordFor(const QString& word) const;
    // A flagged word's offered replacements: the capitalisation ones, then the checker's, put in
    // context, cleaned and ranked by the personal vocabulary.
    QStringList rankSpellingSuggestions(const QString& word, const QString& text, TextRange range,
                                        const QStringList& capitals, const QStringList& checker);
    // Asks the checker for the suggestions of a marked word that a scan flagged without them,
    // and stores them for its menus; nothing to do for other words.
    QCoro::Task<> fetchSpellingSuggestions(TextRange range, QString word);

    // Word boundaries of the word menus: whitespace and common punctuation end a word;
    // apostrophes, hyphens and digits belong to it.
    static std::optional<TextRange> wordRangeAtCursor(const QString& text, int offset);
    bool isMarkedMisspelled(TextRange range) const;
    QStringList suspiciousCapitalizationSuggestions(const QString& word,
                                                    const std::optional<QString>& text = {},
                                                    std::optional<TextRange> range = {}) const;
    static QStringList contextualizeSpellingSuggestions(const QString& text, std::optional<TextRange> range,
                                                        const QStringList& suggestions);
    static QStringList cleanSpellingSuggestions(const QStringList& suggestions);
    // The first grammar finding, in scan order, whose range holds the offset (ends included).
    std::optional<TextRange> grammarRangeAt(int offset) const;
    std::optional<QString> grammarReplacementFor(TextRange range) const;
    bool isSpecialCached(const QString& word) const;

    // A press on the chat input: the offset is the text position under the pointer, `at` the
    // pointer in the window's coordinates.
    void handleEditorPointerDown(Qt::MouseButton button, int offset, QPoint at);
    QList<WordAction> focusedWordActions(TextRange range, const QString& word);
    void showFocusedWordOverlay(TextRange range, const QString& word, QPoint at);
    // The word menu once the word's suggestions are at hand, if the word still stands there.
    QCoro::Task<> openFocusedWordMenu(TextRange range, QString word, QPoint at);
    // The chat input's context menu entries at the caret or the focused word; empty: no menu.
    QList<WordAction> spellingContextMenuActions();
    // Shows the context menu at a global position (nothing when it has no entries), once the
    // word's suggestions are at hand.
    void showSpellingContextMenu(QPoint globalAt);

    void replaceSpellingWord(TextRange range, const QString& replacement);
    void ignoreSpellingWord(const QString& word);
    QCoro::Task<> addToPersonalDictionary(QString word);
    void removeFromPersonalDictionary(const QString& word);
    void dismissFocusedWordMenus();

    void dispose() override;

private:
    struct ScanWord;
    struct SpellingScan;

    // The scan's steps: the words to look at (the cache answers what it can), one question to the
    // checker for the rest, the marks and suggestions, the grammar rules; then the page shows them.
    // A step answers false when a newer text or scan overtook this one while it waited.
    bool scanOvertaken(const SpellingScan& scan) const;
    QCoro::Task<bool> collectScanWords(SpellingScan& scan);
    void collectScanWord(SpellingScan& scan, const QString& word, TextRange range);
    QCoro::Task<bool> checkUnknownScanWords(SpellingScan& scan);
    QCoro::Task<bool> markScanWords(SpellingScan& scan);
    void markScanWord(SpellingScan& scan, const ScanWord& scanned);
    QCoro::Task<bool> findScanGrammar(SpellingScan& scan);
    void showScanFindings(const SpellingScan& scan);

    // The word the context menu is about when there is no selection; none without one.
    std::optional<TextRange> contextMenuRange(const QString& text) const;
    QCoro::Task<> openSpellingContextMenu(QPoint globalAt);
    bool smartInputOn() const;
    QString cacheKey(const QString& word) const;
    void trace(const QString& line);
    void focusInput();
    void clearSuggestionsOf(const QString& word);

    ChatTimer& m_spellingTimer;
    ChatTimer& m_wordMenuTimer;
    QPointer<QWidget> m_focusedWordOverlay;
    QPointer<QWidget> m_contextMenu;
};

}  // namespace vexa::app
