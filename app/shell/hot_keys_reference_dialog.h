#pragma once

#include "app/shell/hot_key_actions.h"
#include "app/ui/draggable_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QDialog;
class QLineEdit;
class QScrollArea;
class QWidget;

namespace vexa::app {

// One row of the reference: the hot key, what it does, and where.
struct HotKeyReferenceRow {
    QString hotKey;
    QString action;
    QString appliesTo;

    bool operator==(const HotKeyReferenceRow&) const = default;
};

// A titled group of rows; the first section has no title.
struct HotKeyReferenceSection {
    QString title;
    QList<HotKeyReferenceRow> rows;

    bool operator==(const HotKeyReferenceSection&) const = default;
};

// The reference, English in every UI language, sections in display order.
const QList<HotKeyReferenceSection>& hotKeyReferenceSections();

// A row matches an empty search, or when its three texts joined by single spaces contain
// the search trimmed, both lower-cased.
bool hotKeyReferenceRowMatches(const HotKeyReferenceRow& row, const QString& search);
// The sections that keep at least one matching row, with only those rows, in table order.
QList<HotKeyReferenceSection> filteredHotKeyReference(const QString& search);

// "Hot Keys — More…": a search field, a legend, the column headings and the matching
// sections. Rows whose hot key maps to an action run it: the dialog closes itself first and
// hands the action to `onRun`; Win+D asks before it hides the user's windows.
class HotKeysReferenceDialog : public DraggableDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Hot Keys — More…");
    static inline const QString kConfirmTitle = QStringLiteral("Run Show Desktop?");
    static inline const QString kConfirmText =
        QStringLiteral("This will temporarily hide the open application windows.");
    static inline const QString kConfirmHotKey = QStringLiteral("Win+D");

    HotKeysReferenceDialog(QWidget* parent, std::function<void(HotKeyAction)> onRun);

    QLineEdit* searchField() const { return m_search; }
    // The hot keys of the rows shown now, in display order.
    QStringList shownHotKeys() const;
    // The titles of the sections shown now (the untitled first section as empty text).
    QStringList shownSectionTitles() const;
    // The Show Desktop confirmation while it is open, else null.
    QDialog* confirmation() const { return m_confirmation; }

    // What a tap on the row of `hotKey` does (rows without an action ignore it).
    void tapRow(const QString& hotKey);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Parts;
    HotKeysReferenceDialog(QWidget* parent, std::function<void(HotKeyAction)> onRun, const Parts& parts);
    void rebuildList();
    void run(HotKeyAction action);

    std::function<void(HotKeyAction)> m_onRun;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QStringList m_shownHotKeys;
    QStringList m_shownSections;
    QPointer<QDialog> m_confirmation;
};

}  // namespace vexa::app
