#include "engine/module_host.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace vexa::engine {

EngineProject EngineProject::fromDataFolder(const QString& dataFolder) {
    EngineProject p;
    p.dataFolder = QDir::cleanPath(dataFolder);
    p.appModulePath = QDir(p.dataFolder).filePath(QStringLiteral("app.so"));
    p.assetsFolder = QDir(p.dataFolder).filePath(QStringLiteral("assets"));
    return p;
}

EngineProject EngineProject::beside(const QString& executableDir) {
    return fromDataFolder(QDir(executableDir).filePath(QStringLiteral("data")));
}

ModuleHost::ModuleHost(EngineProject project, BinaryMessenger& messenger)
    : m_project(std::move(project)),
      m_browser(std::make_unique<MethodChannel>(messenger, kBrowserChannel, Side::App)),
      m_window(std::make_unique<MethodChannel>(messenger, kWindowChannel, Side::App)) {}

int runAppFind(const QString& modulePath, const QStringList& words, QString* error) {
    QLibrary library(modulePath);
    if (!library.load()) {
        *error = QStringLiteral("The application module could not be loaded: %1").arg(library.errorString());
        return -1;
    }
    auto find = reinterpret_cast<AppFindEntry>(library.resolve(kAppFindSymbol));
    if (!find) {
        *error = QStringLiteral("The application module has no search: %1").arg(modulePath);
        return -1;
    }
    return find(&words);
}

int runAppTerminalCommand(const QString& modulePath, const char* symbol, const QStringList& arguments,
                          QString* error) {
    QLibrary library(modulePath);
    if (!library.load()) {
        *error = QStringLiteral("The application module could not be loaded: %1").arg(library.errorString());
        return -1;
    }
    auto command = reinterpret_cast<AppFindEntry>(library.resolve(symbol));
    if (!command) {
        *error = QStringLiteral("The application module has no %1: %2")
                     .arg(QString::fromLatin1(symbol), modulePath);
        return -1;
    }
    return command(&arguments);
}

// The module stays loaded until the process ends: its widgets and handlers may outlive
// the host by a few events, and unloading code that is still referenced would crash.
ModuleHost::~ModuleHost() = default;

bool ModuleHost::start(QWidget* window, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo::exists(m_project.appModulePath))
        return fail(QStringLiteral("The application module is missing: %1").arg(m_project.appModulePath));
    QLibrary library(m_project.appModulePath);
    if (!library.load())
        return fail(
            QStringLiteral("The application module could not be loaded: %1").arg(library.errorString()));
    auto entry = reinterpret_cast<AppModuleEntry>(library.resolve(kAppModuleEntrySymbol));
    if (!entry)
        return fail(
            QStringLiteral("The application module has no entry routine: %1").arg(m_project.appModulePath));
    AppModuleContext context;
    context.arguments = m_project.entrypointArguments;
    context.window = window;
    context.browserChannel = m_browser.get();
    context.windowChannel = m_window.get();
    if (!entry(&context))
        return fail(QStringLiteral("The application module did not start."));
    return true;
}

}  // namespace vexa::engine
