// The module vdraft_web.so: the table editor's web view on Qt WebEngine. The draft editor loads
// it when a table is first used (vdraft_web_surface.h says why), so it links the web engine and
// nothing of the application.
#include "app/draft/vdraft_html_export.h"
#include "app/draft/vdraft_web_surface.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QOpenGLContext>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>

// The engine's own start-up, which it schedules for the application's construction when it is
// linked into the program. Loaded later, as here, it must be run by hand before the first page:
// it makes the shared graphics context that the engine's profiles read.
namespace QtWebEngineCore {
void initialize();
}

namespace vexa::app {

namespace {

// The page's end of the message channel: one method that takes a message as JSON text.
class VDraftWebHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(const QString&)> handler;

    Q_INVOKABLE void postMessage(const QString& json) {
        if (handler)
            handler(json);
    }
};

// `window.chrome.webview.postMessage` over the web channel, so that the page speaks to us as it
// would to any embedding browser. Messages posted before the channel is up wait for it.
const char kBridgeScript[] = R"JS(
(function () {
  "use strict";
  const waiting = [];
  let host = null;
  const send = (message) => host.postMessage(JSON.stringify(message));
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = Object.freeze({
    postMessage(message) { if (host) send(message); else waiting.push(message); }
  });
  new QWebChannel(qt.webChannelTransport, (channel) => {
    host = channel.objects.vdraftHost;
    waiting.splice(0).forEach(send);
  });
})();
)JS";

// The page is ours and stays ours: its own load is the only navigation, and it opens no window.
class VDraftWebPage : public QWebEnginePage {
public:
    VDraftWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    void allowOwnLoad() { m_ownLoadPending = true; }

protected:
    // setHtml arrives here as a data: address; nothing after it goes anywhere, a reload neither.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && m_ownLoadPending && url.scheme() == QLatin1String("data")) {
            m_ownLoadPending = false;
            return true;
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    bool m_ownLoadPending = false;
};

// Once, before the first page. Run as root (a container, a CI machine), Chromium refuses to
// start with its sandbox; a normal user's run keeps it. The engine reads the switch when the
// first page is made.
void prepareEngine() {
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // A program that asked for shared contexts before its application (a test, a host that
    // links the engine) has the context already.
    if (!QOpenGLContext::globalShareContext())
        QtWebEngineCore::initialize();
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("VexaAI: running as root, so the table editor's web engine runs without its sandbox.\n",
               stderr);
}

// One profile for every table page of the process, off the record: no cache, cookies or storage
// on disk, and nothing shared with another window process.
QWebEngineProfile* tableProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile)
        profile = new QWebEngineProfile(QCoreApplication::instance());
    return profile;
}

QString bridgeScriptSource() {
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelScript.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelScript.readAll());
    return source + QString::fromUtf8(kBridgeScript);
}

class VDraftWebView final : public QWebEngineView, public VDraftWebSurface {
public:
    explicit VDraftWebView(QWidget* parent) : QWebEngineView(parent) {
        setObjectName(QStringLiteral("vdraft-table-web-view"));
        m_page = new VDraftWebPage(tableProfile(), this);
        setPage(m_page);

        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // A link or file dropped on the view would otherwise replace the page.
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        // The draft names its fonts as Windows does ("Segoe UI"). A family this desktop lacks is
        // drawn in the engine's standard font, a serif one: the family the desktop substitutes
        // for the draft's own default keeps a table's text in the draft's look.
        settings->setFontFamily(QWebEngineSettings::StandardFont,
                                QFontInfo(QFont(VDraftHtmlDefaults{}.fontFamily)).family());

        // Camera, microphone, location, notifications and the like: never.
        connect(m_page, &QWebEnginePage::featurePermissionRequested, m_page,
                [page = m_page](const QUrl& origin, QWebEnginePage::Feature feature) {
                    page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });

        m_host = new VDraftWebHost(this);
        auto* channel = new QWebChannel(m_page);
        channel->registerObject(QStringLiteral("vdraftHost"), m_host);
        m_page->setWebChannel(channel);

        QWebEngineScript bridge;
        bridge.setName(QStringLiteral("vdraft-bridge"));
        bridge.setSourceCode(bridgeScriptSource());
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        m_page->scripts().insert(bridge);
    }

    ~VDraftWebView() override { m_host->handler = {}; }

    QWidget* widget() override { return this; }

    void setPageContent(const QString& html) override {
        m_page->allowOwnLoad();
        // No base address: the page's address is its own content, never an empty document.
        m_page->setHtml(html);
    }

    void runScript(const QString& script, std::function<void(const QVariant&)> done) override {
        m_page->runJavaScript(script, [done = std::move(done)](const QVariant& value) {
            if (done)
                done(value);
        });
    }

    void setMessageHandler(std::function<void(const QString&)> handler) override {
        m_host->handler = std::move(handler);
    }

protected:
    // Only the editing entries: the rest (reload, view source, save, open link) would leave
    // the page or open a window.
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = createStandardContextMenu();
        const QList<QAction*> keep{m_page->action(QWebEnginePage::Cut), m_page->action(QWebEnginePage::Copy),
                                   m_page->action(QWebEnginePage::Paste),
                                   m_page->action(QWebEnginePage::SelectAll)};
        for (QAction* action : menu->actions())
            if (!keep.contains(action))
                menu->removeAction(action);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    VDraftWebPage* m_page = nullptr;
    VDraftWebHost* m_host = nullptr;
};

}  // namespace

}  // namespace vexa::app

extern "C" __attribute__((visibility("default"))) vexa::app::VDraftWebSurface*
vexaCreateVDraftWebSurface(QWidget* parent) {
    vexa::app::prepareEngine();
    return new vexa::app::VDraftWebView(parent);
}

#include "vdraft_web_view.moc"
