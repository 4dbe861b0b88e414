#include "app/chat/chat_center_services.h"

#include "app/workspace/vexa_home_service.h"

namespace vexa::app {

ChatCenterServices::ChatCenterServices(const ChatCenterEnvironment& environment, platform::Clock& clock)
    : windowPresentationService(environment.windowChannel, environment.shell), excelRepository(clock),
      trafficRepository(clock, environment.shell),
      aiWindowService(environment.browserChannel, clock, environment.fileWork),
      aiProviderStore(VexaHomeService(clock), clock), myAiProfileStore(VexaHomeService(clock)),
      sessionDocumentService(clock), spellingService(environment.windowChannel, clock),
      smartInputService(clock, environment.fileWork), generalVocabulary(GeneralVocabularyService::instance()),
      customWordService(clock, VexaHomeService(clock), environment.fileWork), shell(environment.shell),
      shareDialogs(environment.shareDialogs), fileWork(environment.fileWork), m_clock(&clock) {}

ChatCenterServices::~ChatCenterServices() = default;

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
