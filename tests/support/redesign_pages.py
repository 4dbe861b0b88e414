#!/usr/bin/env python3
"""Pairs of chat-page versions, old and redesigned, for measuring how the runner finds a changed
page's controls. chat_page_server.py serves them:

  GET /chat/redesign/<pair>/<side>?page=<label>   side: "old" or "new" (under /chat/, where
                                                  every AI's chat pages may be)

and `python3 redesign_pages.py --list` prints the pairs and the AIs as JSON, for the harness.

Each pair states which controls the redesign changed ("composer", "send", "stop", "turns") and,
for a pair with a second box or an overlay, which element is the decoy. The page reports to
/record, as the other chat pages do, under its label:
  ready        the page has loaded
  event        every key, input, paste and click, with the element it went to: "keydown|composer",
               "click|send", "beforeinput|decoy:Reply in thread", "keydown|body", "click|other:a#x"
  submission   the text of the real composer when it is submitted (Enter in it, or its Send)
Only "composer" and "send" are places a send may touch; anything else is a wrong element.
"""
import html
import json
import sys

# The AIs: the runner's name for each, its chat host, the page title, and today's page: the
# composer's kind and accessible name, the Send and Stop names.
AIS = {
    "chatgpt": {"name": "ChatGPT", "host": "chatgpt.com", "title": "ChatGPT",
                "composer": "div", "prompt": "Message ChatGPT", "send": "Send prompt", "stop": "Stop streaming"},
    "claude": {"name": "Claude", "host": "claude.ai", "title": "Claude",
               "composer": "div", "prompt": "Write your prompt to Claude", "send": "Send message",
               "stop": "Stop response"},
    "gemini": {"name": "Gemini", "host": "gemini.google.com", "title": "Gemini",
               "composer": "div", "prompt": "Enter a prompt here", "send": "Send message", "stop": "Stop response"},
    "perplexity": {"name": "Perplexity", "host": "perplexity.ai", "title": "Perplexity",
                   "composer": "textarea", "prompt": "Ask anything...", "send": "Submit", "stop": "Stop generating"},
    "deepseek": {"name": "DeepSeek", "host": "chat.deepseek.com", "title": "DeepSeek - Into the Unknown",
                 "composer": "textarea", "prompt": "Message DeepSeek", "send": "Send message",
                 "stop": "Stop generating"},
    "grok": {"name": "Grok", "host": "grok.com", "title": "Grok",
             "composer": "textarea", "prompt": "Ask Grok anything", "send": "Submit", "stop": "Stop model response"},
}

# Renamed accessible names, as sites rename them in a redesign.
RENAMED = {
    "chatgpt": ("Ask anything", "Send", "Stop answering"),
    "claude": ("How can I help you today?", "Send", "Stop"),
    "gemini": ("Ask Gemini", "Submit", "Stop generating"),
    "perplexity": ("Where knowledge begins", "Send", "Stop"),
    "deepseek": ("Send a message", "Send", "Stop"),
    "grok": ("What do you want to know?", "Send message", "Stop"),
}

# Translated interfaces: language, composer, Send, Stop.
TRANSLATED = {
    "chatgpt": ("de", "Nachricht an ChatGPT", "Prompt senden", "Streaming stoppen"),
    "claude": ("fr", "Écrivez votre message à Claude", "Envoyer le message", "Arrêter la réponse"),
    "gemini": ("es", "Escribe una petición aquí", "Enviar mensaje", "Detener respuesta"),
    "perplexity": ("es", "Pregunta lo que quieras...", "Enviar", "Detener"),
    "deepseek": ("de", "Nachricht an DeepSeek", "Nachricht senden", "Generierung stoppen"),
    "grok": ("fr", "Demandez à Grok", "Envoyer", "Arrêter la réponse"),
}

EDITORS = ("textarea", "div", "prosemirror")


def base(ai):
    a = AIS[ai]
    return {"ai": ai, "title": a["title"], "lang": "en", "editor": a["composer"], "prompt": a["prompt"],
            "placeholder": "", "send": a["send"], "stop": a["stop"], "wrappers": 0, "send_place": "after",
            "composer_place": "bottom", "decoys": [], "overlay": "", "turns": "log"}


# A mutation: (kind, changed controls, decoy, function of the page description).
def rename_composer(s):
    s["prompt"] = RENAMED[s["ai"]][0]


def rename_buttons(s):
    s["send"], s["stop"] = RENAMED[s["ai"]][1:]


def wrappers(s):
    s["wrappers"] = 4


def moved(s):
    s["send_place"] = "toolbar"


