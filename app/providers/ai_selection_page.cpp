#include "app/providers/ai_selection_page.h"

#include "app/providers/ai_site_profile.h"

#include "app/ui/dialog_finish.h"

#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/kit/web_address.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace {

QCoro::Task<std::optional<QString>> noUrl() { co_return std::nullopt; }

}  // namespace

// ---- State

AiSelectionPageState::AiSelectionPageState(platform::Clock& clock, QObject* parent)
    : QObject(parent), m_providerStore(VexaHomeService(clock), clock) {}

AiProvider AiSelectionPageState::specialAiProvider(const QString& url) {
    AiProvider special;
    special.name = kSpecialAiName;
    special.url = url;
    special.enabled = true;
    special.company = kSpecialAiCompany;
    special.duplicateRule = AiProvider::kFirstActive;
    special.isBuiltIn = false;
    return special;
}

QString AiSelectionPageState::storedSpecialAiUrl() {
    return AppPreferences::instance().getString(kSpecialAiUrlKey).value_or(QString());
}

bool AiSelectionPageState::hasChanges() const {
    if (m_selected.size() != m_savedSelection.size())
        return true;
    return std::any_of(m_savedSelection.cbegin(), m_savedSelection.cend(),
                       [this](const QString& name) { return !m_selected.contains(name); });
}

void AiSelectionPageState::notice(const QString& text) { emit noticeRequested(text, kNoticeDuration); }

namespace {

// What the page offers, read from the workbook; the stored selection repaired to it and written back.
struct OfferedSelection {
    QList<AiProvider> listed;
    QStringList selection;
};

bool listsName(const QList<AiProvider>& listed, const QString& name) {
    return std::any_of(listed.cbegin(), listed.cend(),
                       [&name](const AiProvider& p) { return p.name == name; });
}

OfferedSelection readOfferedSelection(AiProviderStore store, const AiProvider& specialAi, int maxPrimaryAis) {
    OfferedSelection offered;
    const QList<AiProvider> all = store.readAll();
    for (const AiProvider& provider : all) {
        if (provider.isBuiltIn && offered.listed.size() < maxPrimaryAis)
            offered.listed.append(provider);
    }
    // Every other AI of the workbook the user keeps enabled can be sent to as well: a row the user
    // added is an AI like the built-in ones. Special AI stays the configured service below.
    for (const AiProvider& provider : all) {
        if (!provider.isBuiltIn && provider.enabled && provider.name != specialAi.name &&
            !listsName(offered.listed, provider.name))
            offered.listed.append(provider);
    }
    offered.listed.append(specialAi);
    const QList<AiProvider>& listed = offered.listed;
    for (const QString& name : store.readSelectedProviderNames()) {
        if (listsName(listed, name) && !offered.selection.contains(name))
            offered.selection.append(name);
    }
    if (offered.selection.isEmpty())
        offered.selection.append(listed.first().name);
    // Written on every load, so the workbook and the Special AI flag always agree with what the
    // page offers.
    store.setSelectedProviderNames(offered.selection);
    return offered;
}

}  // namespace

AiProviderStore AiSelectionPageState::storeForFileWork() const {
    // On the program's clock: the page's clock (a test's manual one) is its own thread's.
    return AiProviderStore(VexaHomeService(), platform::SystemClock::instance());
}

void AiSelectionPageState::load() {
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    [[maybe_unused]] QCoro::Task<> loading = loadFromWorkbook();
}

