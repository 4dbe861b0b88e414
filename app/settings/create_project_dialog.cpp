#include "app/settings/create_project_dialog.h"

#include "app/ui/dialog_finish.h"

#include "app/kit/app_language.h"
#include "app/kit/file_io.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/vexa_home_service.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

namespace {

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

// The folder without trailing separators, so that the root "/" becomes the empty text and
// "<stem>/<rest>" reads right for every drive.
QString stem(const QString& folder) {
    QString s = QDir::cleanPath(folder);
    while (!s.isEmpty() && isSeparator(s.back()))
        s.chop(1);
    return s;
}

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Whether `path` (absolute, clean) is `folder` or lies below it.
bool liesUnder(const QString& path, const QString& folder) {
    const QString base = stem(folder);
    return (!base.isEmpty() && path == base) || path.startsWith(base + QDir::separator());
}

// The path field as the preview shows it: trimmed, no separators at either end, and every
// inner run of "\" and "/" one native separator.
QString normalisedDirectory(const QString& text) {
    QString folder = text.trimmed();
    while (!folder.isEmpty() && isSeparator(folder.front()))
        folder.remove(0, 1);
    while (!folder.isEmpty() && isSeparator(folder.back()))
        folder.chop(1);
    static const QRegularExpression separatorRuns(QStringLiteral("[\\\\/]+"));
    return folder.replace(separatorRuns, QString(QDir::separator()));
}

// Without drives of the caller's: the folder new projects go into first, where it exists and is
// not one of the others (it is where the user chose to keep projects), then the defaults.
CreateProjectDialogArgs withDefaultDrives(CreateProjectDialogArgs args) {
    if (!args.drives.isEmpty())
        return args;
    args.drives = defaultProjectDrives();
    const QString root = args.rootPath.trimmed();
    if (root.isEmpty() || !QFileInfo(root).isAbsolute() || !QFileInfo(root).isDir())
        return args;
    const QString folder = stem(absoluteClean(root));
    const bool offered = std::any_of(args.drives.cbegin(), args.drives.cend(),
                                     [&folder](const ProjectDrive& d) { return stem(d.folder) == folder; });
    if (!offered && !folder.isEmpty())
        args.drives.prepend({folder + QDir::separator(), folder});
    return args;
}

}  // namespace

QList<ProjectDrive> defaultProjectDrives() {
    const QString home = stem(QDir::homePath());
    const QString root = QDir::rootPath();
    QList<ProjectDrive> drives;
    if (!home.isEmpty())
        drives.append({home + QDir::separator(), home});
    drives.append({root, root});
    return drives;
}

// ---- State

CreateProjectDialogState::CreateProjectDialogState(CreateProjectDialogArgs args, QObject* parent)
    : QObject(parent), m_args(withDefaultDrives(std::move(args))) {
    if (!m_args.validateName)
        m_args.validateName = &VexaHomeService::validateProjectName;

    // The offered folder that holds the projects folder is taken; the folders below it are not
    // copied into the path field. A root under none of them starts on the first one.
    m_drive = m_args.drives.first().folder;
    const QString root = m_args.rootPath.trimmed();
    if (!root.isEmpty()) {
        const QString absolute = absoluteClean(root);
        for (const ProjectDrive& candidate : std::as_const(m_args.drives)) {
            if (liesUnder(absolute, candidate.folder)) {
                m_drive = candidate.folder;
                break;
            }
        }
    }
}

QString CreateProjectDialogState::t(const QString& english, const QString& traditionalChinese,
                                    const QString& simplifiedChinese, const QString& spanish) const {
    return AppLanguage::t(m_args.language, english, traditionalChinese, simplifiedChinese, spanish);
}

bool CreateProjectDialogState::canCreateProject() const { return !m_projectName.trimmed().isEmpty(); }

QString CreateProjectDialogState::previewPath() const {
    const QString folder = normalisedDirectory(m_directory);
    const QString name = m_projectName.trimmed();
    QString base = stem(m_drive) + QDir::separator();
    if (!folder.isEmpty())
        base += folder + QDir::separator();
    return base + (name.isEmpty() ? kNamePlaceholder : name);
}

void CreateProjectDialogState::setError(const std::optional<QString>& text) {
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit changed();
}

void CreateProjectDialogState::setDrive(const QString& folder) {
    const bool known = std::any_of(m_args.drives.cbegin(), m_args.drives.cend(),
                                   [&folder](const ProjectDrive& d) { return d.folder == folder; });
    if (!known)
        return;
    m_drive = folder;
    m_errorText.reset();
    emit changed();
}

void CreateProjectDialogState::setDirectory(const QString& text) {
    m_directory = text;
    m_errorText.reset();
    emit changed();
}

void CreateProjectDialogState::setProjectName(const QString& text) {
    m_projectName = text;
    m_errorText.reset();
    emit changed();
}

