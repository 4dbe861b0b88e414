#include "runner/browser/control_recognition.h"

#include "runner/browser/automation_readers.h"
#include "runner/runner_utils.h"

#include <QStringList>

#include <algorithm>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::ControlType;
using platform::ElementPtr;

namespace {

// How far up a composer's form may lie: the box, its editor wrapper, the form and one wrapper more.
constexpr int kFormLevels = 4;
// How far above or below a control its form's Send may lie.
constexpr int kNeighbourReach = 80;
// How many of the close or best-scoring candidates a refusal names.
constexpr int kSeenShown = 3;

const QStringList kBrowserFieldWords = {QStringLiteral("search"), QStringLiteral("address"),
                                        QStringLiteral("url"), QStringLiteral("omnibox")};

bool HoldsAny(const QString& text, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return text.contains(w); });
}

bool IsSendName(const QString& lowerName, const QStringList& sendNames) {
    return lowerName.startsWith(u"send") || lowerName.startsWith(u"submit") || sendNames.contains(lowerName);
}

// A Send control in the element's form: among the buttons of its nearest ancestors, level with it or
// just below (an ancestor high enough holds every button of the page).
bool BesideSend(const platform::AutomationElement& element, const QRect& rect, const QStringList& sendNames) {
    const auto near = [&](const ElementPtr& button) {
        const std::optional<QRect> at = button->boundingRectangle();
        return at && at->bottom() >= rect.top() - kNeighbourReach &&
               at->top() <= rect.bottom() + kNeighbourReach;
    };
    platform::AutomationResult<ElementPtr> parent = element.parentElement();
    for (int level = 0; level < kFormLevels && parent.ok() && parent.value; ++level) {
        const auto buttons = parent.value->findAll(AutomationCondition::ofType(ControlType::Button));
        if (buttons.ok())
            for (const ElementPtr& button : buttons.value)
                if (button &&
                    IsSendName(ToLowerWide(button->name().value_or(QString()).trimmed()), sendNames) &&
                    near(button))
                    return true;
        parent = parent.value->parentElement();
    }
    return false;
}

// How far up a candidate's turn list is looked for: the box, its wrappers, the message, the list.
constexpr int kTurnLevels = 8;

}  // namespace

bool InTurnList(const platform::AutomationElement& element) {
    platform::AutomationResult<ElementPtr> parent = element.parentElement();
    for (int level = 0; level < kTurnLevels && parent.ok() && parent.value; ++level) {
        const platform::AutomationElement& at = *parent.value;
        if (at.controlType() == std::optional(ControlType::Document))
            return false;
        // Browsers name the layer's role differently (Firefox exposes a log as a section): the page's
        // own role decides where it is told.
        const QString role = at.roleName().value_or(QString());
        const QStringList pageRoles = at.pageRole().value_or(QString()).split(u' ', Qt::SkipEmptyParts);
        if (role == u"log" || role == u"article" || pageRoles.contains(u"log") ||
            pageRoles.contains(u"article"))
            return true;
        parent = at.parentElement();
    }
    return false;
}

