#pragma once

#include "app/draft/reading_view_dialog.h"
#include "app/kit/text_range.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/english_word_index.h"
#include "app/writing/spelling_marks.h"
#include "app/writing/spelling_service.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexa::engine {
class MethodChannel;
}

namespace vexa::app {

class GeneralVocabularyService;
class PredictionOverlayController;

// Where the draft editor's writing assistance finds its services; tests give their own.
struct VDraftWritingAssistEnvironment {
    // The spell checker's channel; null: the window channel.
    engine::MethodChannel* spellingChannel = nullptr;
    // Times the spell checker's reply limit and the personal vocabulary's saves; null: the system clock.
    platform::Clock* clock = nullptr;
    // Null: the process-wide general word list.
    GeneralVocabularyService* generalVocabulary = nullptr;
    // Where the personal vocabulary is read and saved (see ChatCenterEnvironment).
    FileWork vocabularyFileWork = FileWork::OnWorkerThread;
};

// The draft editor's writing assistance: spelling and grammar marks painted under the words
// 120 ms after the last edit or caret move, the row of suggestion chips under the editor, the
// spelling entries of the text field's context menu and the word-prediction popup at the caret.
// It works on the editor's text controller; the field only paints the marks.
//
// A refresh reads and checks only what changed since the one before: the words keep their
// places in an index that follows the text, and the checker's answers are kept by word, so
// after one typed word the checker is asked about that word alone.
class VDraftWritingAssist : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshDelay{120};
    static constexpr int kMaxMarkedSuggestions = 5;
    static constexpr int kSpellingChips = 3;
    static constexpr int kPhraseChips = 2;
    static constexpr int kPredictionCandidates = 5;
    static constexpr int kMenuSuggestions = 5;
    static constexpr int kRowHeight = 30;
    // Words whose marks are worked out between two returns to the event loop.
    static constexpr int kWordsPerTurn = 2000;
    static inline const QString kSpellingLabel = QStringLiteral("Spelling/Correction");
    static inline const QString kPhraseLabel = QStringLiteral("Phrase");
    static inline const QString kIgnoreAll = QStringLiteral("Ignore All");
    static inline const QString kAddToDictionary = QStringLiteral("Add to Dictionary");
    static inline const QString kRemove = QStringLiteral("Remove");
    static inline const QString kMissingChip = QStringLiteral("—");
    static inline const QString kMenuName = QStringLiteral("vdraft-spelling-menu");

    using MenuEntry = SpellingMenuEntry;

    // The editor's writing assistance, made on first use with `environment`.
    static VDraftWritingAssist& of(ReadingViewDialogState& state,
                                   const VDraftWritingAssistEnvironment& environment = {});
    static VDraftWritingAssist* find(const ReadingViewDialogState& state);

    // Set-up and tear-down (the editor calls them only with the writing assistance on).
    void start();
    void stop();

    // Restarts the refresh's delay (nothing in table mode or with the assistance off).
    void scheduleVviewWritingAssist();
    // The refresh: marks, suggestions and chips for the text as it is now.
    QCoro::Task<> refreshVviewWritingAssist();
    void updateVviewPrediction();

    // The row under the editor area.
    QWidget* vviewWritingAssistRow(QWidget* parent);
    void acceptVviewSpelling(const QString& chip);
    void acceptVviewPhrase(const QString& phrase);
    void ignoreAll(const QString& word);
    void addToDictionary(const QString& word);

    // Pointer presses, keys and Tab on the text field.
    void handleVdraftPointerDown(Qt::MouseButton button, int offset);
    bool handleDraftEditorKey(QKeyEvent* event);
    void handleDraftTabIntent(bool reverse);
    void handleVviewPredictionFocus(bool hasFocus);

    // The spelling entries of the context menu for the word at hand; none when the plain
    // clipboard menu applies.
    std::optional<QList<MenuEntry>> spellingMenuEntries();
    // Shows the spelling menu at a global position once the word's suggestions are at hand;
    // false when the plain menu applies instead.
    bool showSpellingContextMenu(QPoint globalPosition);
    QMenu* contextMenu() const { return m_menu; }
    void acceptVdraftCorrection(TextRange range, const QString& suggestion);

    void acceptVviewPrediction(const QString& candidate);

