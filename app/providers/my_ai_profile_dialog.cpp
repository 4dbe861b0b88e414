#include "app/providers/my_ai_profile_dialog.h"

#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/web_address.h"
#include "app/providers/ai_company_directory.h"
#include "app/providers/my_ai_profile_store.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/vexa_home_service.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

struct Forms {
    const char* english;
    const char* traditional;
    const char* simplified;
    const char* spanish;
};

QString tr4(const QString& language, const Forms& forms) {
    return AppLanguage::t(language, QString::fromUtf8(forms.english), QString::fromUtf8(forms.traditional),
                          QString::fromUtf8(forms.simplified), QString::fromUtf8(forms.spanish));
}

const Forms kChooseApp{"Choose an AI application", "選擇 AI 應用程式", "选择 AI 应用程序",
                       "Elija una aplicación de IA"};
const Forms kCustom{"Custom…", "自訂…", "自定义…", "Personalizado…"};
const Forms kNameLabel{"“My AI” name", "「我的 AI」名稱", "“我的 AI”名称", "Nombre de “Mi IA”"};
const Forms kNameNote{"You may use the supplied name or enter your own.",
                      "您可以使用提供的名稱，或輸入自己的名稱。", "您可以使用提供的名称，或输入自己的名称。",
                      "Puede usar el nombre sugerido o escribir el suyo."};
const Forms kUrlLabel{"Application/Login URL", "應用程式／登入網址", "应用程序/登录网址",
                      "URL de la aplicación o de inicio de sesión"};
const Forms kUrlNote{
    "VexaAI supplies a recommended URL. You may change it, and VexaAI will remember your choice.",
    "VexaAI 提供建議的網址。您可以變更它，VexaAI 會記住您的選擇。",
    "VexaAI 提供推荐的网址。您可以更改它，VexaAI 会记住您的选择。",
    "VexaAI ofrece una URL recomendada. Puede cambiarla y VexaAI recordará su elección."};
const Forms kMore{"More…", "更多…", "更多…", "Más…"};
const Forms kLess{"Less…", "較少…", "收起…", "Menos…"};
const Forms kRecommended{"Recommended URL", "建議網址", "推荐网址", "URL recomendada"};
const Forms kRestore{"Restore Recommended URL", "還原建議網址", "恢复推荐网址",
                     "Restaurar la URL recomendada"};
const Forms kProvider{"Provider", "提供者", "提供商", "Proveedor"};
const Forms kPrimary{"Associated Primary AI", "關聯的主要 AI", "关联的主要 AI", "IA principal asociada"};
const Forms kCancel{"Cancel", "取消", "取消", "Cancelar"};
const Forms kOpen{"Open", "開啟", "打开", "Abrir"};
const Forms kSave{"Save", "儲存", "保存", "Guardar"};
const Forms kSaveAndOpen{"Save and Open", "儲存並開啟", "保存并打开", "Guardar y abrir"};
const Forms kSaveMessage{"Enter an AI name and a complete application URL.",
                         "請輸入 AI 名稱和完整的應用程式網址。", "请输入 AI 名称和完整的应用程序网址。",
                         "Introduzca un nombre de IA y una URL completa de la aplicación."};
const Forms kOpenMessage{"Enter a complete application URL first.", "請先輸入完整的應用程式網址。",
                         "请先输入完整的应用程序网址。",
                         "Introduzca primero una URL completa de la aplicación."};

// The state keeps the English message; the dialog shows it in its language.
QString shownError(const QString& language, const QString& english) {
    if (english == MyAiProfileDialogState::kSaveMessage)
        return tr4(language, kSaveMessage);
    if (english == MyAiProfileDialogState::kOpenMessage)
        return tr4(language, kOpenMessage);
    return english;
}

}  // namespace

// ---- State

const QStringList& MyAiProfileDialogState::primaryAis() {
    static const QStringList names{QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                                   QStringLiteral("Claude")};
    return names;
}

QList<AiCompanyEntry> MyAiProfileDialogState::directory() {
    QList<AiCompanyEntry> entries;
    for (const AiCompanyEntry& entry : aiCompanyDirectory()) {
        if (!entry.builtInProvider)
            entries.append(entry);
    }
    return entries;
}

