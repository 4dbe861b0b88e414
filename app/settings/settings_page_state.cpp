#include "app/settings/settings_page_state.h"

#include "app/kit/answer_settings.h"
#include "app/kit/app_desktop.h"
#include "app/kit/app_preferences.h"
#include "app/kit/preference_keys.h"
#include "app/kit/service_error.h"
#include "app/settings/create_project_dialog.h"
#include "app/settings/settings_dialogs.h"
#include "app/settings/settings_texts.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/plain_label.h"
#include "platform/shell.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace texts = settings_texts;

namespace {

// A project's managed folder and its working folders: choosing one of them instead of the
// project folder itself is refused.
const QStringList kManagedNames{QStringLiteral("vexaai"),      QStringLiteral("temp"),
                                QStringLiteral("attachments"), QStringLiteral("knowledge"),
                                QStringLiteral("backup"),      QStringLiteral("sessionq&a"),
                                QStringLiteral("traffic")};

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

// The folder that holds `path`, for a path with or without trailing separators.
QString parentOf(const QString& path) {
    QString p = path;
    while (p.size() > 1 && isSeparator(p.back()))
        p.chop(1);
    return QFileInfo(p).absolutePath();
}

// Whether the folder already holds what VexaAI keeps in a project, first match wins.
bool looksLikeProject(const QString& folder) {
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("VexaAI"))).isDir() ||
           QFileInfo(dir.filePath(QStringLiteral("Bridge.xlsx"))).isFile() ||
           QFileInfo(dir.filePath(QStringLiteral("Settings.xlsx"))).isFile() ||
           QFileInfo(dir.filePath(QStringLiteral("Attachments"))).isDir();
}

QCoro::Task<std::optional<QString>> nativeFolder(QWidget* host, QString title, QString startFolder) {
    return chooseExistingFolder(host, std::move(title), std::move(startFolder));
}

}  // namespace

SettingsPageState::SettingsPageState(SettingsPageArgs args, SettingsPageEnvironment environment,
                                     QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_environment(std::move(environment)),
      m_promptFilePaths(PromptFileService::kSlotCount) {
    if (!m_environment.clock)
        m_environment.clock = &platform::SystemClock::instance();
    if (!m_environment.chooseFolder)
        m_environment.chooseFolder = &nativeFolder;
    if (!m_environment.chooseFile)
        m_environment.chooseFile = [this](QWidget* host, QString title) {
            return chooseExistingFile(host, std::move(title), QStringLiteral("Excel workbooks (*.xlsx)"),
                                      m_args.homePath);
        };
    loadPromptFiles();
    loadCleanBackgroundPreference();
}

void SettingsPageState::setArgs(SettingsPageArgs args) {
    const bool otherProject = args.homePath.trimmed() != m_args.homePath.trimmed();
    m_args = std::move(args);
    // The slots and their tooltips follow the project the window works on now.
    if (otherProject)
        loadPromptFiles();
    emit changed();
}

bool SettingsPageState::fontScaleSelected(double value, double scale) {
    return std::abs(value - scale) < 0.001;
}

QString SettingsPageState::projectNameFromPath(const QString& path) {
    const QString segment = VexaHomeService::lastNonEmptySegment(path);
    return segment.isEmpty() ? path : segment;
}

void SettingsPageState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

void SettingsPageState::notice(const QString& text) {
    // Posted, so a notice raised while the page is being built still finds its listener.
    QPointer<SettingsPageState> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (self)
            emit self->noticeRequested(text, kNoticeDuration);
    });
}

void SettingsPageState::handOn(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        notice(serviceErrorText(error));
    }
}

// ---- Dialogs

QCoro::Task<bool> SettingsPageState::confirm(QString key, std::optional<QString> title, QString text,
                                             QString no, QString yes, OutsideClick outsideClick, int width) {
    QLabel* content = plainTextLabel(text);
    QCoro::Task<std::optional<int>> asked = askSettingsDialog(
        m_host, {key, std::move(title), content, width, {no, yes}, m_args.language, outsideClick});
    const std::optional<int> answer = co_await asked;
    co_return answer == 1;
}