std::optional<NewProjectRequest> CreateProjectDialogState::submit() {
    // The validator sees the name as typed; it trims for itself.
    if (const std::optional<QString> problem = m_args.validateName(m_projectName)) {
        setError(problem);
        return std::nullopt;
    }
    const QString directory = m_directory.trimmed();
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"|?*]"));
    if (directory.contains(forbidden) || containsControlCharacter(directory)) {
        setError(t(
            QStringLiteral("The directory contains a character that file names cannot use."),
            QStringLiteral("目錄包含檔案名稱無法使用的字元。"),
            QStringLiteral("目录包含文件名无法使用的字符。"),
            QStringLiteral("El directorio contiene un carácter que los nombres de archivo no pueden usar.")));
        return std::nullopt;
    }
    return NewProjectRequest{m_drive, directory, m_projectName.trimmed()};
}

QString CreateProjectDialogState::folderDialogTitle() const {
    return t(QStringLiteral("Select a folder under %1 or %2"), QStringLiteral("選擇 %1 或 %2 下的資料夾"),
             QStringLiteral("选择 %1 或 %2 下的文件夹"), QStringLiteral("Seleccione una carpeta en %1 o %2"))
        .arg(m_args.drives.first().label, m_args.drives.last().label);
}

QCoro::Task<> CreateProjectDialogState::browseDirectory() {
    if (!m_picker)
        co_return;
    const QPointer<CreateProjectDialogState> self(this);
    const ProjectFolderPicker picker = m_picker;
    const std::optional<QString> chosen = co_await picker(folderDialogTitle());
    // The dialog may have been closed while the folder dialog was open.
    if (!self)
        co_return;
    applyChosenFolder(chosen);
}

void CreateProjectDialogState::applyChosenFolder(const std::optional<QString>& chosen) {
    if (!chosen || chosen->trimmed().isEmpty())
        return;
    const QString folder = absoluteClean(chosen->trimmed());
    for (const ProjectDrive& candidate : std::as_const(m_args.drives)) {
        if (!liesUnder(folder, candidate.folder))
            continue;
        m_drive = candidate.folder;
        m_directory = folder.mid(stem(candidate.folder).size() + 1);
        m_errorText.reset();
        emit changed();
        return;
    }
    setError(t(QStringLiteral("Please select a folder under %1 or %2."),
               QStringLiteral("請選擇 %1 或 %2 下的資料夾。"), QStringLiteral("请选择 %1 或 %2 下的文件夹。"),
               QStringLiteral("Seleccione una carpeta en %1 o %2."))
                 .arg(m_args.drives.first().label, m_args.drives.last().label));
}

// ---- Dialog

