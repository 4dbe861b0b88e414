#include "app/files/files_page.h"

#include "app/kit/app_desktop.h"
#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/material_icons.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/vexa_theme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

namespace {

// A row that does what its button does when clicked anywhere.
class ClickableRow : public QFrame {
public:
    ClickableRow(QWidget* parent, std::function<void()> onClick)
        : QFrame(parent), m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool tap =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (tap && m_onClick) {
            // The row is rebuilt by what it runs: run it from the event loop.
            QTimer::singleShot(0, this->parentWidget(), m_onClick);
        }
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

QLabel* plain(const QString& text, QWidget* parent, const QString& key = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent, qreal scale) {
    QLabel* label = plain(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QString slotPrefix(const QString& kind) {
    return kind == SymbolicVariable::kFile ? QStringLiteral("files-file-slot-")
                                           : QStringLiteral("files-folder-slot-");
}

}  // namespace

QString FilesPage::titleText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Files"), QStringLiteral("檔案"), QStringLiteral("文件"),
                          QStringLiteral("Archivos"));
}

QString FilesPage::t(const char* english, const char* traditional, const char* simplified,
                     const char* spanish) const {
    return AppLanguage::t(m_args.language, QString::fromUtf8(english), QString::fromUtf8(traditional),
                          QString::fromUtf8(simplified), QString::fromUtf8(spanish));
}

int FilesPage::cardWidth(int available) {
    const int width = available > 1100 ? kMaxCardWidth : static_cast<int>(available * 0.78);
    return std::clamp(width, kMinCardWidth, kMaxCardWidth);
}

FilesPage::FilesPage(FilesPageArgs args, QWidget* parent, FilesPageState::Seams seams)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("files-page"));
    const QPointer<FilesPage> page(this);
    if (!seams.chooseFolder) {
        seams.chooseFolder = [page](const QString& title) -> QCoro::Task<std::optional<QString>> {
            return chooseExistingFolder(page, title, page ? page->m_args.homePath : QString());
        };
    }
    if (!seams.chooseFile) {
        seams.chooseFile = [page] {
            return chooseExistingFile(page, QString(), QString(), page ? page->m_args.homePath : QString());
        };
    }
    if (!seams.shell)
        seams.shell = AppDesktop::shell();
    if (!seams.copyText)
        seams.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    m_state = new FilesPageState(std::move(seams), this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("files-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    m_column = new QWidget(scroll);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(24, 24, 24, 24);
    m_layout->setSpacing(12);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(m_column);

    m_notice = new PageNotice(QStringLiteral("files-notice"), this);
    outer->addWidget(m_notice);

    connect(m_state, &FilesPageState::changed, this, &FilesPage::render);
    connect(m_state, &FilesPageState::noticeRequested, this, &FilesPage::showNotice);
    m_state->load();
}

void FilesPage::setArgs(FilesPageArgs args) {
    m_args = std::move(args);
    render();
}

void FilesPage::showNotice(const QString& text, std::chrono::milliseconds duration) {
    m_notice->showFor(text, duration);
}

// Rebuilds everything under the scroll area: the title, the project card, the view buttons and
// the card of the current view.
void FilesPage::render() {
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    setLayoutDirection(AppLanguage::textDirection(m_args.language));
    m_notice->applyTheme();

    m_content = new QWidget(m_column);
    m_content->setObjectName(QStringLiteral("files-content"));
    m_content->setFixedWidth(cardWidth(std::max(0, width() - 48)));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    QLabel* title = heading(titleText(m_args.language), m_content, 1.6);
    title->setObjectName(QStringLiteral("files-title"));
    layout->addWidget(title);
    layout->addWidget(
        plain(t("Open selected files or browse folders for use with your AI chats.",
                "開啟選取的檔案或瀏覽資料夾，以用於您的 AI 對話。",
                "打开所选文件或浏览文件夹，以用于您的 AI 对话。",
                "Abra archivos seleccionados o explore carpetas para usarlos en sus chats de IA."),
              m_content, QStringLiteral("files-description")));
    layout->addWidget(renderProjectCard());
    layout->addLayout(renderViewButtons());
    layout->addWidget(renderViewCard());
    m_layout->addWidget(m_content, 0, Qt::AlignHCenter | Qt::AlignTop);
}

QWidget* FilesPage::renderProjectCard() {
    auto* project = new QFrame(m_content);
    project->setObjectName(QStringLiteral("files-project-card"));
    project->setFrameShape(QFrame::StyledPanel);
    auto* projectRow = new QHBoxLayout(project);
    projectRow->setContentsMargins(16, 12, 16, 12);
    auto* projectTexts = new QVBoxLayout();
    projectTexts->addWidget(
        heading(t("Project Directory", "專案目錄", "项目目录", "Directorio del proyecto"), project, 1.0));
    const bool hasHome = !m_args.homePath.isNull();
    QLabel* home = plain(hasHome ? m_args.homePath : t("Not selected", "未選取", "未选择", "No seleccionado"),
                         project, QStringLiteral("files-project-path"));
    home->setTextInteractionFlags(Qt::TextSelectableByMouse);
    projectTexts->addWidget(home);
    projectRow->addLayout(projectTexts, 1);
    auto* browse = new QPushButton(t("Browse…", "瀏覽…", "浏览…", "Explorar…"), project);
    browse->setObjectName(QStringLiteral("files-project-browse"));
    // A null home path is "not set"; a blank one is set and answers with the notice.
    browse->setEnabled(hasHome);
    connect(browse, &QPushButton::clicked, this, [this] { m_state->exploreProject(m_args.homePath); });
    projectRow->addWidget(browse, 0, Qt::AlignVCenter);
    return project;
}

// The view buttons and "More…".
QHBoxLayout* FilesPage::renderViewButtons() {
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    struct ViewButton {
        FilesView view;
        QString text;
        const char* key;
    };
    const QList<ViewButton> views = {
        {FilesView::folders, t("Browse Folders", "瀏覽資料夾", "浏览文件夹", "Explorar carpetas"),
         "files-view-folders"},
        {FilesView::files, t("Browse Files", "瀏覽檔案", "浏览文件", "Explorar archivos"),
         "files-view-files"},
        {FilesView::saveFolders, t("Save", "儲存", "保存", "Guardar"), "files-view-save"},
    };
    for (const ViewButton& v : views) {
        auto* button = new QPushButton(v.text, m_content);
        button->setObjectName(QString::fromLatin1(v.key));
        button->setCheckable(true);
        button->setChecked(m_state->view() == v.view);
        if (m_state->view() == v.view)
            markFilledButton(button);
        const FilesView view = v.view;
        connect(button, &QPushButton::clicked, this, [this, view] { m_state->setView(view); });
        buttons->addWidget(button);
    }
    auto* more = new QPushButton(t("More…", "更多…", "更多…", "Más…"), m_content);
    more->setObjectName(QStringLiteral("files-more"));
    connect(more, &QPushButton::clicked, this,
            [this] { runCallback(m_args.onOpenHelp, QStringLiteral("files")); });
    buttons->addWidget(more);
    buttons->addStretch(1);
    return buttons;
}

// The card of the current view.
QWidget* FilesPage::renderViewCard() {
    auto* card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("files-card"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 14, 16, 14);
    cardLayout->setSpacing(8);
    switch (m_state->view()) {
    case FilesView::folders:
        cardLayout->addWidget(heading(t("Browse", "瀏覽", "浏览", "Explorar"), card, 1.2));
        cardLayout->addWidget(
            plain(t("Five folder shortcuts. Open launches the file manager at the selected folder.",
                    "五個資料夾捷徑。「開啟」會在所選資料夾開啟檔案管理員。",
                    "五个文件夹快捷方式。“打开”会在所选文件夹打开文件管理器。",
                    "Cinco accesos directos a carpetas. Abrir inicia el administrador de archivos en la "
                    "carpeta seleccionada."),
                  card, QStringLiteral("files-card-note")));
        renderSlots(cardLayout, SymbolicVariable::kBrowse);
        break;
    case FilesView::files:
        cardLayout->addWidget(heading(t("Browse", "瀏覽", "浏览", "Explorar"), card, 1.2));
        cardLayout->addWidget(
            plain(t("Five selected files. Click \"Open\" to open a file so it can be dragged into "
                    "an AI.",
                    "五個選取的檔案。按一下「開啟」開啟檔案，即可將其拖曳到 AI 中。",
                    "五个所选文件。单击“打开”打开文件，即可将其拖入 AI。",
                    "Cinco archivos seleccionados. Haga clic en \"Abrir\" para abrir un archivo y "
                    "poder arrastrarlo a una IA."),
                  card, QStringLiteral("files-card-note")));
        cardLayout->addWidget(
            plain(t("💡 Tip: Simply drag the file into an AI chat.",
                    "💡 提示：只要將檔案拖曳到 AI 對話中即可。", "💡 提示：只需将文件拖入 AI 对话即可。",
                    "💡 Consejo: simplemente arrastre el archivo a un chat de IA."),
                  card, QStringLiteral("files-card-tip")));
        renderSlots(cardLayout, SymbolicVariable::kFile);
        break;
    case FilesView::saveFolders:
        renderSaveFolders(cardLayout);
        break;
    }
    return card;
}

void FilesPage::renderSlots(QVBoxLayout* card, const QString& kind) {
    QWidget* parent = card->parentWidget();
    const bool file = kind == SymbolicVariable::kFile;
    const VexaTheme theme = vexaThemeOf(this);
    for (int n = 1; n <= FilesPageState::kSlotCount; ++n) {
        const std::optional<qsizetype> index = m_state->slotEntry(kind, n);
        std::function<void()> action;
        if (index) {
            const qsizetype i = *index;
            action = file ? std::function<void()>([this, i] { m_state->showFile(i); })
                          : std::function<void()>([this, i] { m_state->openFolder(i); });
        } else {
            action = file ? std::function<void()>([this, n] { m_state->assignFile(n); })
                          : std::function<void()>([this, n] { m_state->assignFolder(n); });
        }
        auto* row = new ClickableRow(parent, action);
        row->setObjectName(slotPrefix(kind) + QString::number(n));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 6, 10, 6);
        rowLayout->setSpacing(10);
        auto* mark = new QLabel(row);
        const QIcon icon = materialIconOr(
            this, file ? QStringLiteral("insert_drive_file|description") : QStringLiteral("folder"), 20,
            theme.scheme.primary, file ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
        mark->setPixmap(icon.pixmap(20, 20));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(mark);
        QLabel* label =
            plain((file ? QStringLiteral("File ") : QStringLiteral("Folder ")) + QString::number(n), row,
                  QStringLiteral("files-slot-label"));
        label->setFixedWidth(70);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(label);
        QLabel* path = plain(index ? m_state->entries().at(*index).path : QString(), row,
                             QStringLiteral("files-slot-path"));
        path->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(path, 1);
        auto* button = new QPushButton(
            index ? t("Open", "開啟", "打开", "Abrir") : t("Specify", "指定", "指定", "Especificar"), row);
        button->setObjectName(QStringLiteral("files-slot-button"));
        connect(button, &QPushButton::clicked, this, [this, action] { QTimer::singleShot(0, this, action); });
        rowLayout->addWidget(button);
        card->addWidget(row);
    }
}

void FilesPage::renderSaveFolders(QVBoxLayout* card) {
    QWidget* parent = card->parentWidget();
    const VexaTheme theme = vexaThemeOf(this);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(heading(t("Save", "儲存", "保存", "Guardar"), parent, 1.2), 1);
    auto* add = new QPushButton(t("Add Folder", "新增資料夾", "添加文件夹", "Agregar carpeta"), parent);
    add->setObjectName(QStringLiteral("files-add-save-folder"));
    connect(add, &QPushButton::clicked, this, [this] { m_state->addSaveFolder(); });
    titleRow->addWidget(add);
    card->addLayout(titleRow);
    card->addWidget(plain(t("Remember preferred save locations. No folder is treated as a default.",
                            "記住偏好的儲存位置。不會將任何資料夾視為預設值。",
                            "记住首选的保存位置。不会将任何文件夹视为默认值。",
                            "Recuerde las ubicaciones de guardado preferidas. Ninguna carpeta se trata como "
                            "predeterminada."),
                          parent, QStringLiteral("files-card-note")));
    const QList<qsizetype> saves = m_state->saveEntries();
    if (saves.isEmpty()) {
        card->addWidget(plain(t("No save folders have been assigned.", "尚未指定任何儲存資料夾。",
                                "尚未指定任何保存文件夹。", "No se ha asignado ninguna carpeta de guardado."),
                              parent, QStringLiteral("files-no-save-folders")));
        return;
    }
    for (qsizetype k = 0; k < saves.size(); ++k) {
        const qsizetype index = saves.at(k);
        auto* row = new ClickableRow(parent, [this, index] { m_state->openFolder(index); });
        row->setObjectName(QStringLiteral("files-save-") + QString::number(k + 1));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 6, 10, 6);
        rowLayout->setSpacing(10);
        auto* mark = new QLabel(row);
        mark->setPixmap(materialIconOr(this, QStringLiteral("save|folder"), 20, theme.scheme.primary,
                                       QStyle::SP_DialogSaveButton)
                            .pixmap(20, 20));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(mark);
        QLabel* label = plain(QStringLiteral("Save Folder ") + QString::number(k + 1), row,
                              QStringLiteral("files-slot-label"));
        label->setFixedWidth(100);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(label);
        QLabel* path = plain(m_state->entries().at(index).path, row, QStringLiteral("files-slot-path"));
        path->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(path, 1);
        struct Small {
            const char* key;
            const char* tip;
            const char* glyph;
            QStyle::StandardPixmap fallback;
            std::function<void()> run;
        };
        const QList<Small> smalls = {
            {"files-save-open", "Open", "folder_open", QStyle::SP_DirOpenIcon,
             [this, index] { m_state->openFolder(index); }},
            {"files-save-copy", "Copy path", "content_copy", QStyle::SP_FileDialogDetailedView,
             [this, index] { m_state->copyPath(index); }},
            {"files-save-remove", "Remove", "delete_outline|delete", QStyle::SP_TrashIcon,
             [this, index] { m_state->clearEntry(index); }},
        };
        for (const Small& s : smalls) {
            auto* button = new QPushButton(row);
            button->setObjectName(QString::fromLatin1(s.key));
            button->setToolTip(QString::fromLatin1(s.tip));
            button->setAccessibleName(QString::fromLatin1(s.tip));
            button->setIcon(
                materialIconOr(this, QString::fromLatin1(s.glyph), 18, theme.buttonForeground, s.fallback));
            button->setFlat(true);
            const std::function<void()> run = s.run;
            connect(button, &QPushButton::clicked, this, [this, run] { QTimer::singleShot(0, this, run); });
            rowLayout->addWidget(button);
        }
        card->addWidget(row);
    }
}

void FilesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setFixedWidth(cardWidth(std::max(0, width() - 48)));
}

void FilesPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &FilesPage::render);
}

}  // namespace vexa::app