QCoro::Task<> AiSelectionPageState::loadFromWorkbook() {
    const QPointer<AiSelectionPageState> self(this);
    // Every step may fail (another program holds the workbook, it is damaged, the disk is
    // full). Then nothing is shown as a choice, since it would be a guess, and nothing is
    // written over the user's file: the page says why and offers Retry.
    std::optional<QString> failure;
    OfferedSelection offered;
    try {
        AiProviderStore store = storeForFileWork();
        const AiProvider specialAi = specialAiProvider(storedSpecialAiUrl());
        QCoro::Task<OfferedSelection> reading = runFileWork(store.fileKey(), [store, specialAi] {
            return readOfferedSelection(store, specialAi, kMaxPrimaryAis);
        });
        offered = co_await std::move(reading);
    } catch (const std::exception& error) {
        failure = serviceErrorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_providers.clear();
        m_selected.clear();
        m_savedSelection.clear();
        m_loadError = failure;
        qWarning().noquote() << "AI selection: load failed -" << *m_loadError;
    } else {
        m_providers = offered.listed;
        m_selected = offered.selection;
        m_savedSelection = offered.selection;
        m_loadError.reset();
    }
    m_loading = false;
    emit changed();
}

void AiSelectionPageState::retry() {
    if (!m_loadError)
        return;
    m_loadStarted = false;
    m_loading = true;
    m_loadError.reset();
    emit changed();
    load();
}

QCoro::Task<bool> AiSelectionPageState::configureSpecialAi() {
    const QPointer<AiSelectionPageState> self(this);
    const QString current = storedSpecialAiUrl();
    const SpecialAiUrlPrompt prompt = m_prompt;
    std::optional<QString> url;
    if (prompt)
        url = co_await prompt(current);
    if (!url)
        co_return false;
    if (!AppPreferences::instance().setString(kSpecialAiUrlKey, *url))
        qWarning().noquote()
            << "AI selection: the Special AI address is kept and written with the next change";
    if (self) {
        for (AiProvider& provider : m_providers) {
            if (provider.name == kSpecialAiName)
                provider.url = *url;
        }
    }
    co_return true;
}

QCoro::Task<> AiSelectionPageState::toggle(AiProvider provider, bool select) {
    if (m_saving || m_loading || m_loadError)
        co_return;
    const QPointer<AiSelectionPageState> self(this);
    const QString name = provider.name;
    if (name == kSpecialAiName && select && storedSpecialAiUrl().trimmed().isEmpty()) {
        const bool configured = co_await configureSpecialAi();
        if (!configured)
            co_return;
    }
    if (!self || m_saving)
        co_return;

    QStringList next = m_selected;
    if (select) {
        if (!next.contains(name))
            next.append(name);
    } else {
        if (next.size() == 1 && next.first() == name) {
            notice(kLastSelectionNotice);
            co_return;
        }
        next.removeAll(name);
    }
    m_selected = next;
    emit changed();
}

void AiSelectionPageState::save() {
    if (m_saving || m_loading || m_loadError)
        return;
    m_saving = true;
    emit changed();
    [[maybe_unused]] QCoro::Task<> saving = saveToWorkbook();
}

QCoro::Task<> AiSelectionPageState::saveToWorkbook() {
    const QPointer<AiSelectionPageState> self(this);
    const QStringList selected = m_selected;
    std::optional<QString> failure;
    try {
        AiProviderStore store = storeForFileWork();
        QCoro::Task<> writing = runFileWork(store.fileKey(), [store, selected]() mutable {
            AiProviderStore writer = store;
            writer.setSelectedProviderNames(selected);
        });
        co_await std::move(writing);
    } catch (const std::exception& error) {
        failure = serviceErrorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_saving = false;
        emit changed();
        notice(kSaveFailedPrefix + *failure);
        co_return;
    }
    m_saveCompleted = true;
    m_savedSelection = selected;
    // Copies: the host may take the page (and this state) away in either callback.
    const auto onSaved = m_onSaved;
    const auto onClose = m_onClose;
    const QSet<QString> names(selected.cbegin(), selected.cend());
    if (onSaved)
        onSaved(QSet<QString>(names));
    if (onClose)
        onClose();
}

void AiSelectionPageState::cancel() {
    if (m_saving)
        return;
    if (!m_loading) {
        m_selected = m_savedSelection;
        emit changed();
    }
    const auto onClose = m_onClose;
    if (onClose)
        onClose();
}

AiProviderCard* AiSelectionPageState::providerCard(const AiProvider& provider, const QColor& accent,
                                                   QWidget* parent) {
    return new AiProviderCard(this, provider, accent, parent);
}

