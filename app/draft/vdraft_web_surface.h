#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace vexa::app {

// The embedded web view that hosts the table editor page, as the draft editor sees it. The
// real one lives in the module `vdraft_web.so` (beside app.so), which the editor loads when a
// table is first used: the web engine costs every process that links it start-up time and
// tens of megabytes, so a draft without tables must not link it. This header is the whole
// contract between the two sides, so it holds no Qt object of its own (no moc, no
// out-of-line symbols that one side would have to find in the other).
class VDraftWebSurface {
public:
    virtual ~VDraftWebSurface() = default;

    // The view itself, a child of the widget the surface was made for; deleting it ends the
    // surface. Pop-up windows, permission requests and every navigation after the page's own
    // load are refused.
    virtual QWidget* widget() = 0;

    // Loads `html` as the page's content (no file address). The page reaches the program
    // through `window.chrome.webview.postMessage(object)`, which the surface provides.
    virtual void setPageContent(const QString& html) = 0;

    // Runs `script` in the page. `done` is called once, on the event loop, with the script's
    // value, or with an invalid value when the script threw or the page went away first.
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> done) = 0;

    // Called with the JSON text of every message the page posts.
    virtual void setMessageHandler(std::function<void(const QString& json)> handler) = 0;
};

// The module's one entry point: a new surface whose widget is a child of `parent`.
using VDraftWebSurfaceCreate = VDraftWebSurface* (*)(QWidget* parent);
inline constexpr char kVDraftWebModule[] = "vdraft_web.so";
inline constexpr char kVDraftWebSurfaceEntry[] = "vexaCreateVDraftWebSurface";

}  // namespace vexa::app
