#include "app/workspace/draft_saves.h"

#include "app/kit/app_preferences.h"
#include "app/workspace/recovery_store.h"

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
    // A pair, not a structured binding: clang does not let the lambda below capture one.
    for (const std::pair<QString, platform::PreferenceValue>& entry : copy) {
        // Compared with the file under its lock, with this process's unsaved changes on top: a copy
        // kept meanwhile holds other values and stays.
        bool removed = false;
        preferences.update(entry.first, [&](const std::optional<platform::PreferenceValue>& stored) {
            removed = stored == entry.second;
            return removed ? std::nullopt : stored;
        });
        if (!removed)
            return;
    }
}

void keepPreferenceDraft(platform::PreferenceStore& preferences, const PreferenceDraftKeys& keys,
                         const QString& text, qint64 caret, qint64 stamp) {
    // The store keeps its values: a copy of its own, so that the window's text stays the window's
    // alone and the next keystroke edits it in place instead of copying it.
    QString kept = text;
    kept.detach();
    preferences.setString(keys.text, kept);
    preferences.setInt(keys.caret, caret);
    preferences.setInt(keys.stamp, stamp);
}

QList<std::pair<QString, platform::PreferenceValue>>
preferenceDraftCopy(const platform::PreferenceStore& preferences, const PreferenceDraftKeys& keys,
                    qint64 stamp) {
    const std::optional<platform::PreferenceValue> text = preferences.value(keys.text);
    const std::optional<qint64> copyStamp = preferences.getInt(keys.stamp);
    if (!text || copyStamp.value_or(0) > stamp)
        return {};
    QList<std::pair<QString, platform::PreferenceValue>> copy{{keys.text, *text}};
    if (const std::optional<platform::PreferenceValue> caret = preferences.value(keys.caret))
        copy.append({keys.caret, *caret});
    if (copyStamp)
        copy.append({keys.stamp, *copyStamp});
    return copy;
}

std::optional<StoredDraft> preferenceDraft(const platform::PreferenceStore& preferences,
                                           const PreferenceDraftKeys& keys) {
    const std::optional<QString> text = preferences.getString(keys.text);
    const std::optional<qint64> stamp = preferences.getInt(keys.stamp);
    if (!text || (text->isEmpty() && !stamp))
        return std::nullopt;
    return StoredDraft{*text, preferences.getInt(keys.caret), stamp.value_or(0)};
}

StoredDraft newestDraft(const QStringList& recoveryKeys, const QList<PreferenceDraftKeys>& copies) {
    StoredDraft newest;
    for (const QString& key : recoveryKeys) {
        const std::optional<RecoveryStore::Record> record = RecoveryStore::readRecord(key);
        if (record && !record->text.isEmpty()) {
            newest = StoredDraft{record->text, record->caret, record->stamp.value_or(0)};
            break;
        }
    }
    // A draft whose recovery write failed (a folder or a hung holder at its lock) lies in the
    // preference file, and may be newer. Another window of the program may have saved since this one
    // read the file; when it cannot be read, what this process holds still counts. An input emptied
    // while the recovery store could not be written is kept there empty, with the time it was
    // emptied: newer than the stored draft, it wins like any other, and that draft does not come back.
    AppPreferences::reload();
    for (const PreferenceDraftKeys& keys : copies) {
        if (const std::optional<StoredDraft> copy = preferenceDraft(AppPreferences::instance(), keys))
            return newest.text.isEmpty() || copy->stamp > newest.stamp ? *copy : newest;
    }
    return newest;
}

bool writeDraftRecords(quint64 save, DraftSaves& saves, platform::PreferenceStore& preferences,
                       const std::function<void()>& write, const std::function<void()>& keep,
                       const std::function<QList<PreferenceCopy>(bool latest)>& unnecessary) {
    try {
        write();
    } catch (...) {
        // A recovery folder that cannot be written (a full disk, something in the way) must not
        // cost the draft: the preference file keeps it, stamped, until a save gets through.
        keep();
        throw;
    }
    // A text in the preference file is read and rewritten by every window at each change of a
    // setting: it stays only while the recovery store cannot be written.
    QList<PreferenceCopy> copies;
    saves.unlessNewerKept(save, [&](bool latest) { copies = unnecessary(latest); });
    // Outside the fallback's turn: this waits for the preference file, and a newer copy kept
    // meanwhile holds other values, which stay.
    for (const PreferenceCopy& copy : copies)
        removePreferenceCopy(preferences, copy);
    return true;
}

std::optional<QString> DraftSaveFailures::failed(const QString& reason, bool shown, bool keptInPreferences) {
    m_failures.failed(reason);
    if (!shown)
        return std::nullopt;
    const std::optional<QString> told = m_failures.take();
    return told ? std::optional(notice(*told, keptInPreferences)) : std::nullopt;
}

QString DraftSaveFailures::notice(const QString& reason, bool keptInPreferences) {
    const QString sentence = reason.endsWith(QLatin1Char('.')) ? reason : reason + QLatin1Char('.');
    const QString kept = keptInPreferences
                             ? QStringLiteral("It is kept in the preferences until a save gets through.")
                             : QStringLiteral("It is too long for the preferences: it stays only in this "
                                              "window until a save gets through.");
    return QStringLiteral("The draft could not be saved: %1 %2").arg(sentence, kept);
}

}  // namespace vexa::app
