#include "app/main/vexa_app_state.h"

#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/preference_keys.h"
#include "app/kit/service_error.h"
#include "app/kit/ui_font_settings.h"
#include "app/kit/ui_language_settings.h"
#include "app/main/project_activation.h"
#include "app/workspace/session_profile_service.h"
#include "platform/shared_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <exception>

namespace vexa::app {

VexaAppState::VexaAppState(platform::Clock& clock, PeriodicTimerFactory timerFactory, QObject* parent)
    : QObject(parent), m_clock(&clock), m_homeService(clock), m_guideService(clock),
      m_timerFactory(std::move(timerFactory)) {
    if (!m_timerFactory)
        m_timerFactory = [] { return std::make_unique<QtPeriodicTimer>(); };
}

VexaAppState::~VexaAppState() { dispose(); }

void VexaAppState::initState() {
    QPointer<VexaAppState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadSettings();
    });
}

namespace {

// What a window's start reads of the settings every window shares.
struct SharedSettings {
    std::optional<double> scale;
    std::optional<QString> language;
    std::optional<QString> home;
};

}  // namespace

void VexaAppState::loadSettings() {
    // Left to run: it ends in a later turn once the project's files are prepared.
    QCoro::Task<> loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<> VexaAppState::load() {
    const QPointer<VexaAppState> self(this);
    // Held across the waits: the store this start read stays alive whatever happens meanwhile.
    const std::shared_ptr<platform::PreferenceStore> prefs = AppPreferences::shared();
    // The settings that every window shares are files too, read on the preferences' queue.
    QCoro::Task<SharedSettings> reading = runFileWork(prefs->filePath(), m_fileWork, [] {
        // A retry must see what the user fixed in the meantime.
        AppPreferences::reload();
        return SharedSettings{UiFontSettings::read(), UiLanguageSettings::read(),
                              VexaHomeService().loadHomePath()};
    });
    const SharedSettings shared = co_await std::move(reading);
    if (!self || !m_mounted)
        co_return;
    const std::optional<double>& sharedScale = shared.scale;
    const std::optional<QString>& sharedLanguage = shared.language;
    const std::optional<QString>& home = shared.home;

    // Another window may hold a workbook's lock for seconds: the window goes on drawing meanwhile.
    platform::Clock* clock = m_clock;
    const QString file = home ? projectPreparationFile(*home) : QString();
    QCoro::Task<SavedProjectPreparation> preparing =
        runFileWork(file, m_fileWork, [home, clock] { return prepareSavedProject(home, *clock); });
    const SavedProjectPreparation prepared = co_await std::move(preparing);
    if (!self || !m_mounted)
        co_return;
    const std::optional<QString>& failure = prepared.failure;

    m_loading = false;
    m_loadError = failure;
    m_homePath = home;
    m_appearance = prefs->getString(preference_keys::kAppearance).value_or(kDefaultAppearance);
    m_fontScale = sharedScale ? *sharedScale
                              : prefs->getDouble(preference_keys::kFontScale).value_or(kDefaultFontScale);
    m_language = sharedLanguage ? *sharedLanguage
                                : prefs->getString(preference_keys::kLanguage).value_or(kDefaultLanguage);
    // "VexaAI" was the program's own name stored by early versions, not a name the user chose.
    const QString storedName =
        prefs->getString(preference_keys::kAssistantName).value_or(kDefaultAssistantName);
    m_assistantName = storedName == QLatin1String("VexaAI") ? kDefaultAssistantName : storedName;
    m_chatQaSavingEnabled = prefs->getBool(preference_keys::kChatQaSavingEnabled).value_or(false);
    m_communicationSchedulingEnabled =
        prefs->getBool(preference_keys::kCommunicationSchedulingEnabled).value_or(false);
    emit changed();

    // Told once, whatever else the load found: without it a lost project choice would just
    // look like a first start.
    if (const std::optional<QString> copy = prefs->takeDamagedFileCopy())
        postNotice(kDamagedSettingsNotice.arg(QDir::toNativeSeparators(*copy)));
    if (const std::optional<QString> reason = prefs->takeReadFailure())
        postNotice(kUnreadableSettingsNotice.arg(QDir::toNativeSeparators(prefs->filePath()), *reason));
    tellUnsavedSettings();
    postNotice(prepared.notice);
    startSync();
}

void VexaAppState::startSync() {
    if (m_syncTimer)
        return;
    m_syncTimer = m_timerFactory();
    // How a font scale, language, look, project or toggle chosen in one window reaches every
    // other window process.
    m_syncTimer->start(std::chrono::milliseconds(kSyncIntervalMs), [this] { syncSharedUiSettings(); });
}

void VexaAppState::syncSharedUiSettings() {
    if (m_syncBusy)
        return;
    m_syncBusy = true;
    // The font and language files are looked at, and read when another window changed them, as
    // file work: a window's tick never waits on a file. The next tick skips until it is back.
    using Shared = std::pair<std::optional<double>, std::optional<QString>>;
    const auto read = std::make_shared<Shared>();
    const QPointer<VexaAppState> self(this);
    const quint64 changes = m_ownUiSettingChanges;
    queueFileWork(
        UiFontSettings::filePath(), m_fileWork,
        [read] {
            *read = Shared{UiFontSettings::read(), UiLanguageSettings::read()};
        },
        [self, read, changes] {
            if (!self)
                return;
            // This window's own choice made meanwhile is newer than what was read.
            if (self->m_ownUiSettingChanges != changes)
                *read = Shared{};
            self->adoptSharedUiSettings(read->first, read->second);
        },
        [self](const QString&) {
            // A failed read leaves the state as it was; the next tick tries again.
            if (self)
                self->m_syncBusy = false;
        });
}

void VexaAppState::adoptSharedUiSettings(const std::optional<double>& scale,
                                         const std::optional<QString>& language) {
    try {
        // What another window changed is adopted once read, off this thread in the program.
        AppPreferences::instance().refreshIfChanged();
        // Also what another part of this window failed to save, or kept behind another window's
        // lock and saved later.
        tellUnsavedSettings();
        for (const QString& notice : platform::takeSharedFileNotices())
            postNotice(notice);
        if (m_mounted) {
            const bool scaleChanged = scale && std::abs(*scale - m_fontScale) > 0.001;
            const bool languageChanged = language && *language != m_language;
            if (scaleChanged)
                m_fontScale = *scale;
            if (languageChanged)
                m_language = *language;
            const bool preferencesChanged = !m_loading && adoptSharedPreferences();
            // Adopted only: the preference store and Settings.xlsx stay as this window has them.
            if (scaleChanged || languageChanged || preferencesChanged)
                emit changed();
        }
    } catch (const std::exception&) {
        // A failed read leaves the state as it was; the next tick tries again.
    }
    m_syncBusy = false;
}

bool VexaAppState::adoptSharedPreferences() {
    const platform::PreferenceStore& prefs = AppPreferences::instance();
    bool adopted = false;
    const auto adopt = [&adopted](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            adopted = true;
        }
    };
    adopt(m_appearance, prefs.getString(preference_keys::kAppearance).value_or(m_appearance));
    adopt(m_chatQaSavingEnabled, prefs.getBool(preference_keys::kChatQaSavingEnabled).value_or(false));
    adopt(m_communicationSchedulingEnabled,
          prefs.getBool(preference_keys::kCommunicationSchedulingEnabled).value_or(false));
    // A window that shows why its project failed to load keeps that until the user acts.
    if (!m_loadError)
        if (const std::optional<QString> home = m_homeService.loadHomePath())
            adopt(m_homePath, home);
    return adopted;
}

