// A draft editor for the crash test of the draft recovery: opens the editor offscreen on the
// current HOME with its real operations and timers, places the image given, types the text
// given through key events, moves the caret two characters to the left and prints "ready" once
// the recovery save that followed has been written. Then it waits to be killed.
//
//   vdraft_crash_window <image path> <text>

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_image_layers.h"
#include "app/draft/vdraft_recovery.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>

using namespace vexa::app;

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vdraft_crash_window <image path> <text>\n");
        return 64;
    }

    ReadingViewDialog dialog({QString(), QStringLiteral("English"), false, std::nullopt});
    dialog.resize(900, 700);
    dialog.show();
    QCoreApplication::processEvents();
    ReadingViewDialogState& state = dialog.state();
    VDraftTextField* field = dialog.textField();
    field->setFocus();
    // The draft is read as file work: typing is saved once it is back.
    while (!VDraftRecovery::of(state).recoveryReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    bool typed = false;
    QObject::connect(&VDraftRecovery::of(state), &VDraftRecovery::saved, &app, [&] {
        if (typed)
            say("ready");
    });

    VDraftImageLayers::of(state).showVviewImageAtCaret(args[0], QPointF(40, 50));
    for (const QChar c : args[1])
        press(field, c == QLatin1Char('\n') ? Qt::Key_Return : Qt::Key_unknown, QString(c));
    press(field, Qt::Key_Left);
    press(field, Qt::Key_Left);
    typed = true;
    return app.exec();
}