// ---- Card

AiProviderCard::AiProviderCard(AiSelectionPageState* state, AiProvider provider, QColor accent,
                               QWidget* parent)
    : QWidget(parent), m_state(state), m_provider(std::move(provider)), m_accent(accent) {
    setObjectName(QStringLiteral("select-ai-") + m_provider.name);
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_checkBox = new QCheckBox(this);
    m_checkBox->setObjectName(QStringLiteral("select-ai-check"));
    m_checkBox->setAccessibleName(m_provider.name);
    row->addWidget(m_checkBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new QLabel(m_provider.name, this);
    name->setObjectName(QStringLiteral("select-ai-name"));
    name->setTextFormat(Qt::PlainText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Four cards share a row: a long name or company takes a second line, not the next card's room.
    name->setWordWrap(true);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    auto* company = new QLabel(m_provider.displayCompany(), this);
    company->setObjectName(QStringLiteral("select-ai-company"));
    company->setTextFormat(Qt::PlainText);
    company->setAttribute(Qt::WA_TransparentForMouseEvents);
    company->setWordWrap(true);
    QFont companyFont = company->font();
    companyFont.setPointSizeF(companyFont.pointSizeF() * 0.9);
    company->setFont(companyFont);
    texts->addWidget(name);
    texts->addWidget(company);
    row->addLayout(texts, 1);

    // What VexaAI knows of the AI's site: its own profile, or the generic one for an AI the user added.
    setToolTip(siteProfileSummary(siteProfileFor(m_provider)));

    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) { request(checked); });
    sync();
}

void AiProviderCard::sync() {
    m_ticked = m_state && m_state->isSelected(m_provider.name);
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(m_ticked);
    update();
}

void AiProviderCard::setAccent(const QColor& accent) {
    m_accent = accent;
    update();
}

QCoro::Task<> AiProviderCard::request(bool select) {
    const QPointer<AiProviderCard> self(this);
    const QPointer<AiSelectionPageState> state = m_state;
    if (state)
        co_await state->toggle(m_provider, select);
    // A refused change leaves the checkbox as the user clicked it: show the state again.
    if (self)
        sync();
}

void AiProviderCard::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AiProviderCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        request(!m_ticked);
}

void AiProviderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VexaTheme theme = vexaThemeOf(this);
    const qreal width = m_ticked ? 1.5 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QColor fill = Qt::transparent;
    if (m_ticked) {
        fill = m_accent;
        fill.setAlphaF(0.08f);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(m_ticked ? m_accent : theme.divider, width));
    painter.drawRoundedRect(box, theme.cardRadius, theme.cardRadius);
}

// ---- Address dialog

SpecialAiUrlDialog::SpecialAiUrlDialog(QWidget* parent, const QString& current)
    : QDialog(parent ? parent->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("special-ai-url-dialog"));
    setAttribute(Qt::WA_WindowPropagation);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    QLabel* title = DraggableDialog::titleLabel(kTitle);
    title->setObjectName(QStringLiteral("special-ai-url-title"));
    layout->addWidget(title);

    auto* label = new QLabel(kFieldLabel, this);
    label->setObjectName(QStringLiteral("special-ai-url-label"));
    layout->addWidget(label);
    m_field = new QLineEdit(current, this);
    m_field->setObjectName(QStringLiteral("special-ai-url-field"));
    m_field->setPlaceholderText(kHint);
    m_field->setFixedWidth(kFieldWidth);
    label->setBuddy(m_field);
    layout->addWidget(m_field);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("special-ai-url-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(vexaThemeOf(parent).scheme.error)));
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("special-ai-url-cancel"));
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save URL"), this);
    m_save->setObjectName(QStringLiteral("special-ai-url-save"));
    m_save->setDefault(true);
    markFilledButton(m_save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SpecialAiUrlDialog::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &SpecialAiUrlDialog::submit);
}

void SpecialAiUrlDialog::submit() {
    if (const std::optional<QString> url = acceptedWebAddress(m_field->text())) {
        m_url = url;
        accept();
        return;
    }
    m_error->setText(AiSelectionPageState::kInvalidUrlMessage);
    m_error->show();
    adjustSize();
}

