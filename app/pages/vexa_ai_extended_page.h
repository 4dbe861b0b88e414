#pragma once

#include "app/kit/periodic_timer.h"
#include "app/providers/ai_company_entry.h"
#include "app/providers/ai_window_service.h"
#include "engine/method_channel.h"
#include "platform/clock.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vexa::app {

struct VexaAiExtendedPageArgs {
    QString language;
};

// What the page talks to. Empty fields take the real ones: the module's browser channel, the
// system clock and Qt timers. Tests hand in a scripted channel and manual timers.
struct VexaAiExtendedPageEnvironment {
    engine::MethodChannel* browserChannel = nullptr;
    platform::Clock* clock = nullptr;
    PeriodicTimerFactory timerFactory;
};

// The live state of the Explore AI page: its own browser-channel client, the applications
// whose "Open AI" is running, the inline error and the short-lived success notice.
class VexaAiExtendedPageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTransientNoticeTime{3000};

    explicit VexaAiExtendedPageState(VexaAiExtendedPageEnvironment environment = {},
                                     QObject* parent = nullptr);
    ~VexaAiExtendedPageState() override;

    AiWindowService& windowService() { return *m_windowService; }
    const QSet<QString>& busy() const { return m_busy; }
    // The inline message bar's text; only errors stay there.
    const std::optional<QString>& notice() const { return m_notice; }
    bool noticeIsError() const { return m_noticeIsError; }
    // The floating notice of a success, shown for kTransientNoticeTime.
    const std::optional<QString>& transientNotice() const { return m_transientNotice; }

    // Brings a Primary AI's open tab to the front, else opens the application's chat address.
    // One run per application at a time; a second press while it runs does nothing.
    QCoro::Task<void> openAi(AiCompanyEntry entry);
    // Opens the company's home page.
    QCoro::Task<void> openCompany(AiCompanyEntry entry);

    void showNotice(const QString& text, bool error = false);
    void dismissNotice();

    // The notices, built from the entry.
    static QString activationNotice(const AiCompanyEntry& entry);
    static QString websiteNotice(const AiCompanyEntry& entry);
    static QString notFoundError(const AiCompanyEntry& entry);
    static QString testingNotice(const AiCompanyEntry& entry);
    static QString notOpenedError(const AiCompanyEntry& entry);
    static QString homePageNotice(const AiCompanyEntry& entry);
    static QString homePageError(const AiCompanyEntry& entry);

signals:
    void changed();

private:
    void hideTransientNotice();

    std::unique_ptr<AiWindowService> m_windowService;
    PeriodicTimerFactory m_timerFactory;
    std::unique_ptr<PeriodicTimer> m_transientTimer;
    QSet<QString> m_busy;
    std::optional<QString> m_notice;
    bool m_noticeIsError = false;
    std::optional<QString> m_transientNotice;
};

class CompanyCard;

// The Explore AI page (page 4): a directory of AI applications, one card per application
// with "Open AI" and "Home".
class VexaAiExtendedPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kSpacing = 8;
    static constexpr int kMargin = 20;
    static constexpr int kIntroMaxWidth = 1450;
    static constexpr double kCardHeight = 112;
    static constexpr double kMinimumGridWidth = 880;
    // The least width of the grid whose cards show "Home" by its icon alone.
    static constexpr double kCompactGridWidth = 700;
    static inline const QColor kGreenAccent = QColor(0x34, 0xD3, 0x99);
    static inline const QColor kBlueAccent = QColor(0x20, 0xB7, 0xE8);
    static inline const QString kEmptySlotName = QStringLiteral("explore-ai-empty-us-slot");

    explicit VexaAiExtendedPage(VexaAiExtendedPageArgs args, QWidget* parent = nullptr,
                                VexaAiExtendedPageEnvironment environment = {});
    ~VexaAiExtendedPage() override;

    const VexaAiExtendedPageArgs& args() const { return m_args; }
    void setArgs(VexaAiExtendedPageArgs args);
    VexaAiExtendedPageState& state() { return *m_state; }

    // The window's text scale: the page font's size against the application's.
    double textScale() const;
    // A grid row's height (card and gap) and the grid's least width at a text scale.
    static int rowHeightFor(double textScale);
    static int minimumGridWidthFor(double textScale);
    // The accent of a grid row, counted from 0.
    static QColor accentForRow(int row);

    // The grid and its cards in slot order (null for the empty slot), for tests.
    QWidget* grid() const { return m_grid; }
    QList<QWidget*> slotWidgets() const { return m_slots; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildGrid();
    void refresh();
    void layoutGrid();
    void placeTransientNotice();
    void runOpenAi(const AiCompanyEntry& entry);
    void runOpenCompany(const AiCompanyEntry& entry);
    QString t(const QString& english, const QString& traditional, const QString& simplified,
              const QString& spanish) const;

    VexaAiExtendedPageArgs m_args;
    VexaAiExtendedPageState* m_state;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QList<QLabel*> m_intro;
    QFrame* m_noticeBar = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_noticeText = nullptr;
    QToolButton* m_noticeDismiss = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_grouping = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    QWidget* m_grid = nullptr;
    QList<QWidget*> m_slots;
    QList<CompanyCard*> m_cards;
    QLabel* m_transient = nullptr;
    double m_builtScale = 0;
};

}  // namespace vexa::app
