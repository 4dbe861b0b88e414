#include "platform/frame_matching.h"

#include <algorithm>

namespace vexa::platform {

namespace {

// Scores closer than this are the same place: a frame's extents and the window manager's
// rectangle can differ by a border.
constexpr double kSamePlace = 0.02;

qint64 area(const QRect& rect) { return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height(); }

// Intersection over union: 1 for the same rectangle, 0 for rectangles apart.
double overlapScore(const QRect& a, const QRect& b) {
    const qint64 common = area(a.intersected(b));
    const qint64 all = area(a) + area(b) - common;
    return all > 0 ? double(common) / double(all) : 0.0;
}

// How well a frame's extents match the window: browsers report either the whole window
// or its client area.
double placeScore(const WindowInfo& window, const FrameLayout& layout) {
    if (!layout.extents)
        return 0.0;
    return std::max(overlapScore(*layout.extents, window.rect),
                    overlapScore(*layout.extents, window.clientRect()));
}

// Covers more than half of the window.
bool coversMost(const WindowInfo& window, const FrameLayout& layout) {
    return layout.extents && 2 * area(layout.extents->intersected(window.rect)) > area(window.rect);
}

struct Candidate {
    int index;
    FrameLayout layout;
};

FrameChoice chosen(int index, bool byActiveState = false) {
    return {FrameChoice::Outcome::Chosen, index, byActiveState};
}

}  // namespace

int FrameTitleRank(const QString& windowTitle, const QString& frameName) {
    if (frameName.isEmpty())
        return 0;
    if (frameName == windowTitle)
        return 3;
    if (!windowTitle.isEmpty() && frameName.startsWith(windowTitle))
        return 2;
    if (!windowTitle.isEmpty() && windowTitle.startsWith(frameName))
        return 1;
    return 0;
}

FrameChoice ChooseFrame(const WindowInfo& window, ForegroundIs foreground, const QStringList& names,
                        const std::function<FrameLayout(int)>& measure) {
    int bestRank = 0;
    for (const QString& name : names)
        bestRank = std::max(bestRank, FrameTitleRank(window.title, name));

    QList<int> titled;
    for (int i = 0; i < names.size(); ++i)
        if (!names.at(i).isEmpty() && FrameTitleRank(window.title, names.at(i)) == bestRank)
            titled.append(i);
    if (bestRank > 0 && titled.size() == 1)
        return chosen(titled.first());

    QList<Candidate> pool;
    for (int index : titled) {
        Candidate candidate{index, measure(index)};
        if (bestRank > 0 || coversMost(window, candidate.layout))
            pool.append(candidate);
    }
    if (pool.isEmpty())
        return {};
    if (pool.size() == 1)
        return chosen(pool.first().index);

    // The place on screen: the frames that match the window best. Frames that do not
    // overlap it at all (a minimised window may report nothing) tell nothing apart.
    double best = 0.0;
    for (const Candidate& candidate : pool)
        best = std::max(best, placeScore(window, candidate.layout));
    if (best > 0.0) {
        pool.erase(std::remove_if(
                       pool.begin(), pool.end(),
                       [&](const Candidate& c) { return placeScore(window, c.layout) < best - kSamePlace; }),
                   pool.end());
        if (pool.size() == 1)
            return chosen(pool.first().index);
    }

    // Frames in the same place: only the program's active frame is told apart, and only
    // when the desktop's input is on this window or on its one twin among them.
    QList<int> active;
    QList<int> inactive;
    for (const Candidate& candidate : pool) {
        if (!candidate.layout.active)
            return {FrameChoice::Outcome::Ambiguous};
        (*candidate.layout.active ? active : inactive).append(candidate.index);
    }
    if (active.size() == 1 && foreground == ForegroundIs::ThisWindow)
        return chosen(active.first(), true);
    if (active.size() == 1 && inactive.size() == 1 && foreground == ForegroundIs::TwinWindow)
        return chosen(inactive.first(), true);
    return {FrameChoice::Outcome::Ambiguous};
}

}  // namespace vexa::platform
