#include "app/draft/vdraft_window_surface.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QWidget>
#include <QWindow>

namespace vexa::app {

void prepareWindowForTables(QWidget* window) {
    if (!window)
        return;
    QWidget* top = window->window();
    if (top->windowHandle() && top->windowHandle()->surfaceType() == QSurface::OpenGLSurface)
        return;
    // Only a real display composes windows; without OpenGL the window must stay as it is, or it
    // would show nothing at all.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QOpenGLContext probe;
    if (!probe.create())
        return;
    // The toolkit chooses a window's kind from the widgets it holds: one that draws through
    // OpenGL, never shown, is enough.
    auto* marker = new QOpenGLWidget;
    marker->setObjectName(QStringLiteral("vdraft-opengl-window-marker"));
    marker->setParent(top);
    marker->hide();
}

}  // namespace vexa::app