QCoro::Task<std::optional<QString>> SpecialAiUrlDialog::ask(QWidget* parent, QString current) {
    QPointer<SpecialAiUrlDialog> dialog = new SpecialAiUrlDialog(parent, current);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    std::optional<QString> url;
    if (dialog) {
        if (result == QDialog::Accepted)
            url = dialog->url();
        delete dialog.data();
    }
    co_return url;
}

void SpecialAiUrlDialog::showEvent(QShowEvent* event) {
    adjustSize();
    // Centred on the window it belongs to.
    if (const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
        const QPoint topLeft = host->mapToGlobal(QPoint(0, 0));
        move(topLeft + QPoint((host->width() - width()) / 2, (host->height() - height()) / 2));
    }
    QDialog::showEvent(event);
    m_field->setFocus(Qt::PopupFocusReason);
}

void SpecialAiUrlDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const VexaTheme theme = vexaThemeOf(this);
    painter.fillRect(rect(), theme.cardColor.isValid() ? theme.cardColor : palette().window().color());
    painter.setPen(theme.cardOutline);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QDialog::paintEvent(event);
}

// ---- Page

QString AiSelectionPage::titleText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Select AI"), QStringLiteral("選擇 AI"),
                          QStringLiteral("选择 AI"), QStringLiteral("Selección de IA"),
                          QStringLiteral("AI चुनें"), QStringLiteral("اختيار الذكاء الاصطناعي"),
                          QStringLiteral("AI کا انتخاب"));
}

QString AiSelectionPage::subtitleText(const QString& language) {
    return AppLanguage::t(
        language, QStringLiteral("Select the AIs that will receive messages from “Send to AI.”"),
        QStringLiteral("選擇將接收「傳送至 AI」訊息的 AI。"),
        QStringLiteral("选择将接收“发送到 AI”消息的 AI。"),
        QStringLiteral("Seleccione las IA que recibirán los mensajes de “Enviar a IA”."),
        QStringLiteral("वे AI चुनें जिन्हें “AI को भेजें” से संदेश मिलेंगे।"),
        QStringLiteral("اختر أنظمة الذكاء الاصطناعي التي ستتلقى الرسائل من “إرسال إلى الذكاء "
                       "الاصطناعي”."),
        QStringLiteral("وہ AI منتخب کریں جو “AI کو بھیجیں” سے پیغامات وصول کریں گے۔"));
}

QString AiSelectionPage::myWebNoticeText(const QString& language) {
    return AppLanguage::t(
        language,
        QStringLiteral(
            "My Web is a webpage fallback, not an AI recipient. When My Web is active, no Primary AI is "
            "shown as selected and “Send to AI” is disabled. Select an AI again to resume AI sending."),
        QStringLiteral("My Web 是網頁備援，不是 AI 收件者。當 My Web 啟用時，不會顯示任何已選取的主要 AI，"
                       "且「傳送至 AI」會停用。再次選擇 AI 即可恢復傳送給 AI。"),
        QStringLiteral(
            "My Web 是网页备用方案，不是 AI 接收方。当 My Web 启用时，不会显示任何已选择的主要 AI，"
            "且“发送到 AI”将被禁用。再次选择 AI 即可恢复发送给 AI。"),
        QStringLiteral(
            "My Web es una alternativa de página web, no un destinatario de IA. Cuando My Web está "
            "activo, no se muestra ninguna IA principal como seleccionada y “Enviar a IA” está "
            "desactivado. Vuelva a seleccionar una IA para reanudar el envío a IA."),
        QStringLiteral("My Web एक वेबपेज विकल्प है, AI प्राप्तकर्ता नहीं। जब My Web सक्रिय होता है, तो कोई भी "
                       "प्राथमिक AI चयनित नहीं दिखता और “AI को भेजें” अक्षम रहता है। AI को फिर से भेजना शुरू करने "
                       "के लिए कोई AI दोबारा चुनें।"),
        QStringLiteral(
            "My Web صفحة ويب بديلة وليست مستلمًا للذكاء الاصطناعي. عندما تكون My Web نشطة، لا يظهر أي "
            "ذكاء اصطناعي أساسي محددًا ويكون “إرسال إلى الذكاء الاصطناعي” معطلاً. اختر ذكاءً "
            "اصطناعيًا مرة أخرى لاستئناف الإرسال."),
        QStringLiteral(
            "My Web ایک ویب صفحہ متبادل ہے، AI وصول کنندہ نہیں۔ جب My Web فعال ہو تو کوئی بنیادی AI "
            "منتخب نہیں دکھایا جاتا اور “AI کو بھیجیں” غیر فعال رہتا ہے۔ AI کو دوبارہ بھیجنا شروع کرنے "
            "کے لیے کوئی AI دوبارہ منتخب کریں۔"));
}

