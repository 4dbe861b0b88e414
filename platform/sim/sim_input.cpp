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
}

int SimInput::sendKeys(const QList<KeyEvent>& events) {
    if (m_refusing)
        return 0;
    for (const KeyEvent& event : events) {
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
    return int(events.size());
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

}  // namespace vexa::platform::sim
