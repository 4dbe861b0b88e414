#pragma once

#include <utility>

#include "app/settings/settings_page_state.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QCheckBox;
class QPlainTextEdit;
class QSpinBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vexa::app {

// The Settings page (page 2): the current project (create, open, browse, file information),
// its four prompt-file slots, the appearance, Clean Background, font-size and language chips, and
// the answers' wait and compare instruction. It renders its state and forwards presses; chips carry their
// value in the property "vexaValue".
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 860;

    explicit SettingsPage(SettingsPageArgs args, QWidget* parent = nullptr,
                          SettingsPageEnvironment environment = {});

    SettingsPageState& state() { return *m_state; }
    const SettingsPageArgs& args() const { return m_state->args(); }
    void setArgs(SettingsPageArgs args);

    QLabel* projectLabel() const { return m_project; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* infoButton() const { return m_info; }
    QPushButton* moreButton() const { return m_more; }
    QProgressBar* busyIndicator() const { return m_busy; }
    const QList<QPushButton*>& promptFileButtons() const { return m_promptButtons; }
    const QList<QPushButton*>& appearanceChips() const { return m_appearanceChips; }
    const QList<QPushButton*>& cleanBackgroundChips() const { return m_cleanChips; }
    const QList<QPushButton*>& fontScaleChips() const { return m_fontChips; }
    const QList<QPushButton*>& languageChips() const { return m_languageChips; }
    QSpinBox* answerBoundField() const { return m_answerBound; }
    QPlainTextEdit* compareInstructionField() const { return m_compareInstruction; }
    QPushButton* restoreInstructionButton() const { return m_restoreInstruction; }
    QPlainTextEdit* judgeRubricField() const { return m_judgeRubric; }
    QPushButton* restoreRubricButton() const { return m_restoreRubric; }

signals:
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Builds the page from nothing, section by section, in the language of the moment.
    void build();
    void clearContent();
    void buildTitle(QVBoxLayout* column, const QString& language);
    void buildProjectSection(QVBoxLayout* column, const QString& language);
    QWidget* projectButtons(QWidget* card, const QString& language);
    QWidget* promptFileButtons(QWidget* card, const QString& language);
    void buildAppearanceSection(QVBoxLayout* column, const QString& language);
    void buildCleanBackgroundSection(QVBoxLayout* column, const QString& language);
    void buildFontSizeSection(QVBoxLayout* column, const QString& language);
    void buildLanguageSection(QVBoxLayout* column, const QString& language);
    // The bound per AI for reading answers, and the instruction of a compare prompt.
    void buildAnswersSection(QVBoxLayout* column, const QString& language);
    static std::pair<QPlainTextEdit*, QPushButton*>
    addTextSetting(QVBoxLayout* cardLayout, QWidget* card, const QString& label, const QString& key,
                   const QString& fieldName, const QString& text, const QString& language);
    // A section's heading over a row of chips: the row.
    QHBoxLayout* chipSection(QVBoxLayout* column, const QString& title);
    void render();
    void applyColours();
    QPushButton* chip(QLayout* row, const QString& objectName, const QVariant& value);
    // A chip that runs `choose` when pressed.
    QPushButton* choiceChip(QLayout* row, const QString& objectName, const QString& label,
                            const QVariant& value, std::function<void()> choose);

    SettingsPageState* m_state;
    // The texts of the language they were made in; a new language builds the page again.
    QString m_builtLanguage;
    QWidget* m_content = nullptr;
    QLabel* m_project = nullptr;
    QLabel* m_savedNote = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_info = nullptr;
    QPushButton* m_more = nullptr;
    QProgressBar* m_busy = nullptr;
    QList<QPushButton*> m_promptButtons;
    QList<QPushButton*> m_appearanceChips;
    QList<QPushButton*> m_cleanChips;
    QList<QPushButton*> m_fontChips;
    QList<QPushButton*> m_languageChips;
    QList<QLabel*> m_mutedLabels;
    QSpinBox* m_answerBound = nullptr;
    QPlainTextEdit* m_compareInstruction = nullptr;
    QPushButton* m_restoreInstruction = nullptr;
    QPlainTextEdit* m_judgeRubric = nullptr;
    QPushButton* m_restoreRubric = nullptr;
    QCheckBox* m_judgeOneConversation = nullptr;
};

}  // namespace vexa::app
