#include "app/chat/chat_center_context.h"

#include "app/chat/chat_writing_controller.h"

namespace vexa::app {

void ChatCenterContext::handleChatInputChanged() { writingController().handleChatInputChanged(); }

void ChatCenterContext::replaceInputRange(TextRange range, const QString& text) {
    writingController().replaceInputRange(range, text);
}

void ChatCenterContext::scheduleSmartInputCheck() { writingController().scheduleSmartInputCheck(); }

void ChatCenterContext::scheduleSpellingScan() { writingController().spelling().scheduleSpellingScan(); }

PredictionOverlayController* ChatCenterContext::predictionOverlay() const {
    return writingController().predictionOverlay();
}

}  // namespace vexa::app
