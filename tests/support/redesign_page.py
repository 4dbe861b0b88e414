"""Pages of the redesign pairs (tests/support/redesign_pages.h), served by chat_page_server.py at
GET /redesign?title=<title>&controls=<json>: the controls of one page version laid out where the
description puts them, on a window 1000 units square, each nested in the one its "parent" names.

controls: a JSON list of controls, each {"type": "edit" | "document" | "button" | "group" | "other", "name",
"id", "rect": [x, y, width, height], "focusable", "parent": index or -1, "editable", "role"}; a group's
"role" is its ARIA role ("log": the turn list; "group" when none); an editable group is
a ProseMirror-like editor (a contenteditable block of paragraphs with no role of its own), an editable
"other" a paragraph inside one. A page never types,
submits or reports anything: only where the focus goes is looked at."""

import html
import json


def attr(text):
    return html.escape(text or "", quote=True)


def place(rect):
    x, y, width, height = rect
    return "position:fixed;left:%.1fvw;top:%.1fvh;width:%.1fvw;height:%.1fvh;margin:0;box-sizing:border-box" % (
        x / 10.0, y / 10.0, width / 10.0, height / 10.0)


def element(control, inner):
    kind = control.get("type", "group")
    name = control.get("name", "")
    label = ' aria-label="%s"' % attr(name) if name else ""
    ident = ' id="%s"' % attr(control["id"]) if control.get("id") else ""
    style = ' style="%s"' % place(control.get("rect", [0, 0, 0, 0]))
    if kind == "edit":
        return "<textarea%s%s%s></textarea>%s" % (label, ident, style, inner)
    if kind == "document":
        return '<div contenteditable="true"%s%s%s></div>%s' % (label, ident, style, inner)
    if kind == "group" and control.get("editable"):
        return '<div contenteditable="true" class="ProseMirror"%s%s%s>%s</div>' % (label, ident, style, inner or "<p><br></p>")
    if kind == "other" and control.get("editable"):
        return "<p><br></p>"
    if kind == "button":
        text = attr(name) if name else '<svg width="16" height="16" aria-hidden="true"><circle cx="8" cy="8" r="6"/></svg>'
        return '<button type="button"%s%s>%s</button>%s' % (ident, style, text, inner)
    return '<div role="%s"%s%s>%s</div>' % (attr(control.get("role") or "group"), label, ident, inner)


def render(query):
    title = query.get("title", ["Redesign"])[0]
    controls = json.loads(query.get("controls", ["[]"])[0])

    def children(parent):
        return "".join(element(c, children(i)) for i, c in enumerate(controls) if c.get("parent", -1) == parent)

    return ("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body style=\"margin:0\">%s</body></html>" % (attr(title), children(-1)))