MyAiProfileDialogState::MyAiProfileDialogState(MyAiProfile profile, QObject* parent)
    : QObject(parent), m_profile(std::move(profile)) {
    m_name = m_profile.aiName;
    m_url = m_profile.effectiveUrl();
    m_associatedPrimaryAi = primaryAis().contains(m_profile.associatedPrimaryAi)
                                ? m_profile.associatedPrimaryAi
                                : primaryAis().first();
    m_recommendedUrl = m_profile.recommendedUrl;
    m_company = m_profile.company;
    m_companyHomepage = m_profile.companyHomepage;
    m_directoryChoice = kCustomChoice;
    for (const AiCompanyEntry& entry : directory()) {
        if (entry.name == m_profile.aiName) {
            m_directoryChoice = entry.name;
            break;
        }
    }
}

void MyAiProfileDialogState::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

void MyAiProfileDialogState::setUrl(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    emit changed();
}

void MyAiProfileDialogState::setAssociatedPrimaryAi(const QString& primaryAi) {
    m_associatedPrimaryAi = primaryAis().contains(primaryAi) ? primaryAi : primaryAis().first();
    emit changed();
}

void MyAiProfileDialogState::toggleDetails() {
    m_showDetails = !m_showDetails;
    emit changed();
}

void MyAiProfileDialogState::selectDirectory(const std::optional<QString>& choice) {
    if (!choice)
        return;
    m_directoryChoice = *choice;
    m_errorText.reset();
    if (*choice != kCustomChoice) {
        for (const AiCompanyEntry& entry : directory()) {
            if (entry.name != *choice)
                continue;
            m_name = entry.name;
            m_recommendedUrl = entry.chatUrl;
            m_url = entry.chatUrl;
            m_company = entry.legalName;
            m_companyHomepage = entry.companyUrl;
            break;
        }
    }
    emit changed();
}

QString MyAiProfileDialogState::normalizedUrl() const { return normalizedWebAddress(m_url); }

std::optional<MyAiProfile> MyAiProfileDialogState::profile() {
    const QString name = m_name.trimmed();
    const std::optional<QString> address = acceptedWebAddress(m_url);
    if (name.isEmpty() || !address) {
        m_errorText = kSaveMessage;
        emit changed();
        return std::nullopt;
    }
    MyAiProfile result;
    result.slot = m_profile.slot;
    result.aiName = name;
    result.company = m_company;
    result.recommendedUrl = m_recommendedUrl;
    // An untouched recommended address is stored empty, so a later change of the directory's
    // address reaches the slot.
    result.userUrl = *address == m_recommendedUrl ? QString() : *address;
    result.companyHomepage = m_companyHomepage;
    result.associatedPrimaryAi = m_associatedPrimaryAi;
    result.selected = true;
    return result;
}

std::optional<QString> MyAiProfileDialogState::addressToOpen() {
    std::optional<QString> address = acceptedWebAddress(m_url);
    if (!address) {
        m_errorText = kOpenMessage;
        emit changed();
    }
    return address;
}

std::optional<MyAiDialogResult> MyAiProfileDialogState::finish(bool openAfterSave) {
    std::optional<MyAiProfile> built = profile();
    if (!built)
        return std::nullopt;
    return MyAiDialogResult{*built, openAfterSave};
}

void MyAiProfileDialogState::restoreRecommendedUrl() { setUrl(m_recommendedUrl); }

// ---- Dialog

QString MyAiProfileDialog::titleText(const QString& language, int slot) {
    const QString n = QString::number(slot);
    return AppLanguage::t(language, QStringLiteral("Set Up “My AI ") + n + QStringLiteral("”"),
                          QStringLiteral("設定「我的 AI ") + n + QStringLiteral("」"),
                          QStringLiteral("设置“我的 AI ") + n + QStringLiteral("”"),
                          QStringLiteral("Configurar “Mi IA ") + n + QStringLiteral("”"));
}

