// What the app reads from the runner's replies on the window and browser channels: any
// bytes decode to a reply or are refused, and a reply is sorted and read (flags, texts,
// handles, step logs, window rectangles) without failing.

#include "app/kit/channel_reply.h"
#include "app/kit/vexa_window_bounds.h"
#include "app/providers/ai_window_service.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

using vexa::app::RunnerReply;
using vexa::engine::EncodableValue;

namespace {

// Every value of a reply as text, the way logs and error details are shown.
void readAll(const EncodableValue& value, int depth) {
    (void)vexa::app::valueText(&value);
    if (depth > 8)
        return;
    if (const auto* list = value.asList())
        for (const EncodableValue& item : *list)
            readAll(item, depth + 1);
    if (const auto* map = value.asMap())
        for (const auto& [key, item] : *map)
            readAll(item, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<vexa::engine::MethodReply> reply =
        vexa::engine::codec::decodeReply(vexa::fuzz::bytes(data, size));
    if (!reply)
        return 0;
    for (const QString& channel : {vexa::engine::kWindowChannel, vexa::engine::kBrowserChannel}) {
        const RunnerReply read(*reply, QStringLiteral("activateProvider"), channel);
        (void)vexa::app::AiWindowService::compactError(read.failureText());
        if (!read.isMap())
            continue;
        for (const char* key : {"success", "message", "errorCode", "selectedTitle", "browser",
                                "selectedAutomationId", "selectedTabIndex", "windowHandle", "html", "text"}) {
            (void)read.isTrue(QString::fromLatin1(key));
            (void)read.text(QString::fromLatin1(key));
        }
        for (const auto& [key, value] : read.map())
            readAll(value, 0);
        try {
            (void)vexa::app::VexaWindowBounds::fromMap(&read.map());
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
