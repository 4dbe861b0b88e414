#include "app/settings/settings_page.h"

#include "app/kit/answer_settings.h"
#include "app/kit/app_language.h"
#include "app/settings/settings_texts.h"
#include "app/ui/flow_layout.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_spin_box.h"
#include "app/ui/vexa_theme.h"
#include "app/ui/word_undo.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace vexa::app {

namespace texts = settings_texts;

namespace {

constexpr int kMarkSize = 18;

QLabel* heading(const QString& text, QWidget* parent, double factor, const QString& objectName = {}) {
    QLabel* label = plainTextLabel(text, parent, objectName);
    // The root sizes headings relative to the window's text, so they follow the font scale.
    label->setProperty("vexaHeadingFactor", factor);
    return label;
}

// Gap between the buttons of a row, across and between its lines.
constexpr int kRowGap = 8;

// A run of buttons that wraps onto the next line when the window is narrow.
QWidget* flowRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    new FlowLayout(kRowGap, kRowGap, row);
    return row;
}

// A row of chips at the foot of `column`.
QHBoxLayout* chipRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(kRowGap);
    column->addLayout(row);
    return row;
}

}  // namespace

SettingsPage::SettingsPage(SettingsPageArgs args, QWidget* parent, SettingsPageEnvironment environment)
    : QWidget(parent), m_state(new SettingsPageState(std::move(args), std::move(environment), this)) {
    setObjectName(QStringLiteral("settings-page"));
    m_state->setHost(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* viewport = new QWidget;
    viewport->setAutoFillBackground(false);
    scroll->setWidget(viewport);
    auto* centre = new QHBoxLayout(viewport);
    centre->addStretch(1);
    m_content = new QWidget(viewport);
    m_content->setMaximumWidth(kMaxContentWidth);
    centre->addWidget(m_content, 100);
    centre->addStretch(1);

    connect(m_state, &SettingsPageState::changed, this, &SettingsPage::render);
    connect(m_state, &SettingsPageState::noticeRequested, this, &SettingsPage::noticeRequested);
    build();
}

void SettingsPage::setArgs(SettingsPageArgs args) {
    const bool otherLanguage = args.language != m_builtLanguage;
    m_state->setArgs(std::move(args));
    if (otherLanguage)
        build();
}

QPushButton* SettingsPage::chip(QLayout* row, const QString& objectName, const QVariant& value) {
    auto* button = new QPushButton(m_content);
    button->setObjectName(objectName);
    button->setProperty("vexaChip", true);
    button->setProperty("vexaValue", value);
    button->setCheckable(true);
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

void SettingsPage::build() {
    // Started again from nothing: every text is in the language of this moment.
    const QString language = m_state->args().language;
    m_builtLanguage = language;
    setLayoutDirection(AppLanguage::textDirection(language));
    clearContent();

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    buildTitle(column, language);
    buildProjectSection(column, language);
    buildAppearanceSection(column, language);
    buildCleanBackgroundSection(column, language);
    buildFontSizeSection(column, language);
    buildLanguageSection(column, language);
    buildAnswersSection(column, language);
    column->addStretch(1);

    applyColours();
    render();
}

void SettingsPage::clearContent() {
    // The old controls go on the next turn: a chip's own press may have led here.
    const QObjectList old = m_content->children();
    for (QObject* child : old)
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    delete m_content->layout();
    m_promptButtons.clear();
    m_appearanceChips.clear();
    m_cleanChips.clear();
    m_fontChips.clear();
    m_languageChips.clear();
    m_mutedLabels.clear();
}

void SettingsPage::buildTitle(QVBoxLayout* column, const QString& language) {
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(heading(texts::title(language), m_content, 1.6, QStringLiteral("settings-title")));
    m_savedNote =
        plainTextLabel(texts::savedNote(language), m_content, QStringLiteral("settings-saved-note"));
    m_savedNote->setWordWrap(false);
    m_mutedLabels << m_savedNote;
    titleRow->addWidget(m_savedNote, 0, Qt::AlignBottom);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(plainTextLabel(texts::intro(language), m_content));
}

void SettingsPage::buildProjectSection(QVBoxLayout* column, const QString& language) {
    column->addSpacing(8);
    column->addWidget(heading(texts::currentProject(language), m_content, 1.2));
    auto* card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("settings-project-card"));
    card->setProperty("vexaCard", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(10);
    QLabel* directoryCaption = plainTextLabel(texts::projectDirectory(language), card);
    m_mutedLabels << directoryCaption;
    cardLayout->addWidget(directoryCaption);
    m_project = plainTextLabel(QString(), card, QStringLiteral("settings-project-directory"));
    m_project->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cardLayout->addWidget(m_project);
    cardLayout->addWidget(projectButtons(card, language));

    cardLayout->addWidget(plainTextLabel(texts::projectPromptFiles(language), card));
    cardLayout->addWidget(promptFileButtons(card, language));
    for (const QString& note : {texts::promptFilesNote(language), texts::anyTimeNote(language)}) {
        QLabel* label = plainTextLabel(note, card);
        m_mutedLabels << label;
        cardLayout->addWidget(label);
    }
    column->addWidget(card);
}

QWidget* SettingsPage::projectButtons(QWidget* card, const QString& language) {
    QWidget* buttons = flowRow(card);
    const auto button = [&buttons](const QString& text, const QString& objectName) {
        auto* b = new QPushButton(text);
        b->setObjectName(objectName);
        b->setAutoDefault(false);
        buttons->layout()->addWidget(b);
        return b;
    };
    m_create = button(texts::createNewProject(language), QStringLiteral("settings-create-project"));
    m_open = button(texts::openExistingProject(language), QStringLiteral("settings-open-project"));
    m_browse = button(texts::browse(language), QStringLiteral("settings-browse-project"));
    m_info = button(texts::fileFolderInfo(language), QStringLiteral("settings-file-info"));
    m_more = button(texts::more(language), QStringLiteral("settings-help"));
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("settings-busy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(64, 6);
    // Hidden, it keeps its place: the row need not be laid out again when work starts.
    QSizePolicy busyPolicy = m_busy->sizePolicy();
    busyPolicy.setRetainSizeWhenHidden(true);
    m_busy->setSizePolicy(busyPolicy);
    buttons->layout()->addWidget(m_busy);

    connect(m_create, &QPushButton::clicked, m_state, [this] { m_state->newProject(); });
    connect(m_open, &QPushButton::clicked, m_state, [this] { m_state->openProject(); });
    connect(m_browse, &QPushButton::clicked, m_state, [this] { m_state->exploreProject(); });
    connect(m_info, &QPushButton::clicked, m_state, [this] { m_state->showProjectFileInfo(); });
    connect(m_more, &QPushButton::clicked, m_state, &SettingsPageState::openHelp);
    return buttons;
}

QWidget* SettingsPage::promptFileButtons(QWidget* card, const QString& language) {
    QWidget* prompts = flowRow(card);
    for (int slot = 1; slot <= PromptFileService::kSlotCount; ++slot) {
        auto* b = new QPushButton(texts::promptFile(language, slot));
        b->setObjectName(QStringLiteral("settings-prompt-file-%1").arg(slot));
        b->setAutoDefault(false);
        prompts->layout()->addWidget(b);
        m_promptButtons << b;
        connect(b, &QPushButton::clicked, m_state, [this, slot] { m_state->selectPromptFile(slot); });
    }
    return prompts;
}

QHBoxLayout* SettingsPage::chipSection(QVBoxLayout* column, const QString& title) {
    column->addSpacing(8);
    column->addWidget(heading(title, m_content, 1.2));
    return chipRow(column);
}

QPushButton* SettingsPage::choiceChip(QLayout* row, const QString& objectName, const QString& label,
                                      const QVariant& value, std::function<void()> choose) {
    QPushButton* b = chip(row, objectName, value);
    b->setText(label);
    // The page shows the choice at once.
    connect(b, &QPushButton::clicked, m_state, [this, choose = std::move(choose)] {
        choose();
        render();
    });
    return b;
}

void SettingsPage::buildAppearanceSection(QVBoxLayout* column, const QString& language) {
    QHBoxLayout* row = chipSection(column, texts::appearance(language));
    int index = 0;
    for (const texts::AppearanceChip& c : texts::appearanceChips(language))
        m_appearanceChips << choiceChip(row, QStringLiteral("settings-appearance-%1").arg(index++), c.label,
                                        c.value,
                                        [this, value = c.value] { m_state->chooseAppearance(value); });
    row->addStretch(1);
}

void SettingsPage::buildCleanBackgroundSection(QVBoxLayout* column, const QString& language) {
    QHBoxLayout* row = chipSection(column, texts::cleanBackground(language));
    for (const bool enabled : {true, false}) {
        QPushButton* b = chip(row,
                              enabled ? QStringLiteral("settings-clean-background-yes")
                                      : QStringLiteral("settings-clean-background-no"),
                              enabled);
        b->setText(enabled ? texts::yes(language) : texts::noDefault(language));
        m_cleanChips << b;
        connect(b, &QPushButton::clicked, m_state,
                [this, enabled] { m_state->setCleanBackgroundEnabled(enabled); });
    }
    row->addStretch(1);
    QLabel* cleanNote = plainTextLabel(texts::cleanBackgroundNote(language), m_content);
    m_mutedLabels << cleanNote;
    column->addWidget(cleanNote);
}

void SettingsPage::buildFontSizeSection(QVBoxLayout* column, const QString& language) {
    // The note stands between the heading and the chips.
    column->addSpacing(8);
    column->addWidget(heading(texts::fontSize(language), m_content, 1.2));
    QLabel* fontNote = plainTextLabel(texts::fontSizeNote(language), m_content);
    m_mutedLabels << fontNote;
    column->addWidget(fontNote);
    QHBoxLayout* row = chipRow(column);
    int index = 0;
    for (const texts::FontScaleChip& c : texts::fontScaleChips(language))
        m_fontChips << choiceChip(row, QStringLiteral("settings-font-scale-%1").arg(index++), c.label,
                                  c.value, [this, value = c.value] { m_state->chooseFontScale(value); });
    row->addStretch(1);
}

void SettingsPage::buildLanguageSection(QVBoxLayout* column, const QString& language) {
    QHBoxLayout* row = chipSection(column, texts::languageHeading(language));
    int index = 0;
    // Each language in its own words.
    for (const QString& name : appLanguageNames())
        m_languageChips << choiceChip(row, QStringLiteral("settings-language-%1").arg(index++), name, name,
                                      [this, name] { m_state->chooseLanguage(name); });
    row->addStretch(1);
}

void SettingsPage::buildAnswersSection(QVBoxLayout* column, const QString& language) {
    column->addSpacing(8);
    column->addWidget(heading(texts::answersHeading(language), m_content, 1.2));
    auto* card = new QFrame(m_content);
    card->setObjectName(QStringLiteral("settings-answers-card"));
    card->setProperty("vexaCard", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(10);

    auto* boundRow = new QHBoxLayout;
    QLabel* boundLabel = plainTextLabel(texts::answerWaitLabel(language), card);
    boundLabel->setWordWrap(false);
    boundRow->addWidget(boundLabel);
    m_answerBound = new VexaSpinBox(card);
    m_answerBound->setObjectName(QStringLiteral("settings-answer-bound"));
    m_answerBound->setRange(int(AnswerSettings::kMinReadBound.count()),
                            int(AnswerSettings::kMaxReadBound.count()));
    m_answerBound->setValue(m_state->answerReadBoundMinutes());
    m_answerBound->setAccessibleName(texts::answerWaitLabel(language));
    boundLabel->setBuddy(m_answerBound);
    boundRow->addWidget(m_answerBound);
    boundRow->addStretch(1);
    cardLayout->addLayout(boundRow);

    std::tie(m_compareInstruction, m_restoreInstruction) = addTextSetting(
        cardLayout, card, texts::compareInstructionLabel(language), QStringLiteral("settings-compare"),
        QStringLiteral("settings-compare-instruction"), m_state->compareInstruction(), language);
    std::tie(m_judgeRubric, m_restoreRubric) =
        addTextSetting(cardLayout, card, texts::judgeRubricLabel(language), QStringLiteral("settings-judge"),
                       QStringLiteral("settings-judge-rubric"), m_state->judgeRubric(), language);
    m_judgeOneConversation = new QCheckBox(texts::judgeOneConversationLabel(language), card);
    m_judgeOneConversation->setObjectName(QStringLiteral("settings-judge-one-conversation"));
    m_judgeOneConversation->setChecked(AnswerSettings::judgeInOneConversation());
    cardLayout->addWidget(m_judgeOneConversation);
    column->addWidget(card);
    connect(m_judgeOneConversation, &QCheckBox::toggled, m_state,
            [](bool one) { AnswerSettings::setJudgeInOneConversation(one); });

    connect(m_answerBound, &QSpinBox::valueChanged, m_state,
            [this](int minutes) { m_state->setAnswerReadBoundMinutes(minutes); });
    connect(m_compareInstruction, &QPlainTextEdit::textChanged, m_state,
            [this] { m_state->setCompareInstruction(m_compareInstruction->toPlainText()); });
    connect(m_judgeRubric, &QPlainTextEdit::textChanged, m_state,
            [this] { m_state->setJudgeRubric(m_judgeRubric->toPlainText()); });
    // The field shows the default; writing it back would store the default as the user's own.
    connect(m_restoreInstruction, &QPushButton::clicked, m_state, [this] {
        const QString restored = m_state->restoreCompareInstruction();
        const QSignalBlocker quiet(m_compareInstruction);
        m_compareInstruction->setPlainText(restored);
    });
    connect(m_restoreRubric, &QPushButton::clicked, m_state, [this] {
        const QString restored = m_state->restoreJudgeRubric();
        const QSignalBlocker quiet(m_judgeRubric);
        m_judgeRubric->setPlainText(restored);
    });
}

// A labelled text field of the Answers card with its "Restore default" button under it.
std::pair<QPlainTextEdit*, QPushButton*>
SettingsPage::addTextSetting(QVBoxLayout* cardLayout, QWidget* card, const QString& label, const QString& key,
                             const QString& fieldName, const QString& text, const QString& language) {
    cardLayout->addWidget(plainTextLabel(label, card));
    auto* field = new QPlainTextEdit(card);
    field->setObjectName(fieldName);
    field->setPlainText(text);
    undoTypingByWord(field);
    field->setFixedHeight(96);
    cardLayout->addWidget(field);
    auto* restore = new QPushButton(texts::restoreDefault(language), card);
    restore->setObjectName(key + QStringLiteral("-restore"));
    restore->setAutoDefault(false);
    cardLayout->addWidget(restore, 0, Qt::AlignLeading);
    return {field, restore};
}

void SettingsPage::render() {
    const SettingsPageArgs& a = m_state->args();
    const bool hasProject = m_state->hasProject();
    const bool busy = m_state->busy();
    m_project->setText(hasProject ? a.homePath : texts::notSelected(a.language));
    // Never "Saved" while the changes wait unsaved.
    const std::optional<QString> unsaved = m_state->unsavedReason();
    m_savedNote->setText(unsaved ? texts::notSavedNote(a.language) : texts::savedNote(a.language));
    m_savedNote->setToolTip(unsaved.value_or(QString()));
    m_create->setEnabled(!busy);
    m_open->setEnabled(!busy);
    m_browse->setEnabled(!busy && hasProject);
    m_busy->setVisible(busy);

    const VexaTheme theme = vexaThemeOf(this);
    for (int i = 0; i < m_promptButtons.size(); ++i) {
        QPushButton* b = m_promptButtons[i];
        const std::optional<QString> path = m_state->promptFilePaths().value(i);
        b->setEnabled(hasProject);
        b->setToolTip(path ? *path : texts::choosePromptFile(a.language));
        b->setIcon(materialIconOr(this, path ? QStringLiteral("table_chart") : QStringLiteral("add"),
                                  kMarkSize, theme.scheme.primary));
    }
    for (QPushButton* b : std::as_const(m_appearanceChips))
        b->setChecked(b->property("vexaValue").toString() == a.appearance);
    for (QPushButton* b : std::as_const(m_cleanChips))
        b->setChecked(b->property("vexaValue").toBool() == m_state->cleanBackgroundEnabled());
    for (QPushButton* b : std::as_const(m_fontChips))
        b->setChecked(SettingsPageState::fontScaleSelected(b->property("vexaValue").toDouble(), a.fontScale));
    for (QPushButton* b : std::as_const(m_languageChips))
        b->setChecked(b->property("vexaValue").toString() == a.language);
}

void SettingsPage::applyColours() {
    const VexaTheme theme = vexaThemeOf(this);
    const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
    // The selected chip stands out in the theme's container colour.
    m_content->setStyleSheet(
        QStringLiteral(
            "QPushButton[vexaChip=\"true\"] { padding: 6px 12px; }\n"
            "QPushButton[vexaChip=\"true\"]:checked { background: %1; color: %2; border-color: %3; }\n")
            .arg(css(theme.scheme.primaryContainer), css(theme.scheme.onPrimaryContainer),
                 css(theme.scheme.primary)));
    QColor muted = theme.textColor;
    muted.setAlphaF(0.68f);
    for (QLabel* label : std::as_const(m_mutedLabels)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, muted);
        label->setPalette(palette);
    }
}

void SettingsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [self = QPointer<SettingsPage>(this)] {
            if (self) {
                self->applyColours();
                self->render();
            }
        });
}

}  // namespace vexa::app
