// The application module's entry routine, called by the runner's module host.
#include "app/main/app_channels.h"
#include "engine/module_host.h"
#include "platform/linux/linux_shell.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

namespace {

void buildRootView(QWidget* window) {
    auto* layout = new QVBoxLayout(window);
    auto* title = new QLabel(QStringLiteral("VexaAI"), window);
    title->setObjectName(QStringLiteral("vexa-root-title"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.0);
    font.setBold(true);
    title->setFont(font);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

}  // namespace

extern "C" Q_DECL_EXPORT bool vexa_app_main(const vexa::engine::AppModuleContext* context) {
    if (!context || !context->window)
        return false;
    // Nothing thrown here may reach the runner's event loop.
    try {
        vexa::app::AppChannels::install(context->browserChannel, context->windowChannel);
        static vexa::platform::linux_backend::LinuxShell shell;
        vexa::app::AppChannels::installShell(&shell);
        buildRootView(context->window);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