namespace {

QPushButton* actionButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

QLabel* plainLabel(QWidget* parent, const QString& text, const QString& key) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The scrolling content, its controls found again by name once the dialog owns them.
QWidget* buildContent(const QString& language) {
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("my-ai-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(MyAiProfileDialog::kContentWidth);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(8);

    layout->addWidget(plainLabel(column, tr4(language, kChooseApp), QStringLiteral("my-ai-directory-label")));
    auto* directory = new QComboBox(column);
    directory->setObjectName(QStringLiteral("my-ai-directory"));
    for (const AiCompanyEntry& entry : MyAiProfileDialogState::directory())
        directory->addItem(entry.name, entry.name);
    directory->addItem(tr4(language, kCustom), MyAiProfileDialogState::kCustomChoice);
    layout->addWidget(directory);

    layout->addSpacing(6);
    layout->addWidget(plainLabel(column, tr4(language, kNameLabel), QStringLiteral("my-ai-name-label")));
    auto* name = new QLineEdit(column);
    name->setObjectName(QStringLiteral("my-ai-name"));
    layout->addWidget(name);
    layout->addWidget(plainLabel(column, tr4(language, kNameNote), QStringLiteral("my-ai-name-note")));

    layout->addSpacing(6);
    layout->addWidget(plainLabel(column, tr4(language, kUrlLabel), QStringLiteral("my-ai-url-label")));
    auto* url = new QLineEdit(column);
    url->setObjectName(QStringLiteral("my-ai-url"));
    url->setPlaceholderText(QStringLiteral("https://example.com/"));
    layout->addWidget(url);

    auto* noteRow = new QHBoxLayout();
    QLabel* note = plainLabel(column, tr4(language, kUrlNote), QStringLiteral("my-ai-url-note"));
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    noteRow->addWidget(note, 1);
    auto* details = new QPushButton(column);
    details->setObjectName(QStringLiteral("my-ai-details"));
    details->setAutoDefault(false);
    details->setFlat(true);
    noteRow->addWidget(details, 0, Qt::AlignTop);
    layout->addLayout(noteRow);

    auto* recommendedRow = new QHBoxLayout();
    recommendedRow->addWidget(plainLabel(column, QString(), QStringLiteral("my-ai-recommended")), 1);
    auto* restore = new QPushButton(column->style()->standardIcon(QStyle::SP_BrowserReload),
                                    tr4(language, kRestore), column);
    restore->setObjectName(QStringLiteral("my-ai-restore"));
    restore->setAutoDefault(false);
    restore->setFlat(true);
    recommendedRow->addWidget(restore, 0);
    layout->addLayout(recommendedRow);
    layout->addWidget(plainLabel(column, QString(), QStringLiteral("my-ai-company")));

    layout->addSpacing(6);
    layout->addWidget(plainLabel(column, tr4(language, kPrimary), QStringLiteral("my-ai-primary-label")));
    auto* primary = new QComboBox(column);
    primary->setObjectName(QStringLiteral("my-ai-primary"));
    for (const QString& ai : MyAiProfileDialogState::primaryAis())
        primary->addItem(ai, ai);
    layout->addWidget(primary);

    layout->addWidget(plainLabel(column, QString(), QStringLiteral("my-ai-error")));
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

DraggableDialogOptions dialogOptions(const QString& language, int slot) {
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(MyAiProfileDialog::titleText(language, slot));
    options.title->setObjectName(QStringLiteral("my-ai-title"));
    options.content = buildContent(language);
    options.actions = {actionButton(tr4(language, kCancel), QStringLiteral("my-ai-cancel")),
                       actionButton(tr4(language, kOpen), QStringLiteral("my-ai-open")),
                       actionButton(tr4(language, kSave), QStringLiteral("my-ai-save")),
                       actionButton(tr4(language, kSaveAndOpen), QStringLiteral("my-ai-save-and-open"))};
    return options;
}

}  // namespace

MyAiProfileDialog::MyAiProfileDialog(QWidget* parent, MyAiProfile profile, AiWindowService aiWindowService,
                                     QString language)
    : DraggableDialog(parent, dialogOptions(language, profile.slot)),
      m_state(new MyAiProfileDialogState(std::move(profile), this)),
      m_aiWindowService(std::move(aiWindowService)), m_language(std::move(language)) {
    setObjectName(QStringLiteral("my-ai-dialog"));
    setLayoutDirection(AppLanguage::textDirection(m_language));
    m_directoryBox = findChild<QComboBox*>(QStringLiteral("my-ai-directory"));
    m_nameField = findChild<QLineEdit*>(QStringLiteral("my-ai-name"));
    m_urlField = findChild<QLineEdit*>(QStringLiteral("my-ai-url"));
    m_primaryBox = findChild<QComboBox*>(QStringLiteral("my-ai-primary"));
    m_details = findChild<QPushButton*>(QStringLiteral("my-ai-details"));
    m_restore = findChild<QPushButton*>(QStringLiteral("my-ai-restore"));
    m_recommended = findChild<QLabel*>(QStringLiteral("my-ai-recommended"));
    m_companyLine = findChild<QLabel*>(QStringLiteral("my-ai-company"));
    m_error = findChild<QLabel*>(QStringLiteral("my-ai-error"));
    m_cancel = findChild<QPushButton*>(QStringLiteral("my-ai-cancel"));
    m_open = findChild<QPushButton*>(QStringLiteral("my-ai-open"));
    m_save = findChild<QPushButton*>(QStringLiteral("my-ai-save"));
    m_saveAndOpen = findChild<QPushButton*>(QStringLiteral("my-ai-save-and-open"));
    markFilledButton(m_saveAndOpen);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(vexaThemeOf(parent).scheme.error)));