QCoro::Task<> SettingsPageState::inform(QString key, QString title, QString text) {
    SettingsDialogSetup setup{key, std::move(title), selectableText(text), 0, {texts::kOk}, m_args.language};
    setup.outsideClick = OutsideClick::cancels;
    QCoro::Task<std::optional<int>> asked = askSettingsDialog(m_host, std::move(setup));
    co_await asked;
}

QCoro::Task<> SettingsPageState::showProjectOpened(QString path) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainTextLabel(texts::kProjectChangedTo));
    auto* shown = static_cast<QLabel*>(selectableText(path, kOpenedKey + QStringLiteral("-path")));
    QFont large = shown->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    shown->setFont(large);
    layout->addWidget(shown);
    QCoro::Task<std::optional<int>> asked = askSettingsDialog(
        m_host, {kOpenedKey, std::nullopt, content, kOpenedDialogWidth, {texts::kOk}, m_args.language});
    co_await asked;
}

QCoro::Task<> SettingsPageState::showProjectFileInfo() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(kFileInfoMaxHeight);
    scroll->setWidget(selectableText(texts::projectFileInfo(), kFileInfoKey + QStringLiteral("-text")));
    SettingsDialogSetup setup{kFileInfoKey,   texts::kFileInfoTitle, scroll,
                              kFileInfoWidth, {texts::kClose},       m_args.language};
    setup.outsideClick = OutsideClick::cancels;
    QCoro::Task<std::optional<int>> asked = askSettingsDialog(m_host, std::move(setup));
    co_await asked;
}

// ---- Projects

QCoro::Task<> SettingsPageState::openProject() {
    if (m_busy)
        co_return;
    const QPointer<SettingsPageState> self(this);
    QCoro::Task<bool> confirmation =
        confirm(kConfirmSwitchKey, texts::kChangeProjectTitle, texts::kChangeProjectText, texts::kCancel,
                texts::kContinue, OutsideClick::cancels);
    const bool confirmed = co_await confirmation;
    if (!self || !confirmed)
        co_return;

    QString start;
    if (hasProject())
        start = parentOf(m_args.homePath.trimmed());
    else
        start = m_homeService.loadProjectRootPath().value_or(QString());
    QCoro::Task<std::optional<QString>> choice =
        m_environment.chooseFolder(m_host, texts::kFolderDialogTitle, start);
    const std::optional<QString> chosen = co_await choice;
    if (!self || !chosen || chosen->trimmed().isEmpty())
        co_return;
    const QString folder = *chosen;

    const QString name = projectNameFromPath(folder).toLower();
    if (kManagedNames.contains(name)) {
        QCoro::Task<> shown = inform(kOpenFailedKey, texts::kOpenFailedTitle, texts::subfolderRefused(name));
        co_await shown;
        co_return;
    }
    // Opening never makes a folder: one that is gone (or never was) is reported instead.
    if (!QFileInfo(folder).isDir()) {
        QCoro::Task<> shown =
            inform(kOpenFailedKey, texts::kOpenFailedTitle, VexaHomeService::kProjectFolderMissingMessage);
        co_await shown;
        co_return;
    }
    if (!looksLikeProject(folder)) {
        QCoro::Task<bool> question = confirm(
            kInitializeKey, texts::initializeTitle(m_args.language), texts::initializeText(m_args.language),
            texts::cancel(m_args.language), texts::initializeAndOpen(m_args.language), OutsideClick::ignored);
        const bool initialize = co_await question;
        if (!self || !initialize)
            co_return;
    }

    setBusy(true);
    // The question below may end with the page gone: what a failure's text needs is taken now.
    const QString language = m_args.language;
    std::optional<QString> failure;
    try {
        runCallback(m_args.onHomePathChanged, folder);
    } catch (const std::exception& error) {
        failure = serviceErrorText(error);
    }
    if (failure) {
        // The app state left the project as it was; the user learns why.
        setBusy(false);
        QCoro::Task<> shown = inform(kOpenFailedKey, texts::kOpenFailedTitle, *failure);
        co_await shown;
        co_return;
    }
    QCoro::Task<> opened = showProjectOpened(folder);
    co_await opened;
    if (self)
        setBusy(false);
}

