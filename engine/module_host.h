#pragma once

#include "engine/messenger.h"
#include "engine/method_channel.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace vexa::engine {

// What the host hands the application module's entry routine. The module fills
// `window` with its user interface and keeps the two app-side channels for its calls.
struct AppModuleContext {
    QStringList arguments;
    QWidget* window = nullptr;
    MethodChannel* browserChannel = nullptr;
    MethodChannel* windowChannel = nullptr;
};

// The entry routine every application module exports, C linkage, under this name.
// Returns false when the module could not start.
using AppModuleEntry = bool (*)(const AppModuleContext* context);
inline constexpr const char* kAppModuleEntrySymbol = "vexa_app_main";

// The module's search from a terminal (`vexa_ai --find WORDS`), run without a window or a
// display: prints its hits and returns the process's exit code.
using AppFindEntry = int (*)(const QStringList* words);
inline constexpr const char* kAppFindSymbol = "vexa_app_find";
// The same for the ranking of the user's AIs (`vexa_ai --ranking ...`), handed the arguments after it.
inline constexpr const char* kAppRankingSymbol = "vexa_app_ranking";

// Where the engine finds what it runs: the data folder beside the executable, the
// application module inside it, and the module's entry arguments.
struct EngineProject {
    QString dataFolder;
    QString appModulePath;
    QString assetsFolder;
    QStringList entrypointArguments;

    // The project of the running executable: <dir of executable>/data.
    static EngineProject fromDataFolder(const QString& dataFolder);
    static EngineProject beside(const QString& executableDir);
};

// Loads the module at `modulePath` and runs its search for `words`; -1 with `error` set when the
// module or its routine is missing.
int runAppFind(const QString& modulePath, const QStringList& words, QString* error);
// The same for any such terminal routine of the module, exported under `symbol`.
int runAppTerminalCommand(const QString& modulePath, const char* symbol, const QStringList& arguments,
                          QString* error);

// Loads the application module and connects it to the runner through one messenger:
// the app-side ends of both channels live here, the runner side owns its own ends.
class ModuleHost {
public:
    ModuleHost(EngineProject project, BinaryMessenger& messenger);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Loads the module and runs its entry routine on `window`. On failure returns false
    // and sets `error` to a plain explanation.
    bool start(QWidget* window, QString* error);

    const EngineProject& project() const { return m_project; }
    MethodChannel& appBrowserChannel() { return *m_browser; }
    MethodChannel& appWindowChannel() { return *m_window; }

private:
    EngineProject m_project;
    std::unique_ptr<MethodChannel> m_browser;
    std::unique_ptr<MethodChannel> m_window;
};

}  // namespace vexa::engine
