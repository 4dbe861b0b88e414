#pragma once

#include "app/chat/chat_center_environment.h"
#include "app/kit/window_presentation_service.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_window_service.h"
#include "app/providers/my_ai_profile_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/providers/traffic/traffic_test_service.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/prompt_file_service.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/share_profile_service.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/general_vocabulary_service.h"
#include "app/writing/spelling_service.h"
#include "app/writing/vsmart_input_service.h"
#include "platform/clock.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexa::app {

// The service clients one Chat Center owns for its lifetime; none is shared with another
// screen (the general vocabulary excepted, which is process-wide). Each client that keeps
// project files reads the current project through its own home service.
struct ChatCenterServices {
    explicit ChatCenterServices(const ChatCenterEnvironment& environment, platform::Clock& clock);
    ChatCenterServices(const ChatCenterServices&) = delete;
    ChatCenterServices& operator=(const ChatCenterServices&) = delete;
    ~ChatCenterServices();

    // The text with its symbolic variables expanded, in their file's queue: as the file holds them
    // now, read again only when another window changed it, without this thread touching it.
    QCoro::Task<QString> expandSymbolicVariables(QString text) const;

    // Made on first use: starting the screen must not touch the traffic workbook.
    TrafficTestService& trafficTestService();
    bool hasTrafficTestService() const { return m_trafficTest != nullptr; }
    void disposeTrafficTestService();

    WindowPresentationService windowPresentationService;
    ExcelRepository excelRepository;
    TrafficRepository trafficRepository;
    AiWindowService aiWindowService;
    AiProviderStore aiProviderStore;
    MyAiProfileStore myAiProfileStore;
    AiSessionDocumentService sessionDocumentService;
    ShareProfileService shareProfileService;
    ScheduledShareService scheduledShareService;
    SymbolicVariableStore symbolicVariableStore;
    PromptFileService promptFileService;
    SpellingService spellingService;
    VSmartInputService smartInputService;
    GeneralVocabularyService& generalVocabulary;
    CustomWordService customWordService;
    // Opens documents and shows files in the file manager; null: nothing can be opened.
    platform::Shell* shell;
    ChatShareDialogs shareDialogs;
    // Where a send's Bridge and traffic workbooks are written (see ChatCenterEnvironment).
    FileWork fileWork;
    // The clock a queued job waits on for another window's lock: the screen's own where the job runs
    // on the caller's thread, the program's on a worker (a test's manual clock is its own thread's).
    platform::Clock& fileWorkClock() const {
        return fileWork == FileWork::OnCallerThread ? *m_clock : platform::SystemClock::instance();
    }

private:
    platform::Clock* m_clock;
    std::unique_ptr<TrafficTestService> m_trafficTest;
};

}  // namespace vexa::app