void VexaAppState::dispose() {
    m_mounted = false;
    if (m_syncTimer)
        m_syncTimer->stop();
}

void VexaAppState::postNotice(const QString& text) {
    if (text.isEmpty() || m_postedNotices.contains(text))
        return;
    // The notices of one turn are shown as one: the window shows one notice at a time, and a
    // second one posted in the same turn replaced the first, which the preference store then
    // counted as told (a failed save at the first start was never seen).
    m_postedNotices.append(text);
    if (m_postedNotices.size() > 1)
        return;
    QPointer<VexaAppState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const QString joined = std::exchange(self->m_postedNotices, {}).join(u' ');
        if (self->m_mounted)
            emit self->noticeRequested(joined);
    });
}

void VexaAppState::tellUnsavedSettings() {
    if (const std::optional<QString> why = AppPreferences::instance().takeWriteFailure())
        postNotice(kUnsavedSettingsNotice.arg(*why));
}

void VexaAppState::setAppearance(const QString& appearance) {
    if (!AppPreferences::instance().setString(preference_keys::kAppearance, appearance))
        tellUnsavedSettings();
    if (m_mounted) {
        m_appearance = appearance;
        emit changed();
    }
    saveHomeSettings();
}

void VexaAppState::setAssistantName(const QString& name) {
    // One cleaning for the preference, the profile file and Settings.xlsx, so they agree.
    const QString cleaned = SessionProfileService::cleanName(name);
    const QPointer<VexaAppState> self(this);
    queueFileWork(
        projectPreparationFile(m_homePath.value_or(QString())), m_fileWork,
        [cleaned] { SessionProfileService().save(cleaned); }, {},
        [self](const QString& error) {
            if (self)
                self->postNotice(error);
        });
    if (!AppPreferences::instance().setString(preference_keys::kAssistantName, cleaned))
        tellUnsavedSettings();
    if (m_mounted) {
        m_assistantName = cleaned;
        emit changed();
    }
    saveHomeSettings();
}