QCoro::Task<> SettingsPageState::newProject() {
    if (m_busy)
        co_return;
    const QPointer<SettingsPageState> self(this);
    std::optional<QString> selected;
    if (hasProject())
        selected = m_args.homePath;
    std::optional<QString> root;
    try {
        root = m_homeService.resolveProjectRootPath(selected);
    } catch (const std::exception&) {
        // Only the offered base folder depends on it; the dialog still opens.
    }
    // Where no root is known, new projects go under the home folder.
    const QString rootPath = root.value_or(hasProject() ? m_args.homePath : QDir::homePath());

    QCoro::Task<std::optional<NewProjectRequest>> asked = CreateProjectDialog::ask(
        m_host, {rootPath, &VexaHomeService::validateProjectName, m_args.language, {}});
    const std::optional<NewProjectRequest> request = co_await asked;
    if (!self || !request)
        co_return;

    setBusy(true);
    // The question below may end with the page gone: what a failure's text needs is taken now.
    const QString language = m_args.language;
    std::optional<QString> failure;
    try {
        const QString created =
            m_homeService.createProjectOnly(request->directory, request->drive, request->name);
        QCoro::Task<bool> question =
            confirm(kCreatedKey, texts::kCreatedTitle, texts::createdText(request->name), texts::kNotNow,
                    texts::kOpenProject, OutsideClick::ignored);
        const bool open = co_await question;
        if (!self)
            co_return;
        if (open)
            runCallback(m_args.onHomePathChanged, created);
    } catch (const FileSystemError& error) {
        failure = error.message().startsWith(texts::kFolderExistsPrefix)
                      ? texts::projectFolderExists(language)
                      : error.message();
    } catch (const std::exception& error) {
        failure = texts::kCouldNotCreatePrefix + serviceErrorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        QCoro::Task<> shown = inform(kCreateFailedKey, texts::kCreateFailedTitle, *failure);
        co_await shown;
        if (!self)
            co_return;
    }
    setBusy(false);
}

QCoro::Task<> SettingsPageState::exploreProject() {
    const QString folder = m_args.homePath.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        QCoro::Task<> shown =
            inform(kOpenFailedKey, texts::kOpenFailedTitle, VexaHomeService::kProjectFolderMissingMessage);
        co_await shown;
        co_return;
    }
    platform::Shell* shell = m_environment.shell ? m_environment.shell : AppDesktop::shell();
    const platform::Outcome outcome =
        shell ? shell->startCounterpart(platform::Counterpart::FileManager, folder)
              : platform::Outcome::failure(
                    platform::counterpartMissingText(platform::Counterpart::FileManager, {}));
    if (outcome.ok)
        co_return;
    QCoro::Task<> shown =
        inform(kOpenFailedKey, texts::kOpenFailedTitle, texts::kFileManagerFailedPrefix + outcome.error);
    co_await shown;
}

void SettingsPageState::openHelp() {
    handOn([this] { runCallback(m_args.onOpenHelp, QStringLiteral("settings")); });
}

// ---- Prompt files

void SettingsPageState::loadPromptFiles() {
    const QString project = m_args.homePath.trimmed();
    if (project.isEmpty())
        return;
    try {
        QList<std::optional<QString>> paths = m_promptFileService.paths(project);
        // The standard workbook goes into slot 1 only for the project this process works on,
        // and only into a folder that is there: loading never makes a project folder.
        const bool current = m_homeService.loadHomePath() == project;
        m_promptFilePaths = paths;
        if (!paths.value(0) && current && QFileInfo(project).isDir())
            fillStandardPromptFile(project);
    } catch (const std::exception& error) {
        notice(serviceErrorText(error));
    }
    emit changed();
}

QCoro::Task<> SettingsPageState::fillStandardPromptFile(QString project) {
    const QPointer<SettingsPageState> self(this);
    const FileWork where = m_environment.fileWork ? m_environment.fileWork() : FileWork::OnWorkerThread;
    QString standard;
    try {
        // Made under its lock in the file-work queue: another window holding it never holds the turn.
        QCoro::Task<QString> ensuring = runFileWork(
            where, [service = m_promptFileService]() mutable { return service.ensureStandardFile(); });
        standard = co_await std::move(ensuring);
    } catch (const std::exception& error) {
        if (self)
            notice(serviceErrorText(error));
        co_return;
    }
    if (!self || m_args.homePath.trimmed() != project)
        co_return;
    try {
        m_promptFileService.setPath(project, 1, standard);
        m_promptFilePaths = m_promptFileService.paths(project);
    } catch (const std::exception& error) {
        notice(serviceErrorText(error));
    }
    emit changed();
}

