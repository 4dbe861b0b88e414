#include "app/workspace/draft_saves.h"

#include <algorithm>

namespace vexa::app {

DraftSaves::Asked DraftSaves::askLocked(qint64 draft) {
    Asked asked;
    asked.heldUp = !m_open.isEmpty();
    asked.save = ++m_last;
    m_newest.insert(draft, asked.save);
    m_open.insert(asked.save, draft);
    return asked;
}

DraftSaves::Asked DraftSaves::ask(qint64 draft) {
    const std::lock_guard guard(m_mutex);
    return askLocked(draft);
}

DraftSaves::Asked DraftSaves::askWaiting(qint64 draft, std::shared_ptr<const void> content) {
    const std::lock_guard guard(m_mutex);
    Asked asked = askLocked(draft);
    const auto waiting = m_waiting.find(draft);
    asked.joined = waiting != m_waiting.end();
    if (asked.joined) {
        // Its job writes this one's content instead: the replaced save has ended.
        m_open.remove(waiting->save);
        *waiting = Waiting{asked.save, std::move(content)};
        m_changed.notify_all();
    } else {
        m_waiting.insert(draft, Waiting{asked.save, std::move(content)});
    }
    return asked;
}

std::pair<quint64, std::shared_ptr<const void>> DraftSaves::startWaiting(qint64 draft) {
    const std::lock_guard guard(m_mutex);
    const Waiting waiting = m_waiting.take(draft);
    return {waiting.save, waiting.content};
}

bool DraftSaves::isNewest(quint64 save) const {
    const std::lock_guard guard(m_mutex);
    const auto open = m_open.constFind(save);
    return open != m_open.cend() && m_newest.value(*open) == save;
}

bool DraftSaves::newerKept(quint64 save, qint64 draft) const { return m_kept.value(draft, 0) > save; }

bool DraftSaves::keep(quint64 save, const std::function<bool(bool latest)>& write) {
    const std::lock_guard fallback(m_fallbackMutex);
    qint64 draft = 0;
    bool latest = false;
    {
        const std::lock_guard guard(m_mutex);
        const auto open = m_open.constFind(save);
        if (open == m_open.cend() || newerKept(save, *open))
            return false;
        draft = *open;
        latest = save >= m_keptOfAll;
    }
    if (!write(latest))
        return false;
    const std::lock_guard guard(m_mutex);
    m_kept.insert(draft, std::max(m_kept.value(draft, 0), save));
    if (latest)
        m_keptOfAll = save;
    m_changed.notify_all();
    return true;
}

bool DraftSaves::unlessNewerKept(quint64 save, const std::function<void(bool latest)>& look) {
    const std::lock_guard fallback(m_fallbackMutex);
    bool latest = false;
    {
        const std::lock_guard guard(m_mutex);
        const auto open = m_open.constFind(save);
        if (open == m_open.cend() || newerKept(save, *open))
            return false;
        latest = save >= m_keptOfAll;
    }
    look(latest);
    return true;
}

void DraftSaves::ended(quint64 save) {
    const std::lock_guard guard(m_mutex);
    m_open.remove(save);
    m_changed.notify_all();
}

bool DraftSaves::waitKept(quint64 save, QDeadlineTimer deadline) {
    std::unique_lock guard(m_mutex);
    const auto settled = [&] {
        const auto open = m_open.constFind(save);
        return open == m_open.cend() || m_kept.value(*open, 0) >= save;
    };
    while (!settled()) {
        if (deadline.hasExpired())
            return false;
        if (deadline.isForever())
            m_changed.wait(guard);
        else
            m_changed.wait_for(guard,
                               std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

void removePreferenceCopy(platform::PreferenceStore& preferences,
                          const QList<std::pair<QString, platform::PreferenceValue>>& copy) {
    for (const auto& [key, value] : copy) {
        // Compared with the file under its lock, with this process's unsaved changes on top: a copy
        // kept meanwhile holds other values and stays.
        bool removed = false;
        preferences.update(key, [&](const std::optional<platform::PreferenceValue>& stored) {
            removed = stored == value;
            return removed ? std::nullopt : stored;
        });
        if (!removed)
            return;
    }
}

}  // namespace vexa::app