    connect(m_state, &MyAiProfileDialogState::changed, this, &MyAiProfileDialog::render);
    connect(m_directoryBox, &QComboBox::activated, this,
            [this](int index) { m_state->selectDirectory(m_directoryBox->itemData(index).toString()); });
    connect(m_nameField, &QLineEdit::textEdited, m_state, &MyAiProfileDialogState::setName);
    connect(m_urlField, &QLineEdit::textEdited, m_state, &MyAiProfileDialogState::setUrl);
    connect(m_primaryBox, &QComboBox::activated, this,
            [this](int index) { m_state->setAssociatedPrimaryAi(m_primaryBox->itemData(index).toString()); });
    connect(m_details, &QPushButton::clicked, m_state, &MyAiProfileDialogState::toggleDetails);
    connect(m_restore, &QPushButton::clicked, m_state, &MyAiProfileDialogState::restoreRecommendedUrl);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, [this] { openAddress(); });
    connect(m_save, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_saveAndOpen, &QPushButton::clicked, this, [this] { finish(true); });
    render();
}

void MyAiProfileDialog::render() {
    const MyAiProfileDialogState& s = *m_state;
    {
        const QSignalBlocker blockDirectory(m_directoryBox);
        m_directoryBox->setCurrentIndex(m_directoryBox->findData(s.directoryChoice()));
        const QSignalBlocker blockPrimary(m_primaryBox);
        m_primaryBox->setCurrentIndex(m_primaryBox->findData(s.associatedPrimaryAi()));
    }
    // Only when the text differs, so typing keeps its cursor.
    if (m_nameField->text() != s.name())
        m_nameField->setText(s.name());
    if (m_urlField->text() != s.url())
        m_urlField->setText(s.url());
    m_details->setText(tr4(m_language, s.showDetails() ? kLess : kMore));
    const bool showRecommended = s.showDetails() && !s.recommendedUrl().isEmpty();
    m_recommended->setText(tr4(m_language, kRecommended) + QStringLiteral(": ") + s.recommendedUrl());
    m_recommended->setVisible(showRecommended);
    m_restore->setVisible(showRecommended);
    m_companyLine->setText(tr4(m_language, kProvider) + QStringLiteral(": ") + s.company());
    m_companyLine->setVisible(s.showDetails() && !s.company().isEmpty());
    m_error->setText(s.errorText() ? shownError(m_language, *s.errorText()) : QString());
    m_error->setVisible(s.errorText().has_value());
}

QCoro::Task<> MyAiProfileDialog::openAddress() {
    const std::optional<QString> address = m_state->addressToOpen();
    if (!address)
        co_return;
    // The service is a copy, so the call may outlive the dialog; its answer is not shown.
    AiWindowService service = m_aiWindowService;
    co_await service.openExternalUrl(*address);
}

void MyAiProfileDialog::finish(bool openAfterSave) {
    if (std::optional<MyAiDialogResult> result = m_state->finish(openAfterSave)) {
        m_result = std::move(result);
        accept();
    }
}

QCoro::Task<std::optional<MyAiProfile>> showMyAiProfileConfiguration(QWidget* context, MyAiProfile profile,
                                                                     QString language,
                                                                     AiWindowService aiWindowService) {
    QPointer<MyAiProfileDialog> dialog =
        new MyAiProfileDialog(context, std::move(profile), aiWindowService, language);
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int code = co_await closed;
    std::optional<MyAiDialogResult> result;
    if (dialog) {
        if (code == QDialog::Accepted)
            result = dialog->dialogResult();
        dialog->deleteLater();
    }
    if (!result)
        co_return std::nullopt;
    // Saved on the workbook's queue: Save never waits for another window's lock on this thread.
    MyAiProfileStore store{VexaHomeService()};
    QCoro::Task<> saving = runFileWork(store.file().value_or(QString()), FileWork::OnWorkerThread,
                                       [store, profile = result->profile]() mutable { store.save(profile); });
    co_await std::move(saving);
    if (result->openAfterSave) {
        const QString address = result->profile.effectiveUrl();
        co_await aiWindowService.openExternalUrl(address);
    }
    co_return result->profile;
}

}  // namespace vexa::app
