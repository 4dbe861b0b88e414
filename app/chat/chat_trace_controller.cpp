#include "app/chat/chat_trace_controller.h"

namespace vexa::app {

void ChatTraceController::clearUserMessage() {
    if (!context().mounted() || !fields().trace.userMessage)
        return;
    fields().trace.userMessage.reset();
    context().rebuild();
}

void ChatTraceController::showUserMessage(const QString& text) {
    if (!context().mounted())
        return;
    fields().trace.userMessage = text;
    context().rebuild();
}

void ChatTraceController::addStatusLine(const QString& line) {
    if (!context().mounted())
        return;
    QStringList& lines = fields().trace.statusLines;
    lines.append(line);
    const qsizetype excess = lines.size() - kStatusLineLimit;
    if (excess > 0)
        lines.remove(0, excess);
    context().rebuild();
}

void ChatTraceController::clearStatusLines() {
    fields().trace.statusLines.clear();
    context().rebuild();
}

QCoro::Task<> ChatTraceController::loadLauncherSizingTrace() {
    return announced(QStringLiteral("loadLauncherSizingTrace"));
}
QCoro::Task<> ChatTraceController::copyStatus() { return announced(QStringLiteral("copyStatus")); }

}  // namespace vexa::app