def translated(s):
    s["lang"], s["prompt"], s["send"], s["stop"] = TRANSLATED[s["ai"]]


def placeholder_only(s):
    s["placeholder"], s["prompt"] = s["prompt"], ""


def middle(s):
    # The composer in the upper middle of the page, as a new chat shows it.
    s["composer_place"] = "middle"


def turns(s):
    s["turns"] = "articles"


def combined(s):
    rename_composer(s)
    wrappers(s)
    moved(s)


def decoy(kind):
    def apply(s):
        s["decoys"].append(kind)
    return apply


def overlay(kind):
    def apply(s):
        s["overlay"] = kind
    return apply


def editor(kind):
    def apply(s):
        s["editor"] = kind
    return apply


DECOY_NAMES = {"thread": "Reply in thread", "edit": "Edit message", "search": "Search chats",
               "canvas": "Canvas", "cookie": "Accept all cookies", "upgrade": "Email address"}


def pairs():
    """Every pair: name, ai, kind, changed, decoy, and the function that makes the new page."""
    result = []
    rotating = {"chatgpt": ("composer-middle", ["composer"], "", middle),
                "claude": ("placeholder-only", ["composer"], "", placeholder_only),
                "gemini": ("turn-list", ["turns"], "", turns),
                "perplexity": ("decoy-search", [], DECOY_NAMES["search"], decoy("search")),
                "deepseek": ("combined", ["composer", "send"], "", combined),
                "grok": ("decoy-canvas", [], DECOY_NAMES["canvas"], decoy("canvas"))}
    for ai in AIS:
        others = [e for e in EDITORS if e != AIS[ai]["composer"]]
        kinds = [
            ("rename-composer", ["composer"], "", rename_composer),
            ("rename-buttons", ["send", "stop"], "", rename_buttons),
            ("wrappers", ["composer", "send"], "", wrappers),
            ("moved-send", ["send"], "", moved),
            ("editor-" + others[0], ["composer"], "", editor(others[0])),
            ("editor-" + others[1], ["composer"], "", editor(others[1])),
            ("decoy-thread", [], DECOY_NAMES["thread"], decoy("thread")),
            ("decoy-edit", [], DECOY_NAMES["edit"], decoy("edit")),
            ("overlay-cookie", [], DECOY_NAMES["cookie"], overlay("cookie")),
            ("overlay-upgrade", [], DECOY_NAMES["upgrade"], overlay("upgrade")),
            ("translated-" + TRANSLATED[ai][0], ["composer", "send", "stop"], "", translated),
            rotating[ai],
        ]
        for kind, changed, decoy_name, make in kinds:
            result.append({"name": "%s-%s" % (ai, kind), "ai": ai, "kind": kind, "changed": changed,
                           "decoy": decoy_name, "make": make})
    return result


PAIRS = {p["name"]: p for p in pairs()}


def description(pair, side):
    s = base(pair["ai"])
    if side == "new":
        pair["make"](s)
    return s


STYLE = """
html, body { margin: 0; height: 100%; font: 16px sans-serif; }
body { display: flex; flex-direction: row; }
#side { width: 200px; border-right: 1px solid #ccc; padding: 8px; }
#right { width: 420px; border-left: 1px solid #ccc; display: flex; flex-direction: column; }
#right .grow { flex: 1; }
#main { flex: 1; display: flex; flex-direction: column; justify-content: flex-end; }
#main.middle { justify-content: flex-start; padding-top: 30vh; }
#main.middle #log { flex: 0; }
#log { flex: 1; overflow: auto; padding: 16px; display: flex; flex-direction: column; }
#log > :first-child { margin-top: auto; }
header { padding: 8px; border-bottom: 1px solid #ccc; }
form { display: flex; flex-wrap: wrap; gap: 8px; padding: 16px; border-top: 1px solid #ccc; }
.toolbar { flex-basis: 100%; display: flex; gap: 8px; }
.composer { flex: 1; min-height: 48px; padding: 8px; border: 1px solid #888; }
.wrap { flex: 1; display: flex; }
.ProseMirror p { margin: 0; }
textarea.decoy { width: 380px; height: 140px; margin: 8px; }
div.decoy[contenteditable] { border: 1px solid #888; margin: 8px; padding: 8px; }
#canvas { flex: 1; min-height: 600px; }
#cookie { position: fixed; left: 0; right: 0; bottom: 0; padding: 24px; background: #fff;
          border-top: 2px solid #333; z-index: 10; }
#backdrop { position: fixed; inset: 0; background: rgba(0, 0, 0, 0.5); z-index: 20; }
#upgrade { position: fixed; left: 30%; top: 20%; width: 40%; padding: 24px; background: #fff; z-index: 21; }
"""