namespace {

// The content keeps its width whatever its texts would like.
class DialogContent final : public QWidget {
public:
    QSize sizeHint() const override {
        QSize size = QWidget::sizeHint();
        size.setWidth(CreateProjectDialog::kContentWidth);
        return size;
    }
    QSize minimumSizeHint() const override {
        QSize size = QWidget::minimumSizeHint();
        size.setWidth(std::min(size.width(), CreateProjectDialog::kContentWidth));
        return size;
    }
};

QLabel* plainLabel(const QString& text, const QString& objectName = {}) {
    return plainTextLabel(text, nullptr, objectName);
}

// The shield beside the reassurance note, in the theme's primary colour.
QPixmap shieldMark(const QColor& colour) {
    constexpr int kSize = 22;
    if (MaterialIcons::shared().hasIcon(QStringLiteral("shield")))
        return MaterialIcons::shared().pixmap(QStringLiteral("shield"), kSize, colour);
    QPixmap pixmap(kSize * 2, kSize * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(11, 2);
    shield.lineTo(19, 5);
    shield.lineTo(19, 10.5);
    shield.cubicTo(19, 15.5, 15.5, 19, 11, 20.5);
    shield.cubicTo(6.5, 19, 3, 15.5, 3, 10.5);
    shield.lineTo(3, 5);
    shield.closeSubpath();
    painter.fillPath(shield, colour);
    return pixmap;
}

}  // namespace

struct CreateProjectDialog::Controls {
    QLabel* title = nullptr;
    QWidget* content = nullptr;
    QComboBox* drive = nullptr;
    QLineEdit* directory = nullptr;
    QLineEdit* name = nullptr;
    QLabel* preview = nullptr;
    QLabel* error = nullptr;
    QLabel* shield = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* create = nullptr;
};

CreateProjectDialog::Controls CreateProjectDialog::buildControls(const CreateProjectDialogArgs& args) {
    const auto t = [&args](const char* english, const char* traditionalChinese, const char* simplifiedChinese,
                           const char* spanish) {
        return AppLanguage::t(args.language, QString::fromUtf8(english),
                              QString::fromUtf8(traditionalChinese), QString::fromUtf8(simplifiedChinese),
                              QString::fromUtf8(spanish));
    };
    Controls c;
    c.title = DraggableDialog::titleLabel(
        t("Create New Project", "建立新專案", "创建新项目", "Crear proyecto nuevo"));
    c.title->setObjectName(QStringLiteral("create-project-title"));

    c.content = new DialogContent;
    c.content->setObjectName(QStringLiteral("create-project-content"));
    c.content->setMaximumWidth(kContentWidth);
    auto* layout = new QVBoxLayout(c.content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    layout->addWidget(
        plainLabel(t("Choose a folder, then enter the new project name. A directory path under the "
                     "folder is optional.",
                     "請選擇資料夾，然後輸入新專案名稱。資料夾下的目錄路徑可省略。",
                     "请选择文件夹，然后输入新项目名称。文件夹下的目录路径为可选。",
                     "Elija una carpeta y luego escriba el nombre del proyecto nuevo. La ruta de "
                     "un directorio en la carpeta es opcional."),
                   QStringLiteral("create-project-intro")));

    // Drive, path and Browse in one row, each field under its caption.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const auto captioned = [](const QString& caption, QWidget* field) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* label = plainLabel(caption);
        label->setBuddy(field);
        column->addWidget(label);
        column->addWidget(field);
        return column;
    };
    c.drive = new QComboBox;
    c.drive->setObjectName(QStringLiteral("create-project-drive"));
    c.drive->setMinimumWidth(130);
    // A long projects folder is shortened in the box; its list and tooltip show it whole.
    c.drive->setMaximumWidth(260);
    for (const ProjectDrive& d : args.drives) {
        c.drive->addItem(d.label, d.folder);
        c.drive->setItemData(c.drive->count() - 1, d.label, Qt::ToolTipRole);
    }
    row->addLayout(captioned(t("Folder", "資料夾", "文件夹", "Carpeta"), c.drive));
    c.directory = new QLineEdit;
    c.directory->setObjectName(QStringLiteral("create-project-path"));
    c.directory->setPlaceholderText(
        t("Example: MyProject", "範例：MyProject", "示例：MyProject", "Ejemplo: MyProject"));
    row->addLayout(
        captioned(t("Path (optional)", "路徑（選填）", "路径（可选）", "Ruta (opcional)"), c.directory), 1);
    c.browse = new QPushButton(t("Browse…", "瀏覽…", "浏览…", "Examinar…"));
    c.browse->setObjectName(QStringLiteral("create-project-browse"));
    row->addWidget(c.browse, 0, Qt::AlignBottom);
    layout->addLayout(row);

    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    c.shield = new QLabel;
    c.shield->setObjectName(QStringLiteral("create-project-shield"));
    c.shield->setFixedSize(22, 22);
    note->addWidget(c.shield, 0, Qt::AlignTop);
    note->addWidget(
        plainLabel(
            t("The existing Parent Folder will not be changed or deleted. VexaAI creates a new "
              "folder inside it and will not overwrite an existing project folder.",
              "現有的上層資料夾不會被變更或刪除。VexaAI 會在其中建立新資料夾，且不會覆寫現有的專案資料夾。",
              "现有的上级文件夹不会被更改或删除。VexaAI 会在其中创建新文件夹，且不会覆盖现有的项目文件夹。",
              "La carpeta principal existente no se modificará ni se eliminará. VexaAI crea "
              "una carpeta nueva dentro de ella y no sobrescribirá una carpeta de proyecto "
              "existente."),
            QStringLiteral("create-project-note")),
        1);
    layout->addLayout(note);

    c.name = new QLineEdit;
    c.name->setObjectName(QStringLiteral("create-project-name"));
    layout->addLayout(
        captioned(t("New Project Name", "新專案名稱", "新项目名称", "Nombre del proyecto nuevo"), c.name));

    layout->addWidget(plainLabel(
        t("Project will be created at:", "專案將建立於：", "项目将创建于：", "El proyecto se creará en:")));
    c.preview = plainLabel(QString(), QStringLiteral("create-project-preview"));
    c.preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(c.preview);

    c.error = plainLabel(QString(), QStringLiteral("create-project-error"));
    c.error->hide();
    layout->addWidget(c.error);

    c.cancel = new QPushButton(t("Cancel", "取消", "取消", "Cancelar"));
    c.cancel->setObjectName(QStringLiteral("create-project-cancel"));
    c.create = new QPushButton(t("Create Project", "建立專案", "创建项目", "Crear proyecto"));
    c.create->setObjectName(QStringLiteral("create-project-submit"));
    markFilledButton(c.create);
    // Enter belongs to the name field alone: no button of the dialog is pressed by it.
    for (QPushButton* button : {c.browse, c.cancel, c.create}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    return c;
}

DraggableDialogOptions CreateProjectDialog::optionsFor(const Controls& controls) {
    DraggableDialogOptions options;
    options.title = controls.title;
    options.content = controls.content;
    options.actions = {controls.cancel, controls.create};
    return options;
}

namespace {

QCoro::Task<std::optional<QString>> pickFolder(QPointer<CreateProjectDialog> dialog, QString title) {
    if (!dialog || !dialog->isVisible())
        co_return std::nullopt;
    const std::optional<QString> chosen = co_await chooseExistingFolder(dialog, title, QString());
    if (!dialog || !dialog->isVisible())
        co_return std::nullopt;
    co_return chosen;
}

}  // namespace

CreateProjectDialog::CreateProjectDialog(QWidget* parent, CreateProjectDialogArgs args)
    : CreateProjectDialog(parent, withDefaultDrives(args), buildControls(withDefaultDrives(args))) {}

CreateProjectDialog::CreateProjectDialog(QWidget* parent, CreateProjectDialogArgs args,
                                         const Controls& controls)
    : DraggableDialog(parent, optionsFor(controls)), m_drive(controls.drive), m_directory(controls.directory),
      m_name(controls.name), m_preview(controls.preview), m_error(controls.error), m_shield(controls.shield),
      m_browse(controls.browse), m_cancel(controls.cancel), m_create(controls.create) {
    setObjectName(QStringLiteral("create-project-dialog"));
    setLayoutDirection(AppLanguage::textDirection(args.language));
    m_state = new CreateProjectDialogState(std::move(args), this);

    const QPointer<CreateProjectDialog> self(this);
    m_state->setFolderPicker([self](const QString& title) { return pickFolder(self, title); });

    connect(m_drive, &QComboBox::activated, this,
            [this](int index) { m_state->setDrive(m_drive->itemData(index).toString()); });
    connect(m_directory, &QLineEdit::textEdited, m_state, &CreateProjectDialogState::setDirectory);
    connect(m_name, &QLineEdit::textEdited, m_state, &CreateProjectDialogState::setProjectName);
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_state->canCreateProject())
            submit();
    });
    connect(m_browse, &QPushButton::clicked, m_state, &CreateProjectDialogState::browseDirectory);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &CreateProjectDialog::submit);
    connect(m_state, &CreateProjectDialogState::changed, this, &CreateProjectDialog::render);

    // The name is what the user came to type.
    m_name->setFocus(Qt::OtherFocusReason);
    applyColours();
    render();
}

