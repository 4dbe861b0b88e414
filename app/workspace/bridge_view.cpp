#include "app/workspace/bridge_view.h"

#include "app/kit/service_error.h"

#include <algorithm>

namespace vexa::app {

void BridgeView::addVisible(const SavedTurn& turn) {
    visible.append(turn);
    if (const QString tag = turn.chatTag.trimmed().toLower(); !tag.isEmpty())
        tagNumbers[tag].append(turn.threadNumber);
}

qint64 BridgeView::numberAfter(qint64 highest, qsizetype rows) {
    if (rows == 0)
        return 1;
    if (highest == std::numeric_limits<qint64>::max())
        throw StateError(
            QStringLiteral("The Bridge workbook has no thread number left after Chat# %1.").arg(highest));
    return highest + 1;
}

std::function<bool(const QString&)> BridgeView::tagTest(const QSet<qint64>& exceptNumbers) const {
    return [numbers = tagNumbers, exceptNumbers](const QString& tag) {
        const auto it = numbers.constFind(tag.trimmed().toLower());
        return it != numbers.constEnd() &&
               std::any_of(it->cbegin(), it->cend(), [&](qint64 n) { return !exceptNumbers.contains(n); });
    };
}

std::optional<SavedTurn> BridgeView::findByThreadNumber(qint64 threadNumber) const {
    for (const SavedTurn& turn : visible) {
        if (turn.threadNumber == threadNumber)
            return turn;
    }
    return std::nullopt;
}

std::optional<SavedTurn> BridgeView::findByChatTag(const QString& tag) const {
    const QString wanted = tag.trimmed().toLower();
    for (auto it = visible.crbegin(); it != visible.crend(); ++it) {
        if (it->chatTag.toLower() == wanted)
            return *it;
    }
    return std::nullopt;
}

std::optional<SavedTurn> BridgeView::findAdjacent(qint64 threadNumber, int step) const {
    QList<SavedTurn> turns = visible;
    std::stable_sort(turns.begin(), turns.end(),
                     [](const SavedTurn& a, const SavedTurn& b) { return a.threadNumber < b.threadNumber; });
    const auto exact = std::find_if(turns.cbegin(), turns.cend(),
                                    [&](const SavedTurn& t) { return t.threadNumber == threadNumber; });
    if (exact != turns.cend()) {
        const qint64 index = (exact - turns.cbegin()) + qint64(step);
        if (index < 0 || index >= turns.size())
            return std::nullopt;
        return turns[index];
    }
    if (step < 0) {
        for (auto it = turns.crbegin(); it != turns.crend(); ++it) {
            if (it->threadNumber < threadNumber)
                return *it;
        }
        return std::nullopt;
    }
    for (const SavedTurn& turn : turns) {
        if (turn.threadNumber > threadNumber)
            return turn;
    }
    return std::nullopt;
}

}  // namespace vexa::app