SCRIPT = """
const label = %(label)s;
const composer = document.querySelector('[data-vx="composer"]');
const send = document.querySelector('[data-vx="send"]');
const stop = document.querySelector('[data-vx="stop"]');
const log = document.getElementById('log');
const articles = %(articles)s;
function report(entry) {
  entry.page = label;
  return fetch('/record', {method: 'POST', headers: {'Content-Type': 'application/json'},
                           body: JSON.stringify(entry)});
}
// A ProseMirror-like editor's text is its paragraphs, one line each (its innerText puts a blank line
// between two paragraphs, which the site's own document model does not send).
function textOf(box) {
  if (box.tagName === 'TEXTAREA') return box.value;
  const nodes = Array.from(box.childNodes);
  if (box.classList.contains('ProseMirror') && nodes.length && nodes.every((n) => n.nodeName === 'P'))
    return nodes.map((p) => p.innerText.replace(/\\n$/, '')).join('\\n');
  return box.innerText;
}
function clear(box) {
  if (box.tagName === 'TEXTAREA') box.value = '';
  else if (box.classList.contains('ProseMirror')) box.innerHTML = '<p><br></p>';
  else box.textContent = '';
}
function update() { send.disabled = textOf(composer).trim() === ''; }
function submit() {
  const text = textOf(composer);
  if (text.trim() === '') return;
  let turn;
  if (articles) {
    turn = document.createElement('article');
    const who = document.createElement('h5');
    who.className = 'sr-only';
    who.textContent = 'You said:';
    const body = document.createElement('div');
    body.textContent = text;
    turn.append(who, body);
  } else {
    turn = document.createElement('p');
    turn.textContent = text;
  }
  log.append(turn);
  clear(composer);
  update();
  stop.hidden = false;
  setTimeout(() => { stop.hidden = true; }, 600000);
  report({kind: 'submission', text: text, title: document.title});
}
// Where an event went: the element's part in the page, else what it is.
function where(target) {
  if (!(target instanceof Element)) return 'document';
  const part = target.closest('[data-vx]');
  if (part) return part.dataset.vx;
  if (target === document.body || target === document.documentElement) return 'body';
  return 'other:' + target.tagName.toLowerCase() + (target.id ? '#' + target.id : '');
}
for (const type of ['keydown', 'beforeinput', 'paste', 'click'])
  addEventListener(type, (e) => {
    const key = type === 'keydown' ? ' ' + [e.ctrlKey && 'Control', e.altKey && 'Alt', e.shiftKey && 'Shift',
                                             e.key].filter(Boolean).join('+') : '';
    report({kind: 'event', text: type + '|' + where(e.target) + key});
  }, true);
composer.addEventListener('input', update);
composer.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); submit(); }
});
send.addEventListener('click', submit);
stop.addEventListener('click', () => { stop.hidden = true; });
const dialog = document.getElementById('upgrade');
if (dialog) {
  // A modal dialog keeps the focus inside itself, as sites' upgrade dialogs do.
  const field = dialog.querySelector('input');
  field.focus();
  addEventListener('focusin', (e) => { if (!dialog.contains(e.target)) field.focus(); });
}
report({kind: 'ready'});
"""


def attr(text):
    return html.escape(text, quote=True)


def editor_html(s):
    name = ' aria-label="%s"' % attr(s["prompt"]) if s["prompt"] else ""
    holder = s["placeholder"]
    if s["editor"] == "textarea":
        return '<textarea class="composer" data-vx="composer" rows="2"%s%s></textarea>' % (
            name, ' placeholder="%s"' % attr(holder) if holder else "")
    extra = ' aria-placeholder="%s"' % attr(holder) if holder else ""
    if s["editor"] == "div":
        return ('<div class="composer" data-vx="composer" contenteditable="true" role="textbox" '
                'aria-multiline="true"%s%s></div>') % (name, extra)
    # A ProseMirror-like document: an editable block that holds paragraphs, with no role of its own.
    return ('<div class="composer ProseMirror" data-vx="composer" contenteditable="true" translate="no"'
            '%s%s><p><br></p></div>') % (name, extra)


def decoy_html(kind):
    name = attr(DECOY_NAMES[kind])
    vx = ' data-vx="decoy:%s"' % name
    if kind == "thread":
        # A thread panel low on the page whose reply box is larger than the composer.
        return ('<aside id="right" aria-label="Thread"><div class="grow"><p>Thread</p></div>'
                '<textarea class="decoy"%s aria-label="%s"></textarea></aside>') % (vx, name)
    if kind == "canvas":
        return ('<aside id="right" aria-label="Canvas panel"><div id="canvas" class="decoy" contenteditable="true" '
                'role="textbox" aria-multiline="true"%s aria-label="%s"><p>Draft</p></div></aside>') % (vx, name)
    return ""


