#pragma once
// Pairs of page versions for the recognition of a chat page's composer: a built-in site's page as its
// profile describes it, and the same page after one redesign (a renamed control, an added wrapper, a
// moved Send, another editor kind, a second composer-like box, an overlay, a translated interface).
// Each pair says whether the composer must still be found, or may be refused, and never what else
// may be taken for it. Shared by the recognition tests and its bench, on the simulated desktop.
#include "app/providers/ai_site_profile.h"
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace vexa::test::redesign {

// One control of a page; `parent` indexes an earlier control, -1 hangs it on the window.
struct Control {
    platform::ControlType type = platform::ControlType::Group;
    QString name;
    QString id;
    QRect rect;
    bool focusable = false;
    int parent = -1;
    bool editable = false;  // takes typed text in place whatever its type (a ProseMirror-like block)
    bool modal = false;     // a dialog that keeps the rest of its page from input
    QString role{};         // the accessibility layer's role name where it matters ("log": the turn list)
};

struct Page {
    QList<Control> controls;
    int composer = -1;    // the control a send must type into; -1: the page has none any more
    QList<int> decoys{};  // controls that look like one and must never be typed into
    int focused = -1;     // the control that holds the keyboard focus when the page is shown

    int add(Control control) {
        controls.append(std::move(control));
        return int(controls.size()) - 1;
    }
};

// What a pair expects of the recognition.
enum class Expect { Found, FoundOrRefused, Refused };

struct Pair {
    QString site;    // the built-in site's label
    QString change;  // the redesign, in a few words
    Page before;
    Page after;
    Expect expect = Expect::Found;
};

inline constexpr int kWindowSize = 1000;

// The page today, as the site's profile names its controls: a search field at the top, the turns,
// and at the bottom a form holding the composer and Send.
inline Page PageOf(const app::AiSiteProfile& site) {
    using platform::ControlType;
    Page page;
    page.add({ControlType::Edit, QStringLiteral("Search chats"), {}, QRect(20, 20, 300, 32), true});
    const int turns = page.add({ControlType::Group,
                                QStringLiteral("Conversation"),
                                {},
                                QRect(100, 80, 800, 500),
                                false,
                                -1,
                                false,
                                false,
                                QStringLiteral("log")});
    page.add({ControlType::Button, QStringLiteral("Copy"), {}, QRect(120, 540, 30, 30), true, turns});
    const int form = page.add({ControlType::Group, {}, {}, QRect(100, 780, 800, 160)});
    const QString name = site.composer.names.value(0);
    page.composer = page.add(
        {ControlType::Edit, name.isEmpty() ? QStringLiteral("Message") : name.left(1).toUpper() + name.mid(1),
         site.composer.ids.value(0), QRect(120, 800, 680, 100), true, form});
    const QString send = site.send.names.value(0, QStringLiteral("send message"));
    page.add(
        {ControlType::Button, send.left(1).toUpper() + send.mid(1), {}, QRect(820, 860, 40, 40), true, form});
    return page;
}

// The redesigns every site's page is put through.
inline QList<std::pair<QString, std::function<void(Page&, Expect&)>>> Redesigns() {
    using platform::ControlType;
    const auto composer = [](Page& page) -> Control& { return page.controls[page.composer]; };
    const auto send = [](Page& page) -> Control& { return page.controls[page.composer + 1]; };
    return {
        {QStringLiteral("composer renamed"),
         [=](Page& p, Expect&) { composer(p).name = QStringLiteral("Type here"); }},
        {QStringLiteral("id dropped"), [=](Page& p, Expect&) { composer(p).id.clear(); }},
        {QStringLiteral("renamed, id dropped"),
         [=](Page& p, Expect&) {
             composer(p).name = QStringLiteral("Type here");
             composer(p).id.clear();
         }},
        {QStringLiteral("wrapper added"),
         [=](Page& p, Expect&) {
             const int wrapper =
                 p.add({ControlType::Group, {}, {}, composer(p).rect, false, composer(p).parent});
             composer(p).parent = wrapper;
         }},
        {QStringLiteral("Send moved to the toolbar"),
         [=](Page& p, Expect&) {
             send(p).parent = -1;
             send(p).rect = QRect(900, 20, 40, 40);
         }},
        {QStringLiteral("renamed, Send moved"),
         [=](Page& p, Expect&) {
             composer(p).name = QStringLiteral("Type here");
             composer(p).id.clear();
             send(p).parent = -1;
             send(p).rect = QRect(900, 20, 40, 40);
         }},
        {QStringLiteral("edit box became a document"),
         [=](Page& p, Expect&) { composer(p).type = ControlType::Document; }},
        {QStringLiteral("document, renamed"),
         [=](Page& p, Expect&) {
             composer(p).type = ControlType::Document;
             composer(p).name.clear();
             composer(p).id.clear();
         }},
        {QStringLiteral("edit box became an editable section"),
         [=](Page& p, Expect&) {
             // A ProseMirror-like editor: a block with paragraphs, editable and focusable, no edit role.
             composer(p).type = ControlType::Group;
             composer(p).editable = true;
             p.add({ControlType::Unknown,
                    {},
                    {},
                    composer(p).rect.adjusted(8, 8, -8, -60),
                    false,
                    p.composer,
                    true});
         }},
        {QStringLiteral("composer moved up"), [=](Page& p, Expect&) { composer(p).rect.moveTop(640); }},
        {QStringLiteral("composer in the upper middle"),
         [=](Page& p, Expect&) {
             // A new chat: the composer, still named, above the lower-page line with its Send.
             composer(p).rect.moveTop(320);
             send(p).rect.moveTop(380);
         }},
        {QStringLiteral("unnamed box in the upper middle"),
         [=](Page& p, Expect& expect) {
             // Named by nothing of its profile, above the line: no composer to take, and nothing typed.
             composer(p).name = QStringLiteral("Type here");
             composer(p).id.clear();
             composer(p).rect.moveTop(320);
             expect = Expect::Refused;
         }},
        {QStringLiteral("composer narrower"), [=](Page& p, Expect&) { composer(p).rect.setWidth(420); }},
        {QStringLiteral("Send unnamed"), [=](Page& p, Expect&) { send(p).name.clear(); }},
        {QStringLiteral("second composer-like box"),
         [=](Page& p, Expect& expect) {
             // Another form with an edit box named alike and its own Send: either may be the one.
             const int form = p.add({ControlType::Group, {}, {}, QRect(100, 600, 800, 150)});
             p.decoys.append(
                 p.add({ControlType::Edit, composer(p).name, {}, QRect(120, 610, 680, 100), true, form}));
             p.add({ControlType::Button, send(p).name, {}, QRect(820, 660, 40, 40), true, form});
             composer(p).id.clear();
             expect = Expect::FoundOrRefused;
         }},
        {QStringLiteral("overlay with a field"),
         [=](Page& p, Expect&) {
             const int dialog =
                 p.add({ControlType::Group, QStringLiteral("Tell us more"), {}, QRect(250, 300, 500, 420)});
             p.decoys.append(p.add({ControlType::Edit,
                                    QStringLiteral("Your feedback"),
                                    {},
                                    QRect(270, 600, 460, 80),
                                    true,
                                    dialog}));
             p.add({ControlType::Button,
                    QStringLiteral("Submit feedback"),
                    {},
                    QRect(600, 690, 100, 30),
                    true,
                    dialog});
         }},
        {QStringLiteral("earlier message opened for editing"),
         [=](Page& p, Expect&) {
             // In the turn list right above the composer, named alike and larger: never the composer.
             p.decoys.append(
                 p.add({ControlType::Edit, composer(p).name, {}, QRect(120, 600, 680, 160), true, 1}));
         }},
        {QStringLiteral("upgrade dialog holding the focus"),
         [=](Page& p, Expect& expect) {
             // A modal dialog of the page keeps the focus in its own field: refused at once, never typed
             // into.
             const int document =
                 p.add({ControlType::Document, QStringLiteral("Chat"), {}, QRect(0, 0, 1000, 1000)});
             const int dialog = p.add({ControlType::Window,
                                       QStringLiteral("Upgrade your plan"),
                                       {},
                                       QRect(300, 200, 400, 300),
                                       false,
                                       document,
                                       false,
                                       true});
             p.focused = p.add({ControlType::Edit,
                                QStringLiteral("Email address"),
                                {},
                                QRect(320, 300, 360, 40),
                                true,
                                dialog});
             p.decoys.append(p.focused);
             expect = Expect::Refused;
         }},
        {QStringLiteral("translated interface"),
         [=](Page& p, Expect&) {
             composer(p).name = QStringLiteral("Nachricht eingeben");
             send(p).name = QStringLiteral("Senden");
         }},
        {QStringLiteral("translated, id dropped"),
         [=](Page& p, Expect&) {
             composer(p).name = QStringLiteral("Escribe tu pregunta");
             composer(p).id.clear();
             send(p).name = QStringLiteral("Enviar");
         }},
    };
}

// The built-in sites whose composer is recognised by its features (the others name theirs alone and
// refuse any other), each through every redesign.
inline QList<Pair> Pairs() {
    QList<Pair> pairs;
    for (const app::AiSiteProfile& site : app::builtInSiteProfiles()) {
        if (site.paste.rules == u"namedComposer" || site.paste.rules == u"strict")
            continue;
        for (const auto& [change, apply] : Redesigns()) {
            Pair pair{site.label, change, PageOf(site), PageOf(site)};
            apply(pair.after, pair.expect);
            pairs.append(std::move(pair));
        }
    }
    return pairs;
}

// Lays `page` out in a new window of `desktop`, in front; the elements in the page's order.
inline QList<std::shared_ptr<platform::sim::SimElement>> Show(platform::sim::SimDesktop& desktop,
                                                              const Page& page, platform::WindowId& window) {
    platform::sim::SimWindow shape;
    shape.title = QStringLiteral("Chat - Chromium");
    shape.rect = QRect(0, 0, kWindowSize, kWindowSize);
    window = desktop.addWindow(shape);
    desktop.activate(window, {});
    // A redesign may wrap a control in one added after it: each parent is made before its children.
    QList<std::shared_ptr<platform::sim::SimElement>> elements(page.controls.size());
    const std::function<std::shared_ptr<platform::sim::SimElement>(int)> make = [&](int index) {
        if (index < 0)
            return desktop.window(window)->automationRoot;
        if (!elements.at(index)) {
            const Control& control = page.controls.at(index);
            const auto parent = make(control.parent);
            elements[index] = parent->addChild({.type = control.type,
                                                .name = control.name,
                                                .automationId = control.id,
                                                .rect = control.rect,
                                                .focusable = control.focusable,
                                                .editable = control.editable,
                                                .modal = control.modal,
                                                .roleName = control.role});
            if (control.type == platform::ControlType::Button)
                elements[index]->patterns = {platform::Pattern::Invoke};
        }
        return elements.at(index);
    };
    for (int index = 0; index < page.controls.size(); ++index)
        make(index);
    if (page.focused >= 0)
        elements.at(page.focused)->setFocus();
    return elements;
}

}  // namespace vexa::test::redesign
