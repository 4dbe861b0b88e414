#pragma once

#include <QList>
#include <QString>

namespace vexa::app {

enum class DiffKind { Same, Removed, Added };

// A run of text that both answers share, or that only the left (Removed) or right (Added) has.
struct DiffPiece {
    DiffKind kind = DiffKind::Same;
    QString text;
    bool operator==(const DiffPiece&) const = default;
};

// Word-level differences of two answers: lines are matched first, then the words of the lines
// that changed, each with Myers' O(ND) diff. Joining the Same and Removed pieces gives `left`
// back exactly, the Same and Added pieces `right`; neighbouring pieces never share a kind.
// A part that needs more than `maxEdits` edits is shown as removed and added whole, so two
// unrelated long answers cost a bounded time instead of freezing the window.
QList<DiffPiece> diffAnswers(const QString& left, const QString& right, int maxEdits = 2000);

}  // namespace vexa::app