void VexaAppState::writeSharedUiSetting(std::function<void()> write) {
    // Written under the file's lock, which another window may hold: file work, in the one queue the
    // tick reads both files in, so a read queued after this choice finds it.
    queueFileWork(UiFontSettings::filePath(), m_fileWork, std::move(write));
    ++m_ownUiSettingChanges;
}

void VexaAppState::setFontScale(double scale) {
    if (!AppPreferences::instance().setDouble(preference_keys::kFontScale, scale))
        tellUnsavedSettings();
    writeSharedUiSetting([scale] { UiFontSettings::write(scale); });
    if (m_mounted) {
        m_fontScale = scale;
        emit changed();
    }
    saveHomeSettings();
}

void VexaAppState::setLanguage(const QString& language) {
    if (!AppLanguage::isLanguageName(language))
        return;
    if (!AppPreferences::instance().setString(preference_keys::kLanguage, language))
        tellUnsavedSettings();
    writeSharedUiSetting([language] { UiLanguageSettings::write(language); });
    if (m_mounted) {
        m_language = language;
        emit changed();
    }
}

void VexaAppState::setChatQaSavingEnabled(bool enabled) {
    setDeveloperToggle(preference_keys::kChatQaSavingEnabled, m_chatQaSavingEnabled, enabled);
}

void VexaAppState::setCommunicationSchedulingEnabled(bool enabled) {
    setDeveloperToggle(preference_keys::kCommunicationSchedulingEnabled, m_communicationSchedulingEnabled,
                       enabled);
}

void VexaAppState::resetDeveloperToggles() {
    platform::PreferenceStore& prefs = AppPreferences::instance();
    for (const QString& key :
         {preference_keys::kChatQaSavingEnabled, preference_keys::kCommunicationSchedulingEnabled})
        if (!prefs.remove(key))
            tellUnsavedSettings();
    m_chatQaSavingEnabled = false;
    m_communicationSchedulingEnabled = false;
}

