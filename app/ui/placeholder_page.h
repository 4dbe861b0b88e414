#pragma once

#include <QString>

#include <utility>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vexa::app {

// The card that a screen shows until its own work lands: its title and one line saying that
// it is being built. Returns the card's layout, so the screen adds the few controls the home
// shell already relies on. Object names: `<prefix>-title`, `<prefix>-status`.
QVBoxLayout* placeholderCard(QWidget* page, const QString& title, const QString& prefix);

// A plain button with an object name, added to `layout`.
QPushButton* placeholderButton(QVBoxLayout* layout, const QString& text, const QString& objectName);

}  // namespace vexa::app

namespace vexa::app {

// Runs a page callback from a copy: the callback may lead the shell to hand the page new
// callbacks, and a std::function must not be replaced while it runs.
template <class F, class... A> void runCallback(const F& callback, A&&... arguments) {
    if (!callback)
        return;
    const F copy = callback;
    copy(std::forward<A>(arguments)...);
}

}  // namespace vexa::app
