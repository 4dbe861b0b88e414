#include "app/main/project_setup_page.h"

#include "app/kit/service_error.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexa::app {

// ---- State

ProjectSetupPageState::ProjectSetupPageState(OnCreate onCreate, platform::Clock& clock, QObject* parent)
    : QObject(parent), m_onCreate(std::move(onCreate)), m_homeService(clock) {}

void ProjectSetupPageState::setProjectName(const QString& text) {
    if (m_projectName == text)
        return;
    m_projectName = text;
    if (m_errorText)
        m_errorText.reset();
    emit changed();
}

void ProjectSetupPageState::setAssistantName(const QString& text) {
    if (m_assistantName == text)
        return;
    m_assistantName = text;
    emit changed();
}

void ProjectSetupPageState::setError(const std::optional<QString>& text) {
    m_errorText = text;
    emit changed();
}

QCoro::Task<std::optional<QString>> ProjectSetupPageState::projectsFolder(QString projectName) {
    try {
        const std::optional<QString> stored = m_homeService.loadProjectRootPath();
        if (stored && !stored->trimmed().isEmpty() && QFileInfo(*stored).isDir())
            co_return stored;
    } catch (const std::exception& error) {
        // An unreadable stored folder is as good as none: ask for one.
        qWarning().noquote() << "VexaAI projects folder not read:" << serviceErrorText(error);
    }
    const QPointer<ProjectSetupPageState> self(this);
    const ProjectsFolderPrompt prompt = m_prompt;
    const FolderChooser chooser = m_chooser;
    // Plain statements around each co_await: g++ 12 destroys temporaries of a conditional
    // expression that holds one twice.
    bool goOn = false;
    if (prompt)
        goOn = co_await prompt(projectName);
    if (!self || !goOn)
        co_return std::nullopt;
    QString chosen;
    if (chooser)
        chosen = co_await chooser();
    if (!self || chosen.trimmed().isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<> ProjectSetupPageState::createProject() {
    if (m_busy || m_asking)
        co_return;
    const QString name = m_projectName.trimmed();
    QString assistant = m_assistantName.trimmed();
    if (assistant.isEmpty())
        assistant = kDefaultAssistantName;

    if (const std::optional<QString> problem = VexaHomeService::validateProjectName(name)) {
        setError(problem);
        emit projectNameFocusRequested();
        co_return;
    }

    const QPointer<ProjectSetupPageState> self(this);
    m_asking = true;
    const std::optional<QString> root = co_await projectsFolder(name);
    if (!self)
        co_return;
    m_asking = false;
    if (!root)
        co_return;

    m_busy = true;
    m_errorText.reset();
    emit changed();
    try {
        const QString path = m_homeService.createProject(*root, name);
        if (m_onCreate) {
            QCoro::Task<> creating = m_onCreate(path, name, assistant);
            co_await std::move(creating);
        }
        // Stays busy: the app state replaces the page with the home shell.
    } catch (const FileSystemError& error) {
        if (!self)
            co_return;
        m_busy = false;
        setError(error.message());
        emit projectNameFocusRequested();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_busy = false;
        setError(kCouldNotCreatePrefix + serviceErrorText(error));
    }
}

// ---- Page

namespace {

QCoro::Task<bool> askProjectsFolder(QPointer<ProjectSetupPage> page, QString projectName) {
    if (!page || !page->isVisible())
        co_return false;
    QPointer<DraggableDialog> dialog = ProjectSetupPage::createProjectsFolderDialog(page, projectName);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    delete dialog.data();
    co_return page && page->isVisible() && result == QDialog::Accepted;
}

QCoro::Task<QString> chooseProjectsFolder(QPointer<ProjectSetupPage> page) {
    if (!page || !page->isVisible())
        co_return QString();
    const std::optional<QString> chosen =
        co_await chooseExistingFolder(page->window(), ProjectSetupPage::kFolderPickerTitle, QDir::homePath());
    co_return page && page->isVisible() ? chosen.value_or(QString()) : QString();
}

// A small turning arc in place of the button's icon while the project is being created.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        m_timer.setInterval(60);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(255, 255, 255, 200), 2.2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A white new-folder mark that reads on the filled button in every appearance.
QIcon newFolderIcon() {
    QPixmap pixmap(QSize(40, 40));
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    QPainterPath folder;
    folder.moveTo(2.5, 5.5);
    folder.lineTo(7.5, 5.5);
    folder.lineTo(9.5, 7.5);
    folder.lineTo(17.5, 7.5);
    folder.lineTo(17.5, 16.5);
    folder.lineTo(2.5, 16.5);
    folder.closeSubpath();
    painter.drawPath(folder);
    painter.drawLine(QPointF(10, 9.8), QPointF(10, 14.2));
    painter.drawLine(QPointF(7.8, 12), QPointF(12.2, 12));
    painter.end();
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

}  // namespace

ProjectSetupPage::ProjectSetupPage(ProjectSetupPageState::OnCreate onCreate, platform::Clock& clock,
                                   QWidget* parent)
    : QWidget(parent), m_state(new ProjectSetupPageState(std::move(onCreate), clock, this)) {
    setObjectName(QStringLiteral("project-setup-page"));

    const QPointer<ProjectSetupPage> page(this);
    m_state->setProjectsFolderPrompt(
        [page](const QString& projectName) { return askProjectsFolder(page, projectName); });
    m_state->setFolderChooser([page] { return chooseProjectsFolder(page); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    canvas->setObjectName(QStringLiteral("project-setup-canvas"));
    // Centred both ways; the card grows with the window up to its maximum width.
    auto* canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->setContentsMargins(24, 24, 24, 24);
    scroll->setWidget(canvas);

    m_card = new QWidget(canvas);
    m_card->setObjectName(QStringLiteral("project-setup-card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setMaximumWidth(kMaxCardWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* cardRow = new QHBoxLayout();
    cardRow->addStretch(1);
    cardRow->addWidget(m_card, 1000);
    cardRow->addStretch(1);
    canvasLayout->addStretch(1);
    canvasLayout->addLayout(cardRow);
    canvasLayout->addStretch(1);

    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(32, 28, 32, 28);
    card->setSpacing(18);

    auto* heading = new QLabel(kHeading, m_card);
    heading->setObjectName(QStringLiteral("project-setup-heading"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.8);
    heading->setFont(headingFont);
    card->addWidget(heading);

    const auto addRow = [this, card](const QString& labelText, QLineEdit* field) {
        auto* row = new QHBoxLayout();
        row->setSpacing(16);
        auto* label = new QLabel(labelText, m_card);
        label->setMinimumWidth(300);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field, 1);
        card->addLayout(row);
    };

    m_projectField = new QLineEdit(m_card);
    m_projectField->setObjectName(QStringLiteral("project-setup-project-name"));
    m_projectField->setMinimumWidth(220);
    addRow(kProjectNameLabel, m_projectField);

    m_assistantField = new QLineEdit(m_state->assistantName(), m_card);
    m_assistantField->setObjectName(QStringLiteral("project-setup-assistant-name"));
    m_assistantField->setMinimumWidth(220);
    addRow(kAssistantNameLabel, m_assistantField);

    m_errorLabel = new QLabel(m_card);
    m_errorLabel->setObjectName(QStringLiteral("project-setup-error"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    card->addWidget(m_errorLabel);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    m_createButton = new QPushButton(newFolderIcon(), kCreateButton, m_card);
    m_createButton->setObjectName(QStringLiteral("project-setup-create"));
    m_createButton->setCursor(Qt::PointingHandCursor);
    auto* buttonLayout = new QHBoxLayout(m_createButton);
    buttonLayout->setContentsMargins(14, 0, 0, 0);
    auto* spinner = new BusySpinner(m_createButton);
    spinner->hide();
    buttonLayout->addWidget(spinner, 0, Qt::AlignVCenter | Qt::AlignLeft);
    buttonLayout->addStretch(1);
    buttonRow->addWidget(m_createButton);
    card->addLayout(buttonRow);

    connect(m_projectField, &QLineEdit::textEdited, m_state, &ProjectSetupPageState::setProjectName);
    connect(m_assistantField, &QLineEdit::textEdited, m_state, &ProjectSetupPageState::setAssistantName);
    connect(m_projectField, &QLineEdit::returnPressed, this, [this] {
        m_assistantField->setFocus(Qt::TabFocusReason);
        m_assistantField->selectAll();
    });
    connect(m_assistantField, &QLineEdit::returnPressed, m_state, &ProjectSetupPageState::createProject);
    connect(m_createButton, &QPushButton::clicked, m_state, &ProjectSetupPageState::createProject);
    connect(m_state, &ProjectSetupPageState::changed, this, &ProjectSetupPage::render);
    connect(m_state, &ProjectSetupPageState::projectNameFocusRequested, this, [this] {
        m_projectField->setFocus(Qt::OtherFocusReason);
        m_projectField->selectAll();
    });

    applyColours();
    render();
}

DraggableDialog* ProjectSetupPage::createProjectsFolderDialog(QWidget* parent, const QString& projectName) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("projects-folder-cancel"));
    auto* proceed = new QPushButton(QStringLiteral("Continue"));
    proceed->setObjectName(QStringLiteral("projects-folder-continue"));
    proceed->setDefault(true);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kFolderDialogTitle);
    options.content = DraggableDialog::textContent(
        QStringLiteral("Select an existing parent folder, or use New folder to create one. VexaAI will then "
                       "create the project \"") +
        projectName + QStringLiteral("\" inside it."));
    options.actions = {cancel, proceed};
    auto* dialog = new DraggableDialog(parent, options);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(proceed, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

void ProjectSetupPage::render() {
    // Mirror the state; a field the user is typing in already holds the text.
    if (m_projectField->text() != m_state->projectName())
        m_projectField->setText(m_state->projectName());
    if (m_assistantField->text() != m_state->assistantName())
        m_assistantField->setText(m_state->assistantName());
    const std::optional<QString>& error = m_state->errorText();
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    const bool busy = m_state->busy();
    m_createButton->setEnabled(!busy);
    if (auto* spinner = m_createButton->findChild<BusySpinner*>())
        spinner->setVisible(busy);
    m_createButton->setIcon(busy ? QIcon() : newFolderIcon());
    // Keep room for the spinner where the icon was.
    m_createButton->setText(busy ? QStringLiteral("     ") + kCreateButton : kCreateButton);
}

void ProjectSetupPage::applyColours() {
    // Every colour comes from the appearance in force for this window.
    const VexaTheme theme = vexaThemeOf(this);
    if (m_appliedAppearance && *m_appliedAppearance == theme.appearance)
        return;
    m_appliedAppearance = theme.appearance;
    const auto css = [](const QColor& colour) {
        return QStringLiteral("rgba(%1,%2,%3,%4)")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(colour.alpha());
    };
    setStyleSheet(QStringLiteral(
                      "#project-setup-canvas { background: %1; }"
                      "#project-setup-card { background: %2; border: 1px solid %3; border-radius: %4px; }"
                      "#project-setup-card QLabel { color: %5; background: transparent; }"
                      "#project-setup-card QLineEdit { background: %6; color: %5; border: 1px solid %7;"
                      "  border-radius: %8px; padding: 10px 12px; }"
                      "#project-setup-card QLineEdit:focus { border: 2px solid %9; padding: 9px 11px; }"
                      "QLabel#project-setup-error { color: %10; }"
                      "#project-setup-create { background: %11; color: %12; border: none; border-radius: 6px;"
                      "  padding: 10px 22px; }"
                      "#project-setup-create:disabled { background: %13; color: %14; }")
                      .arg(css(theme.background), css(theme.cardColor), css(theme.cardOutline))
                      .arg(theme.cardRadius)
                      .arg(css(theme.textColor), css(theme.inputFill), css(theme.inputBorder))
                      .arg(theme.inputRadius)
                      .arg(css(theme.focusedBorder), css(theme.scheme.error),
                           css(theme.filledButtonBackground), css(theme.filledButtonForeground),
                           css(theme.filledButtonDisabledBackground),
                           css(theme.filledButtonDisabledForeground)));
}

void ProjectSetupPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // After the first frame, as the user expects to type the name at once.
    QTimer::singleShot(0, m_projectField,
                       [field = m_projectField] { field->setFocus(Qt::OtherFocusReason); });
}

void ProjectSetupPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The app state re-themes the window when the appearance changes; the window's palette and
    // style sheet arrive as separate events, so look once both are in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &ProjectSetupPage::applyColours);
}

}  // namespace vexa::app