namespace {

struct Scored {
    ElementPtr element;
    QString name;
    ControlType type = ControlType::Unknown;
    bool focusable = false;
    int score = 0;
    bool named = false;      // by one of the profile's ids or names
    bool firstRole = false;  // in the profile's first role
    QStringList features;    // the features that counted, in the trace's words
};

std::optional<Scored> Score(const ControlCandidate& candidate, const SiteControl& signs,
                            const QStringList& sendNames, const QRect& window, int line,
                            const RecognitionWeights& weights) {
    const platform::AutomationElement& element = *candidate.element;
    if (HoldsAny(candidate.lowerName, kBrowserFieldWords))
        return std::nullopt;
    const ControlType type = element.controlType().value_or(ControlType::Unknown);
    const bool editor = candidate.editor && type != ControlType::Edit;
    const qsizetype role = signs.roles.indexOf(editor ? RoleName(ControlType::Document) : RoleName(type));
    const std::optional<QRect> rect = element.boundingRectangle();
    if (role < 0 || element.isEnabled() != std::optional(true) ||
        element.isOffscreen() != std::optional(false) || !rect || rect->width() <= 0 || rect->height() <= 0)
        return std::nullopt;
    const QString id = ToLowerWide(element.automationId().value_or(QString()));
    const bool byId =
        !id.isEmpty() && std::any_of(signs.ids.begin(), signs.ids.end(),
                                     [&](const QString& known) { return id == ToLowerWide(known); });
    const QString first = signs.names.value(0);
    const bool byFirstName = !first.isEmpty() && candidate.lowerName.contains(first);
    const bool byOtherName = !byFirstName && HoldsAny(candidate.lowerName, signs.names.mid(1));
    const bool focusable = element.isKeyboardFocusable().value_or(false);
    // Above the lower-page line only a box that takes the focus and still carries its names or id: a
    // new chat shows its composer in the upper middle, where an unnamed box (a canvas, a note) or the
    // page's own document is no composer.
    if (signs.lowerPlace && rect->top() < line &&
        (!(byId || byFirstName || byOtherName) || !focusable || !(editor || type == ControlType::Edit)))
        return std::nullopt;
    // An editor that takes no focus is no composer, unless a document stands in for it; an editable
    // block of another role must take the focus itself (the paragraphs inside it do not).
    if (!focusable && (editor || type != ControlType::Document))
        return std::nullopt;

    Scored scored{candidate.element,
                  element.name().value_or(QString()),
                  editor ? ControlType::Document : type,
                  focusable,
                  0,
                  false,
                  false,
                  {}};
    scored.score += role == 0 ? weights.firstRole : weights.otherRole;
    scored.features.append(QStringLiteral("role"));
    if (byId) {
        scored.score += weights.id;
        scored.features.append(QStringLiteral("id"));
    }
    if (byFirstName || byOtherName) {
        scored.score += byFirstName ? weights.firstName : weights.otherName;
        scored.features.append(QStringLiteral("name"));
    }
    scored.named = byId || byFirstName || byOtherName;
    scored.firstRole = role == 0;
    if (BesideSend(element, *rect, sendNames)) {
        scored.score += weights.neighbour;
        scored.features.append(QStringLiteral("neighbours"));
    }
    if (rect->width() >= signs.minWidth && rect->width() * 3 >= window.width()) {
        scored.score += weights.wide;
        scored.features.append(QStringLiteral("size"));
    }
    if (window.height() > 0 && rect->top() >= window.top() + window.height() * 2 / 3) {
        scored.score += weights.low;
        scored.features.append(QStringLiteral("place"));
    }
    if (InTurnList(element))
        scored.score -= weights.inTurns;
    return scored;
}

QString Seen(const QList<Scored>& ranked) {
    QStringList seen;
    for (const Scored& scored : ranked.mid(0, kSeenShown))
        seen.append(QStringLiteral("\u201C%1\u201D (%2) %3")
                        .arg(QuoteForLog(scored.name), RoleName(scored.type))
                        .arg(scored.score));
    return seen.isEmpty() ? QStringLiteral("no candidate") : seen.join(QStringLiteral(", "));
}

// "role and place", "role, size and place".
QString Features(const QStringList& features) {
    if (features.size() < 2)
        return features.value(0);
    return QStringList(features.mid(0, features.size() - 1)).join(QStringLiteral(", ")) +
           QStringLiteral(" and ") + features.last();
}

}  // namespace

QString RoleName(ControlType type) {
    switch (type) {
    case ControlType::Edit:
        return QStringLiteral("edit");
    case ControlType::Document:
        return QStringLiteral("document");
    case ControlType::Button:
        return QStringLiteral("button");
    default:
        return QStringLiteral("other");
    }
}

Recognition RecognizeControl(const QList<ControlCandidate>& candidates, const SiteControl& signs,
                             const QStringList& sendNames, const QRect& window, int line, const QString& what,
                             const RecognitionWeights& weights) {
    QList<Scored> ranked;
    for (const ControlCandidate& candidate : candidates)
        if (candidate.element)
            if (std::optional<Scored> scored = Score(candidate, signs, sendNames, window, line, weights))
                ranked.append(std::move(*scored));
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });

    // The only control of its kind where the profile places it: that is a feature of its own.
    if (ranked.size() == 1) {
        ranked.first().score += weights.alone;
        ranked.first().features.append(QStringLiteral("place"));
        ranked.first().features.removeDuplicates();
    }

    Recognition result;
    if (ranked.isEmpty() || ranked.first().score < weights.good) {
        result.score = ranked.isEmpty() ? 0 : ranked.first().score;
        result.note = QStringLiteral("no %1 scored well; seen: %2").arg(what, Seen(ranked));
        return result;
    }
    const Scored& best = ranked.first();
    result.score = best.score;
    result.runnerUp = ranked.size() > 1 ? ranked.at(1).score : 0;
    if (best.score - result.runnerUp < weights.margin) {
        result.note = QStringLiteral("two %1 candidates scored close; seen: %2").arg(what, Seen(ranked));
        return result;
    }
    result.element = best.element;
    result.type = best.type;
    result.focusable = best.focusable;
    const bool first = best.named && best.firstRole;
    result.kind = first ? Recognition::Kind::Found : Recognition::Kind::Healed;
    if (!first)
        result.note =
            QStringLiteral("healed: %1 found by %2; %3")
                .arg(what, Features(best.features),
                     best.named
                         ? QStringLiteral("it is now a ") + RoleName(best.type)
                         : QStringLiteral("its name is now \u201C%1\u201D").arg(QuoteForLog(best.name)));
    return result;
}

}  // namespace vexa::runner