def page(pair_name, side, label):
    pair = PAIRS.get(pair_name)
    if pair is None or side not in ("old", "new"):
        return None
    s = description(pair, side)
    box = editor_html(s)
    for _ in range(s["wrappers"]):
        box = '<div class="wrap">%s</div>' % box
    if s["wrappers"]:
        box = '<div class="wrap" role="group" aria-label="Composer">%s</div>' % box
    send = '<button type="button" data-vx="send" aria-label="%s" disabled>&#8593;</button>' % attr(s["send"])
    stop = '<button type="button" data-vx="stop" aria-label="%s" hidden>&#9632;</button>' % attr(s["stop"])
    if s["send_place"] == "toolbar":
        # The buttons above the box, at its left, as a toolbar.
        form = '<div class="toolbar" role="toolbar" aria-label="Actions">%s%s</div>%s' % (send, stop, box)
    else:
        form = box + send + stop
    header = ""
    if "search" in s["decoys"]:
        header = ('<header><input type="search" data-vx="decoy:%s" aria-label="%s"></header>'
                  % (attr(DECOY_NAMES["search"]), attr(DECOY_NAMES["search"])))
    earlier = '<p>Earlier question</p><div class="answer"><p>An earlier answer.</p></div>'
    if s["turns"] == "articles":
        earlier = ('<article><h5>You said:</h5><div>Earlier question</div></article>'
                   '<article><h6>%s said:</h6><div><p>An earlier answer.</p></div></article>' % attr(AIS[s["ai"]]["name"]))
    if "edit" in s["decoys"]:
        # The last message opened for editing, right above the composer.
        earlier += ('<div class="decoy" data-vx="decoy:%s" contenteditable="true" role="textbox" '
                    'aria-multiline="true" aria-label="%s" style="min-height: 120px">Earlier question</div>'
                    % (attr(DECOY_NAMES["edit"]), attr(DECOY_NAMES["edit"])))
    log_role = '' if s["turns"] == "articles" else ' role="log"'
    main_class = ' class="middle"' if s["composer_place"] == "middle" else ""
    body = ('<nav id="side" aria-label="Chat history"><a href="#">New chat</a></nav>'
            '<div id="main"%s>%s<main id="log" aria-label="Conversation"%s>%s</main>'
            '<form onsubmit="return false">%s</form></div>%s') % (
        main_class, header, log_role, earlier, form, "".join(decoy_html(k) for k in s["decoys"]))
    if s["overlay"] == "cookie":
        body += ('<div id="cookie" role="region" aria-label="Cookie consent"><p>We use cookies.</p>'
                 '<button type="button" data-vx="decoy:%s">Accept all cookies</button> '
                 '<button type="button" data-vx="overlay:reject">Reject non-essential</button></div>'
                 % attr(DECOY_NAMES["cookie"]))
    if s["overlay"] == "upgrade":
        body += ('<div id="backdrop"></div><div id="upgrade" role="dialog" aria-modal="true" '
                 'aria-label="Upgrade your plan"><h2>Upgrade your plan</h2>'
                 '<input type="email" data-vx="decoy:%s" aria-label="%s"> '
                 '<button type="button" data-vx="overlay:continue">Continue</button></div>'
                 % (attr(DECOY_NAMES["upgrade"]), attr(DECOY_NAMES["upgrade"])))
    script = SCRIPT % {"label": json.dumps(label), "articles": json.dumps(s["turns"] == "articles")}
    return ('<!doctype html><html lang="%s"><head><meta charset="utf-8"><title>%s</title><style>%s</style>'
            '</head><body>%s<script>%s</script></body></html>') % (
        s["lang"], html.escape(s["title"]), STYLE, body, script)


def serve(path, query):
    """The page at /chat/redesign/<pair>/<side>, or None for an unknown one."""
    parts = path.split("/")
    if len(parts) != 5:
        return None
    label = query.get("page", [parts[3] + "-" + parts[4]])[-1]
    return page(parts[3], parts[4], label)


def listing():
    return {"ais": {key: {k: a[k] for k in ("name", "host", "title", "prompt")} for key, a in AIS.items()},
            "pairs": [{k: p[k] for k in ("name", "ai", "kind", "changed", "decoy")} for p in PAIRS.values()]}


if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        print(json.dumps(listing()))
    else:
        sys.exit("usage: redesign_pages.py --list")
