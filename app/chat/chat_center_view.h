#pragma once

#include "app/chat/chat_center_page_state.h"
#include "app/chat/chat_timer.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
namespace vexa::app {
class ChatAnswersView;
class ChatSearchDialog;
class ChatSearchState;
struct SearchHit;
}  // namespace vexa::app
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace vexa::app {

// A highlighted control with a radio mark in front of its name (Special AI, My Web, and the
// orange circle of each Primary AI chip). Pressing the name or the mark runs the control.
class RadioChip : public QFrame {
    Q_OBJECT
public:
    RadioChip(const QString& key, QWidget* parent);

    QPushButton* nameButton() const { return m_name; }
    QRadioButton* radio() const { return m_radio; }
    // Shows the mark on (with `colour` for the border and the fill) or off.
    void setMarked(bool marked, const QColor& markColour, const QColor& offColour, const QColor& border,
                   double borderWidth);

signals:
    void namePressed();
    void radioPressed();

private:
    QPushButton* m_name;
    QRadioButton* m_radio;
    QString m_look;
};

// The widgets of the Chat Center, top to bottom in a vertically scrolling column. It shows
// the state's values on every refresh and forwards input to the state; it keeps no values of
// its own. Object names are the keys tests and tools find the controls by.
class ChatCenterView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWelcomeText =
        QStringLiteral("Welcome to VexaAI, your AI Collaboration Center.\n"
                       "\n"
                       "Getting Started\n"
                       "\n"
                       "1. Select an AI.\n"
                       "2. Type or paste your prompt.\n"
                       "3. Click \"Send to AI\".\n"
                       "4. Continue the conversation or compare answers with another AI.\n"
                       "\n"
                       "Bridge.xlsx automatically records your prompts for easy access.\n");
    static inline const QString kNoteHint =
        QStringLiteral("Everything after \\Note is stored as your private note.");
    static inline const QString kNotSelected = QStringLiteral("Not selected");
    static inline const QString kSendTooltip =
        QStringLiteral("Send the Vwrite text to the selected AI applications.");
    static inline const QString kSendDisabledTooltip =
        QStringLiteral("Select an AI application to enable \u201CSend to AI\u201D.");
    static inline const QString kReviewTooltip =
        QStringLiteral("Review the full Vwrite text locally for deeper grammar findings.");
    static inline const QString kSaveExplanation = QStringLiteral(
        "\u201CSave\u201D opens \u201CSave As\u201D the first time. Later, choose \u201CSave As\u201D "
        "to save to a different file.");
    // Shown while Smart Input is on and the speller has no dictionary for the language's
    // spelling locale: "No Hunspell spelling dictionary for Arabic (ar-SA) is installed." It
    // informs; it is not an error, so it takes the page's own colours.
    static QString spellerUnavailableText(const QString& language);
    static inline const QString kTraceAccessibleName = QStringLiteral("Activity trace");
    static constexpr int kTraceMaxHeight = 190;
    // Lines the trace always shows, however little room the page leaves it: the page scrolls.
    static constexpr int kTraceMinLines = 6;
    // Lines the trace let go of that the panel may still hold above its newest ones: dropping
    // them a hundred at a time, not line by line as they go, keeps most refreshes to an append.
    static constexpr int kTraceTrimBlock = 100;
    // While a send runs, its steps bring lines in bursts: the trace takes them at most once a frame
    // (and at once when the send ends), where each burst would lay out and repaint the panel.
    static constexpr std::chrono::milliseconds kTraceFrame{33};
    static constexpr int kInputMinLines = 10;
    static constexpr int kInputMaxLines = 20;
    // While answers show, the input keeps this many lines at least and the pane it shares with
    // them this height, however small the window.
    static constexpr int kInputPaneMinLines = 3;
    static constexpr int kAnswersPaneMinHeight = 360;
    // Lines of each answer in sight as the answers first show, where the window has the room: the
    // page scrolls down as far as the Vwrite bar for them, never further, so Send to AI stays.
    static constexpr int kAnswerLinesInSight = 15;
    // The answers' height in that pane, as the user last left it (pixels).
    static inline const QString kAnswersHeightKey = QStringLiteral("chatCenterAnswersHeight");

    ChatCenterView(ChatCenterPageState& state, QWidget* parent);

    // Shows the state's values and the shell's arguments.
    void refresh(const ChatCenterPageArgs& args);

    // The activity trace as shown.
    QPlainTextEdit* trace() const { return m_trace; }
    // The answers of the last send, side by side.
    ChatAnswersView* answers() const { return m_answers; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitAnswers();
    // Where the page starts in view once it has laid out anew.
    void scrollPageTo(int offset);
    // Gives the answers the most room the pane has (`largest`) or their first height; kept.
    void resizeAnswers(bool largest);
    void keepAnswersHeight(int height);
    QWidget* buildRecordRow();
    QWidget* buildSessionRow();
    QWidget* buildMessageBar();
    QWidget* buildSendAloneBar();
    // A framed line, hidden at first, of `texts` (the last one taking the room) and a close
    // button named `closeKey` that runs `dismiss`.
    QFrame* dismissibleBar(const QString& key, const QString& closeKey, const QList<QLabel*>& texts,
                           const QString& closeTip, std::function<void()> dismiss);
    QWidget* buildTitleRow();
    QWidget* buildVwriteBar();
    QWidget* buildSmartInputRow();
    QWidget* buildCommandRow();
    QWidget* buildSavingRow();
    QWidget* buildStatusPanel();
    QWidget* buildToggleRow();
    void addCompareActions();
    // The search over every kept turn (Ctrl+Shift+F), and opening one of its hits.
    void addSearch();
    void openSearch();
    void openSearchHit(const SearchHit& hit);
    QPushButton* button(const QString& key, QWidget* parent, QHBoxLayout* row);
    QLabel* label(const QString& key, QWidget* parent, QHBoxLayout* row);
    QToolButton* toggle(const QString& key, const QString& text, QWidget* parent, QHBoxLayout* row);
    // Wraps a row that scrolls sideways when the window is narrow.
    QScrollArea* sideways(QWidget* content);
    void fitSideways();
    void refreshTexts(const QString& language);
    void refreshAiChips();
    void refreshMyAiChips();
    void refreshSessionChoices();
    void refreshTrace();
    void showTrace();
    void refreshColours();

    ChatCenterPageState& m_state;
    QList<QPointer<QScrollArea>> m_sidewaysRows;
    // What was last shown, so a refresh only redoes what changed.
    std::optional<QString> m_textLanguage;
    QString m_colourLook;
    QScrollArea* m_scroll = nullptr;
    QStringList m_traceLines;
    // Lines the panel holds above `m_traceLines`: older ones the trace has let go of.
    qsizetype m_traceExtraLines = 0;
    // Runs while a send brings lines: each tick shows what came since the last one.
    std::unique_ptr<ChatTimer> m_traceFrame;

    // Record and AI row.
    QLabel* m_numberLabel;
    QLabel* m_tagLabel;
    QPushButton* m_saveTags;
    QPushButton* m_selectAi;
    QWidget* m_aiChips;
    QHash<QString, QPointer<RadioChip>> m_aiChipByName;
    RadioChip* m_specialAi;
    RadioChip* m_myWeb;
    QPushButton* m_aiMore;
    // Session row.
    QLabel* m_sessionLabel;
    QComboBox* m_sessions;
    QLabel* m_otherApplications;
    QList<QPushButton*> m_myAi;
    QList<QToolButton*> m_myAiGear;
    QPushButton* m_otherMore;
    // Message bar.
    QFrame* m_messageBar;
    QLabel* m_messageIcon;
    QLabel* m_message;
    // A compare's prompt waiting in the input for its one AI.
    QFrame* m_sendAlone;
    QLabel* m_sendAloneText;
    // Title row.
    QLabel* m_title;
    QPushButton* m_name;
    QLabel* m_project;
    QPushButton* m_vdraft;
    QPushButton* m_promptFile1;
    QPushButton* m_promptFile2;
    QPushButton* m_copy;
    QPushButton* m_clear;
    QPushButton* m_share;
    QLabel* m_noteEditor;
    // Vwrite bar.
    QWidget* m_spellChips;
    QWidget* m_phraseChips;
    QPushButton* m_newLine;
    QPushButton* m_review;
    QPushButton* m_send;
    // Smart Input row.
    QLabel* m_smartInputLabel;
    QList<QToolButton*> m_modes;
    QLabel* m_guidance;
    QLabel* m_spellerWarning;
    QPushButton* m_newBridgeFile;
    // Command row.
    QPushButton* m_previousChat;
    QPushButton* m_nextChat;
    QList<QPushButton*> m_commands;
    QPushButton* m_commandMore;
    // Saving row.
    QWidget* m_savingRow;
    QPushButton* m_saveNote;
    QPushButton* m_saveSession;
    QPushButton* m_saveSessionAs;
    QLabel* m_saveExplanation;
    QFrame* m_sessionSaveBox;
    QLabel* m_sessionSaveIcon;
    QLabel* m_sessionSaveMessage;
    // Status panel.
    QLabel* m_statusTitle;
    QPushButton* m_probe;
    QPushButton* m_traffic;
    QPushButton* m_clearStatus;
    QPushButton* m_copyReport;
    QPlainTextEdit* m_trace;
    ChatAnswersView* m_answers;
    QWidget* m_inputPane = nullptr;
    QSplitter* m_split = nullptr;
    bool m_answersShown = false;
    int m_keptAnswersHeight = 0;
    // The turn and AIs of the columns the page was last brought to: a new send's come into view.
    QString m_answersInView;
    // Where the page was last brought to for the answers, and where it goes next once laid out.
    int m_scrolledTo = -1;
    int m_scrollTarget = 0;
    bool m_scrollPending = false;
    QWidget* m_vwriteBar = nullptr;
    QLabel* m_frontLegend = nullptr;
    ChatSearchState* m_search = nullptr;
    QPointer<ChatSearchDialog> m_searchDialog;
    // Developer toggles.
    QToolButton* m_tt1;
    QToolButton* m_tt2;
    QToolButton* m_tt3;
};

}  // namespace vexa::app
