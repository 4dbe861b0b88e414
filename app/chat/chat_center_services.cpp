#include "app/chat/chat_center_services.h"

#include "app/kit/file_work_queue.h"
#include "app/workspace/vexa_home_service.h"

namespace vexa::app {

ChatCenterServices::ChatCenterServices(const ChatCenterEnvironment& environment, platform::Clock& clock)
    : windowPresentationService(environment.windowChannel, environment.shell), excelRepository(clock),
      trafficRepository(clock, environment.shell), aiWindowService(environment.browserChannel, clock),
      aiProviderStore(VexaHomeService(clock), clock), myAiProfileStore(VexaHomeService(clock)),
      sessionDocumentService(clock), spellingService(environment.windowChannel, clock),
      smartInputService(clock, environment.fileWork), generalVocabulary(GeneralVocabularyService::instance()),
      customWordService(clock, VexaHomeService(clock), environment.fileWork), shell(environment.shell),
      shareDialogs(environment.shareDialogs), fileWork(environment.fileWork), m_clock(&clock) {}

ChatCenterServices::~ChatCenterServices() = default;

QCoro::Task<QString> ChatCenterServices::expandSymbolicVariables(QString text) const {
    // Copies: the screen, and these services with it, may close while the job runs.
    const SymbolicVariableStore store = symbolicVariableStore;
    QCoro::Task<QString> expanding = runFileWork(store.path(), fileWork, [store, text] {
        return SymbolicVariableStore::expand(text, store.readAll());
    });
    co_return co_await std::move(expanding);
}

TrafficTestService& ChatCenterServices::trafficTestService() {
    if (!m_trafficTest)
        m_trafficTest = std::make_unique<TrafficTestService>(trafficRepository, aiWindowService, *m_clock,
                                                             TrafficClipboard::system(), fileWork);
    return *m_trafficTest;
}

void ChatCenterServices::disposeTrafficTestService() {
    if (m_trafficTest)
        m_trafficTest->dispose();
}

}  // namespace vexa::app
