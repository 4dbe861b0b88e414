#include "app/settings/settings_page.h"

#include "app/ui/vexa_theme.h"
#include "app/ui/placeholder_page.h"
#include "app/kit/app_language.h"
#include "app/kit/ui_font_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace vexa::app {

const QList<double>& SettingsPage::fontScales() {
    // Within the range that the shared scale file accepts.
    static const QList<double> scales = {UiFontSettings::minimumScale, 0.9, 1.0, 1.1,
                                         UiFontSettings::maximumScale};
    return scales;
}

SettingsPage::SettingsPage(SettingsPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("settings-page"));
    QVBoxLayout* layout = placeholderCard(this, QStringLiteral("Settings"), QStringLiteral("settings"));
    auto* form = new QFormLayout;
    m_appearance = new QComboBox(this);
    m_appearance->setObjectName(QStringLiteral("settings-appearance"));
    m_appearance->addItems(vexaAppearanceNames());
    form->addRow(QStringLiteral("Appearance"), m_appearance);
    m_fontScale = new QComboBox(this);
    m_fontScale->setObjectName(QStringLiteral("settings-font-scale"));
    for (double scale : fontScales())
        m_fontScale->addItem(QString::number(scale, 'g', 3), scale);
    form->addRow(QStringLiteral("Font scale"), m_fontScale);
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("settings-language"));
    m_language->addItems(appLanguageNames());
    form->addRow(QStringLiteral("Language"), m_language);
    m_project = new QLineEdit(this);
    m_project->setObjectName(QStringLiteral("settings-project"));
    form->addRow(QStringLiteral("Project folder"), m_project);
    layout->addLayout(form);
    auto* open =
        placeholderButton(layout, QStringLiteral("Open Project"), QStringLiteral("settings-open-project"));
    auto* help = placeholderButton(layout, QStringLiteral("Help"), QStringLiteral("settings-help"));

    connect(m_appearance, &QComboBox::textActivated, this,
            [this](const QString& text) { runCallback(m_args.onAppearanceChanged, text); });
    connect(m_fontScale, &QComboBox::activated, this, [this](int index) {
        runCallback(m_args.onFontScaleChanged, m_fontScale->itemData(index).toDouble());
    });
    connect(m_language, &QComboBox::textActivated, this,
            [this](const QString& text) { runCallback(m_args.onLanguageChanged, text); });
    const auto openProject = [this] {
        const QString folder = m_project->text().trimmed();
        if (!folder.isEmpty())
            runCallback(m_args.onHomePathChanged, folder);
    };
    connect(open, &QPushButton::clicked, this, openProject);
    connect(m_project, &QLineEdit::returnPressed, this, openProject);
    connect(help, &QPushButton::clicked, this,
            [this] { runCallback(m_args.onOpenHelp, QStringLiteral("settings")); });
    setArgs(m_args);
}

void SettingsPage::setArgs(SettingsPageArgs args) {
    m_args = std::move(args);
    const QSignalBlocker a(m_appearance), f(m_fontScale), l(m_language);
    m_appearance->setCurrentText(m_args.appearance);
    int nearest = 0;
    for (int i = 1; i < m_fontScale->count(); ++i)
        if (std::abs(m_fontScale->itemData(i).toDouble() - m_args.fontScale) <
            std::abs(m_fontScale->itemData(nearest).toDouble() - m_args.fontScale))
            nearest = i;
    m_fontScale->setCurrentIndex(nearest);
    m_language->setCurrentText(m_args.language);
    if (!m_project->hasFocus())
        m_project->setText(m_args.homePath);
}

}  // namespace vexa::app
