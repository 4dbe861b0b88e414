#include "platform/sim/sim_input.h"

#include "platform/sim/sim_desktop.h"

namespace vexa::platform::sim {

namespace {

bool isModifier(Key key) {
    return key == Key::Shift || key == Key::Control || key == Key::Alt || key == Key::Meta;
}

}  // namespace

void SimInput::clearRecords() {
    m_records.clear();
    m_typed.clear();
    m_shortcuts.clear();
}

int SimInput::sendKeys(const QList<KeyEvent>& events) {
    if (m_refusing)
        return 0;
    const qsizetype inserted = qMin(events.size(), qsizetype(m_nextBatchLimit.value_or(int(events.size()))));
    m_nextBatchLimit.reset();
    for (const KeyEvent& event : events.first(inserted)) {
        m_records.append({event, m_desktop.foreground(), m_desktop.clock().elapsedMs()});
        if (event.release) {
            m_held.removeAll(event.key);
            continue;
        }
        if (!m_held.contains(event.key))
            m_held.append(event.key);
        if (!isModifier(event.key))
            m_desktop.deliverKey(event.key, modifiers());
    }
    return int(inserted);
}

bool SimInput::typeText(const QString& text) {
    if (m_refusing)
        return false;
    m_typed.append(text);
    m_desktop.deliverText(text);
    return true;
}

Qt::KeyboardModifiers SimInput::modifiers() const {
    Qt::KeyboardModifiers result;
    if (m_held.contains(Key::Shift))
        result |= Qt::ShiftModifier;
    if (m_held.contains(Key::Control))
        result |= Qt::ControlModifier;
    if (m_held.contains(Key::Alt))
        result |= Qt::AltModifier;
    if (m_held.contains(Key::Meta))
        result |= Qt::MetaModifier;
    return result;
}

void SimInput::setShortcutAvailable(DesktopShortcut shortcut, bool available) {
    m_unavailable.removeAll(shortcut);
    if (!available)
        m_unavailable.append(shortcut);
}

Outcome SimInput::runDesktopShortcut(DesktopShortcut shortcut) {
    if (m_unavailable.contains(shortcut))
        return Outcome::failure(QStringLiteral("The simulated desktop has no such shortcut"));
    m_shortcuts.append(shortcut);
    return Outcome::success();
}

}  // namespace vexa::platform::sim
