#pragma once

#include "app/providers/ai_provider.h"
#include "app/providers/ai_provider_store.h"
#include "app/ui/page_notice.h"
#include "platform/clock.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace vexa::app {

// What the home shell (or the Chat Center's dialog) hands the AI selection page, in its order.
struct AiSelectionPageArgs {
    std::function<void(const QSet<QString>& selectedNames)> onSaved;  // after a successful save
    std::function<void()> onClose;                                    // after save or cancel
    QString language;
};

class AiProviderCard;

// Which AIs receive "Send to AI": the Primary AIs, the other enabled AIs of the provider workbook
// (those the user added) and Special AI, with the Special AI address.
// Data and operations of the page, testable without painting. The workbook is read and written as
// file work in its queue, so the page goes on drawing while another window holds the workbook's
// lock, the preferences as this process holds them; "still mounted" is this
// object still being alive after a wait (the file work, the address dialog, the host's callbacks).
class AiSelectionPageState : public QObject {
    Q_OBJECT
public:
    static inline const QString kSpecialAiName = AiProviderStore::kSpecialAiName;
    static inline const QString kSpecialAiUrlKey = QStringLiteral("vexaAiSpecialAiUrl");
    static inline const QString kSpecialAiCompany = QStringLiteral("Configured service");
    static inline const QString kLastSelectionNotice =
        QStringLiteral("At least one AI must remain selected.");
    static inline const QString kSaveFailedPrefix = QStringLiteral("Could not save the AI selection: ");
    static inline const QString kLoadFailedPrefix = QStringLiteral("Could not load the AI selection: ");
    static inline const QString kInvalidUrlMessage = QStringLiteral("Enter a valid http or https URL.");
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static constexpr int kMaxPrimaryAis = 3;

    // Asks the user for the Special AI address, prefilled with `current`; none when the
    // dialog was cancelled or dismissed. Only accepted addresses come back.
    using SpecialAiUrlPrompt = std::function<QCoro::Task<std::optional<QString>>(const QString& current)>;

    explicit AiSelectionPageState(platform::Clock& clock = platform::SystemClock::instance(),
                                  QObject* parent = nullptr);

    void setOnSaved(std::function<void(const QSet<QString>&)> onSaved) { m_onSaved = std::move(onSaved); }
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    void setSpecialAiUrlPrompt(SpecialAiUrlPrompt prompt) { m_prompt = std::move(prompt); }

    AiProviderStore& providerStore() { return m_providerStore; }
    const QList<AiProvider>& providers() const { return m_providers; }
    // Ticked names in the order they were ticked.
    const QStringList& selected() const { return m_selected; }
    const QStringList& savedSelection() const { return m_savedSelection; }
    bool isSelected(const QString& name) const { return m_selected.contains(name); }
    bool loading() const { return m_loading; }
    // Why the last load failed; none after a load that went through. The page then lists
    // nothing and offers Cancel and Retry.
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool saving() const { return m_saving; }
    // A save went through; the state stays locked until the host builds it anew.
    bool saveCompleted() const { return m_saveCompleted; }
    bool hasChanges() const;

    // Lists the Primary AIs, the other enabled AIs and Special AI, repairs the stored selection to
    // those names and writes it back. Runs once; later calls do nothing. A failure of any step
    // ends loading with loadError() set, having written nothing.
    void load();
    // Loads again after a failed load; nothing otherwise.
    void retry();
    // Ticks (`select`) or unticks a provider. Ticking Special AI without an address asks for
    // one first. The last ticked AI cannot be unticked. Nothing while saving.
    QCoro::Task<> toggle(AiProvider provider, bool select);
    // Asks for the Special AI address and stores it; true when one was stored.
    QCoro::Task<bool> configureSpecialAi();
    // Stores the selection, hands a copy to onSaved and calls onClose. Stays saving after
    // success: the host takes the page away. A failure shows a notice and ends saving.
    void save();
    // Restores the last loaded or saved ticks and calls onClose. Nothing while saving.
    void cancel();

    // One card of the row, drawn in `accent` when ticked; tapping it toggles the provider.
    AiProviderCard* providerCard(const AiProvider& provider, const QColor& accent, QWidget* parent);

    // The Special AI entry for a stored address (empty when none).
    static AiProvider specialAiProvider(const QString& url);
    // The stored address as this process last loaded the preference store; empty when none.
    static QString storedSpecialAiUrl();

signals:
    void changed();
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

private:
    void notice(const QString& text);
    QCoro::Task<> loadFromWorkbook();
    QCoro::Task<> saveToWorkbook();
    // The store as the file work uses it: on workers with the program's clock, as the queue's
    // other jobs.
    AiProviderStore storeForFileWork() const;