QString AiSelectionPage::saveText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Save"), QStringLiteral("儲存"), QStringLiteral("保存"),
                          QStringLiteral("Guardar"), QStringLiteral("सहेजें"), QStringLiteral("حفظ"),
                          QStringLiteral("محفوظ کریں"));
}

QString AiSelectionPage::retryText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Retry"), QStringLiteral("重試"), QStringLiteral("重试"),
                          QStringLiteral("Reintentar"), QStringLiteral("पुनः प्रयास करें"),
                          QStringLiteral("إعادة المحاولة"), QStringLiteral("دوبارہ کوشش کریں"));
}

QString AiSelectionPage::cancelText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Cancel"), QStringLiteral("取消"), QStringLiteral("取消"),
                          QStringLiteral("Cancelar"), QStringLiteral("रद्द करें"), QStringLiteral("إلغاء"),
                          QStringLiteral("منسوخ کریں"));
}

AiSelectionPage::AiSelectionPage(AiSelectionPageArgs args, QWidget* parent, platform::Clock& clock)
    : QWidget(parent), m_args(std::move(args)), m_clock(&clock) {
    setObjectName(QStringLiteral("ai-selection-page"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ai-selection-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);

    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("ai-selection-column"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(12);
    scroll->setWidget(column);

    buildHeading(column, layout);
    buildLoadErrorPanel(column, layout);
    buildSelectionBlock(column, layout);
    layout->addStretch(1);

    // The transient notice sits under the column, outside the scrolled area.
    m_notice = new PageNotice(QStringLiteral("ai-selection-notice"), this);
    outer->addWidget(m_notice);

    connectButtons();
    applyLanguage();
    applyColours();
    renewState();
}

// The title, the subtitle, the My Web notice and the loading bar.
void AiSelectionPage::buildHeading(QWidget* column, QVBoxLayout* layout) {
    m_title = new QLabel(column);
    m_title->setObjectName(QStringLiteral("ai-selection-title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_subtitle = new QLabel(column);
    m_subtitle->setObjectName(QStringLiteral("ai-selection-subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(kTextMaxWidth);
    layout->addWidget(m_subtitle);

    m_myWebNotice = new QLabel(column);
    m_myWebNotice->setObjectName(QStringLiteral("ai-selection-my-web-notice"));
    m_myWebNotice->setWordWrap(true);
    m_myWebNotice->setMaximumWidth(kTextMaxWidth);
    layout->addWidget(m_myWebNotice);

    m_progress = new QProgressBar(column);
    m_progress->setObjectName(QStringLiteral("ai-selection-loading"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(kBlockWidth);
    layout->addWidget(m_progress);
}

// The failed-load panel: why, with Retry and Cancel.
void AiSelectionPage::buildLoadErrorPanel(QWidget* column, QVBoxLayout* layout) {
    // Said instead of a spinner that would never end; Cancel so the Chat Center's dialog can
    // still be left.
    m_errorPanel = new QWidget(column);
    m_errorPanel->setObjectName(QStringLiteral("ai-selection-load-error"));
    m_errorPanel->setMaximumWidth(kBlockWidth);
    auto* errorLayout = new QVBoxLayout(m_errorPanel);
    errorLayout->setContentsMargins(0, 4, 0, 0);
    errorLayout->setSpacing(12);
    m_errorText = new QLabel(m_errorPanel);
    m_errorText->setObjectName(QStringLiteral("ai-selection-load-error-text"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText);
    auto* errorButtons = new QHBoxLayout();
    errorButtons->setSpacing(8);
    m_retry = new QPushButton(m_errorPanel);
    m_retry->setObjectName(QStringLiteral("ai-selection-retry"));
    markFilledButton(m_retry);
    m_errorCancel = new QPushButton(m_errorPanel);
    m_errorCancel->setObjectName(QStringLiteral("ai-selection-load-error-cancel"));
    errorButtons->addWidget(m_retry);
    errorButtons->addWidget(m_errorCancel);
    errorButtons->addStretch(1);
    errorLayout->addLayout(errorButtons);
    m_errorPanel->hide();
    layout->addWidget(m_errorPanel);
}

// The provider cards, the Special AI line and its configure button, and Save / Cancel.
void AiSelectionPage::buildSelectionBlock(QWidget* column, QVBoxLayout* layout) {
    m_block = new QWidget(column);
    m_block->setObjectName(QStringLiteral("ai-selection-block"));
    m_block->setFixedWidth(kBlockWidth);
    auto* block = new QVBoxLayout(m_block);
    block->setContentsMargins(0, 4, 0, 0);
    block->setSpacing(12);
    m_cardRow = new QGridLayout();
    m_cardRow->setSpacing(kCardSpacing);
    block->addLayout(m_cardRow);

    auto* specialLine = new QLabel(QStringLiteral("Special AI can receive prompts alongside the other AIs. "
                                                  "Delivery and foreground control are best effort."),
                                   m_block);
    specialLine->setObjectName(QStringLiteral("ai-selection-special-ai-line"));
    specialLine->setWordWrap(true);
    block->addWidget(specialLine);

    m_configure = new QPushButton(QStringLiteral("Configure Special AI"), m_block);
    m_configure->setObjectName(QStringLiteral("ai-selection-configure-special-ai"));
    m_configure->setFlat(true);
    m_configure->setCursor(Qt::PointingHandCursor);
    auto* configureRow = new QHBoxLayout();
    configureRow->addWidget(m_configure);
    configureRow->addStretch(1);
    block->addLayout(configureRow);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(8);
    m_save = new QPushButton(m_block);
    m_save->setObjectName(QStringLiteral("ai-selection-save"));
    markFilledButton(m_save);
    m_cancel = new QPushButton(m_block);
    m_cancel->setObjectName(QStringLiteral("ai-selection-cancel"));
    buttonRow->addWidget(m_save);
    buttonRow->addWidget(m_cancel);
    buttonRow->addStretch(1);
    block->addLayout(buttonRow);
    layout->addWidget(m_block);
}

void AiSelectionPage::connectButtons() {
    // The buttons reach whichever state is current. The configure button ignores whether an
    // address was stored: ticks stay as they are.
    connect(m_configure, &QPushButton::clicked, this, [this] { m_state->configureSpecialAi(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_state->save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state->cancel(); });
    connect(m_errorCancel, &QPushButton::clicked, this, [this] { m_state->cancel(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state->retry(); });
}

void AiSelectionPage::renewState() {
    if (m_state) {
        m_state->disconnect(this);
        m_state->deleteLater();
    }
    m_state = new AiSelectionPageState(*m_clock, this);
    m_state->setOnSaved(m_args.onSaved);
    m_state->setOnClose(m_args.onClose);
    const QPointer<AiSelectionPage> page(this);
    m_state->setSpecialAiUrlPrompt([page](const QString& current) -> QCoro::Task<std::optional<QString>> {
        if (!page)
            return noUrl();
        return SpecialAiUrlDialog::ask(page, current);
    });
    connect(m_state, &AiSelectionPageState::changed, this, &AiSelectionPage::render);
    connect(m_state, &AiSelectionPageState::noticeRequested, this, &AiSelectionPage::showNotice);
    // Cards belong to the state they toggle.
    for (AiProviderCard* card : std::as_const(m_cards)) {
        m_cardRow->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    render();
    m_state->load();
}

void AiSelectionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page that stays in its host (the home shell keeps it for the window's life) and is
    // shown again after a completed save would otherwise stay locked: start it afresh.
    if (m_state->saveCompleted())
        renewState();
}

void AiSelectionPage::setArgs(AiSelectionPageArgs args) {
    const bool languageChanged = args.language != m_args.language;
    m_args = std::move(args);
    m_state->setOnSaved(m_args.onSaved);
    m_state->setOnClose(m_args.onClose);
    if (languageChanged)
        applyLanguage();
}

void AiSelectionPage::applyLanguage() {
    const QString& language = m_args.language;
    setLayoutDirection(AppLanguage::textDirection(language));
    m_title->setText(titleText(language));
    m_subtitle->setText(subtitleText(language));
    m_myWebNotice->setText(myWebNoticeText(language));
    m_save->setText(saveText(language));
    m_cancel->setText(cancelText(language));
    m_errorCancel->setText(cancelText(language));
    m_retry->setText(retryText(language));
}

void AiSelectionPage::rebuildCards() {
    for (AiProviderCard* card : std::as_const(m_cards)) {
        m_cardRow->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    const QColor accent = vexaThemeOf(this).scheme.primary;
    for (const AiProvider& provider : m_state->providers()) {
        AiProviderCard* card = m_state->providerCard(provider, accent, m_block);
        const auto at = static_cast<int>(m_cards.size());
        m_cardRow->addWidget(card, at / kCardsPerRow, at % kCardsPerRow);
        m_cards.append(card);
    }
    // Fewer cards than a row holds share its width; more keep the width of four.
    const int columns = std::clamp(static_cast<int>(m_cards.size()), 1, kCardsPerRow);
    for (int k = 0; k < kCardsPerRow; ++k)
        m_cardRow->setColumnStretch(k, k < columns ? 1 : 0);
}

void AiSelectionPage::render() {
    const bool loading = m_state->loading();
    const bool failed = !loading && m_state->loadError().has_value();
    m_progress->setVisible(loading);
    m_errorPanel->setVisible(failed);
    if (failed)
        m_errorText->setText(AiSelectionPageState::kLoadFailedPrefix + *m_state->loadError());
    m_block->setVisible(!loading && !failed);
    if (!loading) {
        QStringList shown;
        for (const AiProviderCard* card : std::as_const(m_cards))
            shown.append(card->provider().name);
        QStringList listed;
        for (const AiProvider& provider : m_state->providers())
            listed.append(provider.name);
        if (shown != listed)
            rebuildCards();
    }
    for (AiProviderCard* card : std::as_const(m_cards))
        card->sync();
    const bool saving = m_state->saving();
    m_save->setEnabled(!saving && !loading && m_state->hasChanges());
    m_cancel->setEnabled(!saving);
    m_configure->setEnabled(!saving);
}

void AiSelectionPage::showNotice(const QString& text, std::chrono::milliseconds duration) {
    m_notice->showFor(text, duration);
}

void AiSelectionPage::applyColours() {
    const VexaTheme theme = vexaThemeOf(this);
    m_myWebNotice->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; border-radius: %2px; padding: 10px 12px; }")
            .arg(css(theme.scheme.error))
            .arg(theme.cardRadius));
    m_notice->applyTheme();
    // A text button: no outline, the accent colour.
    m_configure->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 6px 4px; }"
                                              "QPushButton:disabled { color: %2; }")
                                   .arg(css(theme.scheme.primary), css(theme.buttonDisabledForeground)));
    for (AiProviderCard* card : std::as_const(m_cards))
        card->setAccent(theme.scheme.primary);
}

void AiSelectionPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new appearance arrives as palette and style changes of the window.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &AiSelectionPage::applyColours);
}

}  // namespace vexa::app