QCoro::Task<> SettingsPageState::selectPromptFile(int slot) {
    if (!hasProject() || slot < 1 || slot > PromptFileService::kSlotCount)
        co_return;
    const QPointer<SettingsPageState> self(this);
    QCoro::Task<std::optional<QString>> choice =
        m_environment.chooseFile(m_host, texts::selectPromptFile(m_args.language, slot));
    const std::optional<QString> chosen = co_await choice;
    if (!self || !chosen || chosen->trimmed().isEmpty())
        co_return;
    try {
        m_promptFileService.setPath(m_args.homePath.trimmed(), slot, chosen);
    } catch (const std::exception& error) {
        notice(serviceErrorText(error));
        co_return;
    }
    loadPromptFiles();
}

// ---- Clean Background

void SettingsPageState::setCleanBackgroundEnabled(bool enabled) {
    platform::PreferenceStore& store = AppPreferences::instance();
    bool saved = store.setBool(preference_keys::kCleanBackgroundEnabled, enabled);
    if (enabled) {
        saved = store.setBool(preference_keys::kCleanBackgroundTemporarilyClosed, false) && saved;
        // Every press is a new request, also two within one clock tick: the launcher acts on
        // a value that differs from the last one it handled.
        const qint64 now = m_environment.clock->now().toMSecsSinceEpoch() * 1000;
        const qint64 stored = store.getInt(preference_keys::kCleanBackgroundReopenRequest).value_or(0);
        m_lastReopenRequest = std::max({now, stored + 1, m_lastReopenRequest + 1});
        saved = store.setInt(preference_keys::kCleanBackgroundReopenRequest, m_lastReopenRequest) && saved;
    }
    m_cleanBackgroundEnabled = enabled;
    if (!saved)
        notice(texts::kCleanBackgroundNotSaved);
    emit changed();
}

std::optional<QString> SettingsPageState::unsavedReason() const {
    const platform::PreferenceStore& store = AppPreferences::instance();
    if (!store.lastWriteFailed())
        return std::nullopt;
    return store.writeFailure().value_or(QStringLiteral(
        "Another VexaAI window has held the preferences for too long; they are saved once it lets go."));
}

void SettingsPageState::loadCleanBackgroundPreference() {
    // Other window processes write the store.
    AppPreferences::reload();
    m_cleanBackgroundEnabled =
        AppPreferences::instance().getBool(preference_keys::kCleanBackgroundEnabled).value_or(false);
    emit changed();
}

// ---- Answers

int SettingsPageState::answerReadBoundMinutes() const { return int(AnswerSettings::readBound().count()); }

void SettingsPageState::setAnswerReadBoundMinutes(int minutes) {
    AnswerSettings::setReadBound(std::chrono::minutes(minutes));
    emit changed();
}

QString SettingsPageState::compareInstruction() const { return AnswerSettings::compareInstruction(); }

void SettingsPageState::setCompareInstruction(const QString& instruction) {
    AnswerSettings::setCompareInstruction(instruction);
    emit changed();
}

QString SettingsPageState::restoreCompareInstruction() {
    AnswerSettings::setCompareInstruction(QString());
    emit changed();
    return AnswerSettings::defaultCompareInstruction();
}

QString SettingsPageState::judgeRubric() const { return AnswerSettings::judgeRubric(); }

void SettingsPageState::setJudgeRubric(const QString& rubric) {
    AnswerSettings::setJudgeRubric(rubric);
    emit changed();
}

QString SettingsPageState::restoreJudgeRubric() {
    AnswerSettings::setJudgeRubric(QString());
    emit changed();
    return AnswerSettings::defaultJudgeRubric();
}

// ---- Chips

void SettingsPageState::chooseAppearance(const QString& appearance) {
    handOn([this, &appearance] { runCallback(m_args.onAppearanceChanged, appearance); });
}

void SettingsPageState::chooseFontScale(double scale) {
    handOn([this, scale] { runCallback(m_args.onFontScaleChanged, scale); });
}

void SettingsPageState::chooseLanguage(const QString& language) {
    handOn([this, &language] { runCallback(m_args.onLanguageChanged, language); });
}

}  // namespace vexa::app
