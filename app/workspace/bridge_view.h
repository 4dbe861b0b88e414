#pragma once

#include "app/workspace/saved_turn.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace vexa::app {

// The turns of a Bridge workbook as one read or write of this process left them: what the
// look-ups answer from. A value, so a window can keep the last one it was handed and answer a
// click from it without touching the file.
struct BridgeView {
    QList<SavedTurn> visible;  // in file order, as ExcelRepository::readAll reads them
    qint64 highest = std::numeric_limits<qint64>::min();
    int dataRows = 0;  // every data row, also those readAll leaves out
    // The numbers of the visible rows by tag (trimmed, lower case): a send's tag is checked
    // without walking every turn.
    QHash<QString, QList<qint64>> tagNumbers;

    void addVisible(const SavedTurn& turn);

    // One above `highest`, the highest number of `rows` rows; 1 for none. Throws StateError when
    // no number is left.
    static qint64 numberAfter(qint64 highest, qsizetype rows);
    // One above the highest number of every row; 1 when there are none.
    qint64 nextThreadNumber() const { return numberAfter(highest, dataRows); }
    // Whether a visible record whose number is not in `exceptNumbers` has the tag (trimmed,
    // without regard to case); many tags can be tried against one view.
    std::function<bool(const QString& tag)> tagTest(const QSet<qint64>& exceptNumbers) const;
    // The first record in file order with that number.
    std::optional<SavedTurn> findByThreadNumber(qint64 threadNumber) const;
    // The last record in file order whose tag equals `tag` (trimmed) without regard to case.
    std::optional<SavedTurn> findByChatTag(const QString& tag) const;
    // The record `step` places from `threadNumber` in thread order; when no record has that
    // number, the nearest one below (negative step) or above.
    std::optional<SavedTurn> findAdjacent(qint64 threadNumber, int step) const;
};

}  // namespace vexa::app