    AiProviderStore m_providerStore;
    QList<AiProvider> m_providers;
    QStringList m_selected;
    QStringList m_savedSelection;
    bool m_loading = true;
    bool m_saving = false;
    bool m_saveCompleted = false;
    bool m_loadStarted = false;
    std::optional<QString> m_loadError;
    std::function<void(const QSet<QString>&)> m_onSaved;
    std::function<void()> m_onClose;
    SpecialAiUrlPrompt m_prompt;
};

// One provider's card: a checkbox, the name and the company under it. Object name
// "select-ai-" followed by the provider name.
class AiProviderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 68;

    AiProviderCard(AiSelectionPageState* state, AiProvider provider, QColor accent, QWidget* parent);

    const AiProvider& provider() const { return m_provider; }
    QCheckBox* checkBox() const { return m_checkBox; }
    bool ticked() const { return m_ticked; }
    // Mirrors the state's tick.
    void sync();
    void setAccent(const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> request(bool select);

    QPointer<AiSelectionPageState> m_state;
    AiProvider m_provider;
    QColor m_accent;
    QCheckBox* m_checkBox = nullptr;
    bool m_ticked = false;
    bool m_pressed = false;
};

// "Configure Special AI": one address field and Cancel / Save URL. A click outside the dialog
// closes it without a result, as Cancel does.
class SpecialAiUrlDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Configure Special AI");
    static inline const QString kFieldLabel = QStringLiteral("Service URL");
    static inline const QString kHint = QStringLiteral("https://example.com/chat");
    static constexpr int kFieldWidth = 420;

    SpecialAiUrlDialog(QWidget* parent, const QString& current);

    QLineEdit* field() const { return m_field; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The accepted address once "Save URL" closed the dialog.
    const std::optional<QString>& url() const { return m_url; }

    // Opens the dialog over `parent`'s window; completes when it has closed.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString current);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();

    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    std::optional<QString> m_url;
};

// The AI selection page (page 6 of a page window, and the Chat Center's Select AI dialog).
// Loads as soon as it is built.
class AiSelectionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 24;
    static constexpr int kTextMaxWidth = 640;
    static constexpr int kBlockWidth = 624;
    static constexpr int kCardSpacing = 8;
    // Cards a row holds: the three Primary AIs and Special AI share one; more AIs go on in rows
    // below, each card as wide as in the first.
    static constexpr int kCardsPerRow = 4;

    explicit AiSelectionPage(AiSelectionPageArgs args, QWidget* parent = nullptr,
                             platform::Clock& clock = platform::SystemClock::instance());
    const AiSelectionPageArgs& args() const { return m_args; }
    void setArgs(AiSelectionPageArgs args);

    // The live state; a new one after the page is shown again following a completed save.
    AiSelectionPageState& state() { return *m_state; }
    QList<AiProviderCard*> cards() const { return m_cards; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* configureButton() const { return m_configure; }
    // The failed-load panel: why, with Cancel and Retry (hidden unless the load failed).
    QWidget* loadErrorPanel() const { return m_errorPanel; }
    QLabel* loadErrorLabel() const { return m_errorText; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* errorCancelButton() const { return m_errorCancel; }
    // The transient notice line (hidden when there is none).
    QLabel* noticeLabel() const { return m_notice; }

    // The page's texts in its language.
    static QString titleText(const QString& language);
    static QString subtitleText(const QString& language);
    static QString myWebNoticeText(const QString& language);
    static QString saveText(const QString& language);
    static QString cancelText(const QString& language);
    static QString retryText(const QString& language);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeading(QWidget* column, QVBoxLayout* layout);
    void buildLoadErrorPanel(QWidget* column, QVBoxLayout* layout);
    void buildSelectionBlock(QWidget* column, QVBoxLayout* layout);
    void connectButtons();
    // A new state over the same page: loads at once.
    void renewState();
    void render();
    void rebuildCards();
    void applyLanguage();
    void applyColours();
    void showNotice(const QString& text, std::chrono::milliseconds duration);

    AiSelectionPageArgs m_args;
    platform::Clock* m_clock;
    QPointer<AiSelectionPageState> m_state;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_myWebNotice = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_block = nullptr;
    QGridLayout* m_cardRow = nullptr;
    QList<AiProviderCard*> m_cards;
    QPushButton* m_configure = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_errorPanel = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_errorCancel = nullptr;
    PageNotice* m_notice = nullptr;
};

}  // namespace vexa::app
