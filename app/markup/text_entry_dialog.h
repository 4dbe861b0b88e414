#pragma once

#include "app/ui/dialog_finish.h"

// The markup editor's Add Text dialog: a multi-line field and one instruction line with links.
// Enter places the text, Shift+Enter starts a new line, Escape cancels. The dialog answers
// once: after the first close request it ignores keys and links.

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace vexa::app {

class TextEntryDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Add Text");
    static constexpr int kContentWidth = 620;

    explicit TextEntryDialog(QString initialText, QWidget* parent = nullptr);
    ~TextEntryDialog() override;

    // Opens the dialog over `parent` and completes with the text as typed (untrimmed), or none
    // when it was cancelled or the parent went away.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString initialText);

    const QString& initialText() const { return m_initialText; }
    QPlainTextEdit* field() const { return m_field; }
    bool closing() const { return m_closing; }
    // The answer once the dialog has finished.
    const std::optional<QString>& result() const { return m_result; }

    // The three links of the instruction line.
    void placeOntoImage();
    void insertNewLine();
    void cancel();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closes after the frame being drawn, so that the field has given up the focus first.
    void closeWith(std::optional<QString> result);

    QString m_initialText;
    QPlainTextEdit* m_field = nullptr;
    bool m_closing = false;
    std::optional<QString> m_result;
};

}  // namespace vexa::app