QCoro::Task<std::optional<NewProjectRequest>> CreateProjectDialog::ask(QWidget* parent,
                                                                       CreateProjectDialogArgs args) {
    QPointer<CreateProjectDialog> dialog = new CreateProjectDialog(parent, std::move(args));
    dialog->open();
    co_await dialogFinished(dialog);
    if (!dialog)
        co_return std::nullopt;
    // Copied out field by field: GCC 12 warns about copying a whole optional of strings.
    const bool accepted = dialog->projectRequest().has_value();
    NewProjectRequest chosen;
    if (accepted)
        chosen = *dialog->projectRequest();
    delete dialog.data();
    if (!accepted)
        co_return std::nullopt;
    co_return chosen;
}

void CreateProjectDialog::submit() {
    std::optional<NewProjectRequest> request = m_state->submit();
    if (!request)
        return;
    m_request = std::move(request);
    accept();
}

void CreateProjectDialog::render() {
    // Mirror the state; a field the user is typing in already holds the text.
    {
        const QSignalBlocker block(m_drive);
        m_drive->setCurrentIndex(m_drive->findData(m_state->drive()));
    }
    if (m_directory->text() != m_state->directory())
        m_directory->setText(m_state->directory());
    if (m_name->text() != m_state->projectName())
        m_name->setText(m_state->projectName());
    m_preview->setText(m_state->previewPath());
    const std::optional<QString>& error = m_state->errorText();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_create->setEnabled(m_state->canCreateProject());
}

void CreateProjectDialog::applyColours() {
    const VexaTheme theme = vexaThemeOf(this);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.error.name(QColor::HexArgb)));
    m_shield->setPixmap(shieldMark(theme.scheme.primary));
    // The row's controls line up with the path field, whose padding the theme sets.
    m_directory->ensurePolished();
    const int rowHeight = m_directory->sizeHint().height();
    m_directory->setFixedHeight(rowHeight);
    m_drive->setFixedHeight(rowHeight);
    m_browse->setFixedHeight(rowHeight);
}

void CreateProjectDialog::showEvent(QShowEvent* event) {
    DraggableDialog::showEvent(event);
    m_name->setFocus(Qt::OtherFocusReason);
}

void CreateProjectDialog::changeEvent(QEvent* event) {
    DraggableDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [self = QPointer<CreateProjectDialog>(this)] {
            if (self)
                self->applyColours();
        });
}

}  // namespace vexa::app
