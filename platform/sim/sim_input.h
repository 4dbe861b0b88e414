#pragma once

#include "platform/input.h"
#include "platform/window_system.h"

#include <QList>

#include <optional>

namespace vexa::platform::sim {

class SimDesktop;

// One key event as the simulated desktop received it.
struct SimKeyRecord {
    KeyEvent event;
    WindowId foreground = 0;  // the window that had the input then
    qint64 atMs = 0;          // the desktop clock's elapsed time
};

// Key injection into the simulated desktop: every event is recorded, modifiers are
// tracked, and each key press reaches the focused element of the foreground window.
class SimInput final : public Input {
public:
    explicit SimInput(SimDesktop& desktop) : m_desktop(desktop) {}

    // When refused, the desktop inserts no events (input blocked by another window).
    void setRefusingInput(bool refusing) { m_refusing = refusing; }
    // The next batch stops after `count` events, as when the desktop blocks input
    // part-way; later batches go through whole again.
    void limitNextBatch(int count) { m_nextBatchLimit = count; }
    // Desktop shortcuts the simulated desktop has no meaning for fail.
    void setShortcutAvailable(DesktopShortcut shortcut, bool available);
    const QList<DesktopShortcut>& shortcutsRun() const { return m_shortcuts; }
    const QList<SimKeyRecord>& records() const { return m_records; }
    const QStringList& typedTexts() const { return m_typed; }
    void clearRecords();

    int sendKeys(const QList<KeyEvent>& events) override;
    bool typeText(const QString& text) override;
    Qt::KeyboardModifiers modifiers() const override;
    Outcome runDesktopShortcut(DesktopShortcut shortcut) override;

private:
    SimDesktop& m_desktop;
    QList<SimKeyRecord> m_records;
    QStringList m_typed;
    QList<Key> m_held;
    bool m_refusing = false;
    std::optional<int> m_nextBatchLimit;
    QList<DesktopShortcut> m_shortcuts;
    QList<DesktopShortcut> m_unavailable;
};

}  // namespace vexa::platform::sim