void VexaAppState::setDeveloperToggle(const QString& key, bool& field, bool enabled) {
    if (!AppPreferences::instance().setBool(key, enabled))
        tellUnsavedSettings();
    if (m_mounted && field != enabled) {
        field = enabled;
        emit changed();
    }
}

void VexaAppState::setVexaHomePath(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // A switch never makes the folder: the activation would fill a mistyped path with a new
    // project. The caller tells the user why nothing changed.
    if (!QFileInfo(absolute).isDir())
        throw FileSystemError(VexaHomeService::kProjectFolderMissingMessage);
    if (!m_homeService.setHomePath(absolute, VexaHomeService::lastNonEmptySegment(absolute), false))
        tellUnsavedSettings();
    if (m_mounted) {
        m_homePath = absolute;
        m_loadError.reset();
        emit changed();
    }
    // The home shell already works on the new project while its files are prepared.
    QPointer<VexaAppState> self(this);
    QTimer::singleShot(0, this, [self, absolute] {
        if (self && self->m_mounted)
            self->finishProjectActivation(absolute);
    });
}

void VexaAppState::saveHomeSettings() {
    // Settings.xlsx is replaced under its lock, which another window may hold: file work, in the
    // queue the project's preparation (which writes it too) runs in.
    const QPointer<VexaAppState> self(this);
    VexaHomeService home = m_homeService;
    queueFileWork(
        projectPreparationFile(m_homePath.value_or(QString())), m_fileWork,
        [home, appearance = m_appearance, name = m_assistantName, scale = m_fontScale]() mutable {
            home.writeSettings(appearance, name, scale);
        },
        {},
        [self](const QString& error) {
            if (self)
                self->postNotice(error);
        });
}

QCoro::Task<> VexaAppState::createFirstProject(QString projectPath, QString projectName,
                                               QString assistantName) {
    const QPointer<VexaAppState> self(this);
    ProjectLook look;
    look.appearance = m_appearance;
    look.assistantName = SessionProfileService::cleanName(assistantName);
    look.fontScale = m_fontScale;
    platform::Clock* clock = m_clock;
    QCoro::Task<QString> preparing =
        runFileWork(projectPreparationFile(projectPath), m_fileWork, [projectPath, projectName, look, clock] {
            return prepareFirstProject(projectPath, projectName, look, *clock);
        });
    const QString notice = co_await std::move(preparing);
    if (!self || !m_mounted)
        co_return;
    m_homePath = m_homeService.loadHomePath().value_or(projectPath);
    m_assistantName = look.assistantName;
    m_loadError.reset();
    emit changed();
    postNotice(notice);
    tellUnsavedSettings();
}

void VexaAppState::finishProjectActivation(const QString& projectPath) {
    // Left to run: the notice follows once the files are prepared.
    QCoro::Task<> activating = activate(projectPath);
    Q_UNUSED(activating);
}

QCoro::Task<> VexaAppState::activate(QString projectPath) {
    const QPointer<VexaAppState> self(this);
    ProjectLook look;
    look.appearance = m_appearance;
    look.assistantName = m_assistantName;
    look.fontScale = m_fontScale;
    platform::Clock* clock = m_clock;
    QCoro::Task<QString> preparing =
        runFileWork(projectPreparationFile(projectPath), m_fileWork, [projectPath, look, clock] {
            return prepareProjectActivation(projectPath, look, *clock);
        });
    const QString notice = co_await std::move(preparing);
    if (self && m_mounted)
        postNotice(notice);
}

void VexaAppState::retryLoad() {
    if (!m_mounted)
        return;
    m_loading = true;
    m_loadError.reset();
    emit changed();
    initState();
}

void VexaAppState::chooseProject(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return;
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    try {
        if (!m_homeService.setHomePath(absolute, VexaHomeService::lastNonEmptySegment(absolute), false))
            tellUnsavedSettings();
    } catch (const std::exception& error) {
        postNotice(serviceErrorText(error));
        return;
    }
    retryLoad();
}

}  // namespace vexa::app