    // What the refresh and the prediction computed.
    const QSet<QString>& ignoredWords() const { return m_ignoredWords; }
    const QStringList& markedKeys() const { return m_markedKeys; }
    const QHash<QString, QStringList>& markedSuggestions() const { return m_markedSuggestions; }
    const QStringList& spellingChips() const { return m_spellingChips; }
    const QStringList& phraseChips() const { return m_phraseChips; }
    const std::optional<TextRange>& currentWordRange() const { return m_currentWordRange; }
    const std::optional<TextRange>& contextMenuWordRange() const { return m_contextMenuWordRange; }
    const std::optional<TextRange>& predictionRange() const { return m_predictionRange; }
    int predictionGeneration() const { return m_predictionGeneration; }
    PredictionOverlayController* predictionPopup() const { return m_popup; }
    CustomWordService& customWords() { return *m_customWords; }
    bool refreshPending() const;

signals:
    // The chips changed: the row shows them again.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VDraftWritingAssist(ReadingViewDialogState& state, const VDraftWritingAssistEnvironment& environment);

    struct ScannedWord;
    struct Refresh;

    // The refresh's steps: the words to look at, one question to the checker for the forms it has
    // not answered, the suggestions of the word before the caret, the marks; then they are shown.
    // A step answers false when an edit overtook the refresh while it waited.
    bool overtakenFor(const QString& text) const;
    QCoro::Task<bool> collectRefreshWords(Refresh& refresh);
    void collectRefreshWord(Refresh& refresh, TextRange range);
    QCoro::Task<bool> checkRefreshWords(Refresh& refresh);
    QCoro::Task<bool> fetchCurrentWordSuggestions(Refresh& refresh);
    QCoro::Task<bool> markRefreshWords(Refresh& refresh);
    void markRefreshWord(Refresh& refresh, const ScannedWord& w);
    void showRefresh(const Refresh& refresh);

    bool active() const;
    int caret() const;
    QString wordAt(TextRange range) const;
    bool isSpecialCached(const QString& word) const;
    std::optional<TextRange> markedRangeAt(int offset) const;
    // Replaces `range` with `text` and puts the caret after it, in one change of the value.
    void replaceRange(TextRange range, const QString& text);
    void focusField();
    void onControllerChanged();
    void showVviewPrediction(const QStringList& candidates);
    void refineVviewPredictionWithPersonal(const QString& text, const QString& word, TextRange range,
                                           int generation);
    QStringList vviewPredictionCandidates(const QString& word) const;
    QCoro::Task<> openSpellingContextMenu(TextRange range, QString word, QPoint globalPosition);
    // The checker's suggestions for a word's checked form, asked once.
    QCoro::Task<> fetchSuggestions(QString form);
    void closeMenu();
    void fillRow(QWidget* row);

    ReadingViewDialogState& m_state;
    GeneralVocabularyService& m_vocabulary;
    std::unique_ptr<SpellingService> m_spelling;
    std::unique_ptr<CustomWordService> m_customWords;
    PredictionOverlayController* m_popup;
    std::unique_ptr<PeriodicTimer> m_timer;
    bool m_started = false;

    EnglishWordIndex m_index;
    // The checker's answers (from working checkers only) and suggestions, by checked form.
    QHash<QString, bool> m_misspelled;
    QHash<QString, QStringList> m_suggestions;

    QSet<QString> m_ignoredWords;
    QStringList m_markedKeys;  // the keys of markedSuggestions in insertion order
    QHash<QString, QStringList> m_markedSuggestions;
    QStringList m_spellingChips;
    QStringList m_phraseChips;
    std::optional<TextRange> m_currentWordRange;
    std::optional<TextRange> m_contextMenuWordRange;
    std::optional<TextRange> m_predictionRange;
    int m_predictionGeneration = 0;

    // The text and selection the listeners saw last: a change of the marks alone is no edit.
    QString m_seenText;
    VviewTextSelection m_seenSelection;
    QPointer<VDraftTextField> m_field;
    QPointer<QMenu> m_menu;
};

// Fills the start and end of the writing assistance, its row and the spelling context menu
// (the plain clipboard menu already in `hooks` stays the fall-back).
void addWritingAssistHooks(ReadingViewDialogHooks& hooks, VDraftWritingAssistEnvironment environment = {});

}  // namespace vexa::app
