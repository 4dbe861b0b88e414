#!/usr/bin/env python3
"""Chat pages of our own for tests that drive a real browser, on 127.0.0.1 only.

  GET  /<file>                   a file of the fixture folder (--directory)
  GET  /chat/<provider>?...      a provider-shaped chat page (see PROVIDERS and page()); any
                                 path below it (/chat/perplexity/search/a%20b) serves the same.
                                 Its first submission gives the page a conversation of its own:
                                 the page moves to /chat/<provider>/c/<id>?<its query> with
                                 history.pushState, as chat sites do
  GET  /chat/<provider>/c/<id>?...  that conversation again, its messages shown; an id the
                                 server does not know (or forgot) redirects to a new chat,
                                 /chat/<provider>?<the query>
  GET  /redesign?title=&controls= one page version of the redesign pairs (redesign_page.py)
  GET  /notes?title=&page=       a page that is no chat: a text area low on the page, and a
                                 report of every key that reaches the page (kind "key")
  POST /record                   what a page reports (a submission, a press, a key, an answer's
                                 first and last block); the server adds when ("at", in ms
                                 since the epoch)
  GET  /record                   everything reported so far, as JSON
  POST /reset                    forgets it
  POST /forget                   forgets the conversations (their addresses then open new chats)

Each submission's record names its conversation ("conversation": the id).

Query of /chat/<provider> (all optional):
  title=    the page's title before the first message (default: the provider's)
  respond=  how long, in ms, the Stop control stays after a submit (default 600000)
  files=    comma-separated names of files waiting in the composer, each a chip with a
            remove button
  remove=   the name of the chips' remove buttons (default "Remove file")
  decoy=    comma-separated names of buttons in a side panel that nobody may press
  lists     adds a drop-down list "Model" and a combo box "Find a prompt" to the side panel
  signin=   a sign-in page instead: no prompt box, one button of this name
  prompt=, send=, stop=   accessible names of the prompt box, Send and Stop
  page=     a label for this page in the record (default: the provider)
  answer=   after a submit the page writes an answer below the message, block by block over
            this many ms, and then hides Stop: a paragraph, a list, a code block, a table and
            a paragraph in Arabic (ANSWER_BLOCKS); it reports its first block written ("begun")
            and its last ("written", with the answer's whole text), a block's time before Stop goes
  words=    with answer=: the answer is this many words instead, in paragraphs of 100, with a
            list and a code block after every tenth paragraph (long_answer)
  links=1   with words=: each paragraph ends in a link to a source of its own, as answers that
            cite their sources do
  stream=1  with words=: each paragraph is written a word at a time into its own text, as chat
            sites stream an answer (answer= then spreads over the words, not the blocks)
  blocks=rich  with answer=: RICH_BLOCKS instead (inline code, a link, emphasis, emoji, a nested
            list, bare text between paragraphs, a table that quotes short prompts), after a
            visually hidden "ChatGPT said:" heading as ChatGPT writes one
  blocks=links  with answer=: LINK_BLOCKS instead (links in a list, a table, footnotes and Arabic
            text, and an address written out that is no link)
  blocks=quote  with answer=: QUOTE_BLOCKS instead (an answer that quotes a usage-limit message of
            two paragraphs in a block quote)
  turn=lines  the user's message is shown one paragraph per line in a plain wrapper, as some
            sites show a multi-line prompt
  pause=    with answer=: halfway through, the page stops writing this many ms, Stop still shown
  asked=    with answer=: the page opens with this message already sent and starts answering it
            (also with fail=)
  fail=     after a submit the page shows a failure instead of an answer: limit (the usage-limit
            message where the answer would be), error (an error alert above the composer), signin
            (the page turns into a sign-in page: a heading and a "Log in" button, no composer),
            check (a human-check page for check= ms, then the chat again and its answer),
            limitanswer (the usage-limit message, and check= ms later the answer anyway, below it)
  failtext= the failure's words (default: the English ones in FAILURE_TEXTS); each line of it is a
            paragraph of its own, as sites write a message of several paragraphs
  failonce=1  with fail=: only a conversation's first message fails; later ones are answered
  newchat=1 a "New chat" link in the side panel that opens a new chat (this page, no conversation)
  check=    with fail=check: how long the human check stands (default 3000)
  banner=   an error message already in the conversation before anything is sent
  bannerat=composer  with banner=: the message stands between the conversation and the composer
  history=  this many earlier turns already on the page, each a short question and an answer of a
            thousand words (long_answer), as a long conversation holds

Everything is served twice, over HTTP and over HTTPS, and both share one record. The
HTTPS certificate is self-signed for the provider hosts that a browser maps to this
server (HOSTS), made with the openssl program into a temporary folder at start: a
browser that trusts it (Chromium with --ignore-certificate-errors) can show a page
under a host it only reaches over HTTPS (chatgpt.com is preloaded HSTS).

Once both listen, the server prints one line "port <n> secure <m>"; <m> is 0 when the
openssl program is missing (then nothing is served over HTTPS).
"""
import argparse
import html
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

import redesign_pages  # GET /chat/redesign/<pair>/<side>: old and redesigned chat pages

# title, prompt name, Send name, Stop name, title after the first message ({first} is
# its first words).
PROVIDERS = {
    "chatgpt": ("ChatGPT", "Message ChatGPT", "Send prompt", "Stop streaming", "{first}"),
    "claude": ("Claude", "Write your prompt to Claude", "Send message", "Stop response",
               "{first} - Claude"),
    "gemini": ("Gemini", "Enter a prompt here", "Send message", "Stop response", "Gemini - {first}"),
    "perplexity": ("Perplexity", "Ask anything...", "Submit", "Stop generating",
                   "{first} - Perplexity"),
    "deepseek": ("DeepSeek - Into the Unknown", "Message DeepSeek", "Send message", "Stop generating",
                 "{first} - DeepSeek"),
    # The page the simulated browser builds, for comparisons with it (its title stays).
    "sim": ("VexaChat", "Message", "Send message", "Stop generating", ""),
}

# The hosts the certificate names: those the tests map to 127.0.0.1 in the browsers.
HOSTS = ("chatgpt.com", "claude.ai", "perplexity.ai", "gemini.google.com", "chat.vexa.test")

STYLE = """
html, body { margin: 0; height: 100%; font: 16px sans-serif; }
body { display: flex; flex-direction: row; }
#side { width: 200px; border-right: 1px solid #ccc; padding: 8px; }
#side button { display: block; margin: 4px 0; }
#main { flex: 1; display: flex; flex-direction: column; justify-content: flex-end; }
#log { flex: 1; overflow: auto; padding: 16px; }
#composer { display: flex; flex-wrap: wrap; gap: 8px; padding: 16px; border-top: 1px solid #ccc; }
#chips { flex-basis: 100%; display: flex; gap: 8px; }
.chip { border: 1px solid #888; padding: 2px 6px; }
#prompt-textarea { flex: 1; min-height: 48px; padding: 8px; border: 1px solid #888; }
#signin-panel { margin: auto; text-align: center; }
.sr-only { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0, 0, 0, 0); }
"""

# What a page with answer= writes, one block at a time.
ANSWER_BLOCKS = [
    '<p>Here is the plan.</p>',
    '<ul><li>configure</li><li>build</li></ul>',
    '<pre><code>int main() {\n    return 0;\n}</code></pre>',
    '<table><tr><th>Step</th><th>Time</th></tr><tr><td>build</td><td>2 s</td></tr></table>',
    '<p dir="rtl" lang="ar">\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645</p>',
]



# What a page with blocks=rich writes: inline elements inside paragraphs and list items, which
# browsers expose each in their own way; bare text (a text node) between two paragraphs; a
# table whose cells and a list whose items read like short prompts ("Yes", "1").
RICH_BLOCKS = [
    '<h6 class="sr-only">ChatGPT said:</h6>',
    '<p>Run <code>make test</code> with care and read <a href="#guide">the guide</a> first.</p>',
    '<p>This is <em>really</em> <strong>important</strong> \U0001F600 now.</p>',
    '<ul><li>configure<ul><li>debug</li><li>release</li></ul></li><li>build</li></ul>',
    'Bare text between paragraphs.',
    '<p>Last <a href="#end"><em>linked</em> words</a>.</p>',
    '<table><tr><th>Yes</th><th>No</th></tr><tr><td>1</td><td>2</td></tr></table>',
    # "=...": a paragraph whose text the script sets, for characters that HTML cannot carry.
    '=A NUL \x00 inside.',
    '=A lone \ud800 surrogate.',
    '<p>The end.</p>',
]

# What a page with blocks=links writes: the places answers put their sources.
LINK_BLOCKS = [
    '<p>Start with these:</p>',
    '<ul><li><a href="https://example.org/alpha">Alpha docs</a></li>'
    '<li>See <a href="https://example.org/beta?x=1&amp;y=2">the beta notes</a> too</li></ul>',
    '<table><tr><th>Tool</th><th>Home</th></tr>'
    '<tr><td>Make</td><td><a href="https://www.gnu.org/software/make/">GNU Make</a></td></tr></table>',
    '<p>Builds can be reproducible<sup><a href="https://example.org/paper">1</a></sup>.</p>',
    '<p dir="rtl" lang="ar">\u0627\u0642\u0631\u0623 <a href="https://example.org/ar">'
    '\u0627\u0644\u062f\u0644\u064a\u0644</a> \u0623\u0648\u0644\u0627\u064b</p>',
    '<p>Written out, https://example.org/plain is no link.</p>',
    '<ol class="footnotes"><li><a href="https://example.org/paper">The paper</a></li></ol>',
]


def streamed(blocks):
    """The blocks with each plain paragraph begun by its first word and the others as "+ word"."""
    steps = []
    for block in blocks:
        inner = block[3:-4] if block.startswith("<p>") and block.endswith("</p>") else ""
        if not inner or "<" in inner:
            steps.append(block)
            continue
        words = inner.split(" ")
        steps.append("<p>%s</p>" % words[0])
        steps.extend("+ " + word for word in words[1:])
    return steps


# What a page with blocks=quote writes: an answer that quotes a site's limit message.
QUOTE_BLOCKS = [
    '<p>When the page shows this:</p>',
    '<blockquote><p>You\u2019ve hit your message limit.</p><p>Try again after 5:00 PM.</p></blockquote>',
    '<p>wait until then, or start a new chat on another plan.</p>',
]


def long_answer(words, links=False):
    """`words` words of answer blocks: paragraphs, and now and then a list and a code block."""
    vocabulary = ("the", "build", "answer", "reads", "page", "quickly", "while", "tests", "measure", "time")
    blocks, written = [], 0
    while written < words:
        count = min(100, words - written)
        text = " ".join(vocabulary[(written + i) % len(vocabulary)] for i in range(count))
        if links:
            text += ' <a href="https://example.org/source/%d">source %d</a>' % (len(blocks), len(blocks))
        blocks.append("<p>%s.</p>" % text)
        written += count
        if len(blocks) % 12 == 10:
            blocks.append("<ul><li>first step</li><li>second step</li></ul>")
            blocks.append("<pre><code>for (int i = 0; i &lt; n; ++i) {\n    step(i);\n}</code></pre>")
    return blocks


# What fail= shows by default.
FAILURE_TEXTS = {
    "limit": "You\u2019ve reached our limit of messages per hour. Please try again later.",
    "limitanswer": "You\u2019ve reached our limit of messages per hour. Please try again later.",
    "error": "Something went wrong. If this issue persists please contact us through our help center.",
    "signin": "Welcome back",
    "check": "Verify you are human by completing the action below.",
}

SCRIPT = """
const page = %(page)s, respondMs = %(respond)d, renamed = %(renamed)s;
const answerMs = %(answer_ms)d, answerBlocks = %(answer_blocks)s, turnLines = %(turn_lines)s;
const pauseMs = %(pause_ms)d, asked = %(asked)s;
const failKind = %(fail_kind)s, failText = %(fail_text)s, checkMs = %(check_ms)d, banner = %(banner)s;
const historyTurns = %(history)d, historyAnswer = %(history_answer)s, bannerAtComposer = %(banner_at_composer)s;
const provider = %(provider)s, keptMessages = %(kept_messages)s, failOnce = %(fail_once)s;
let conversation = %(conversation)s;
const prompt = document.getElementById('prompt-textarea');
const send = document.getElementById('send');
const stop = document.getElementById('stop');
const log = document.getElementById('log');
let timer = 0, turns = 0;
function report(entry) {
  entry.page = page;
  if (conversation) entry.conversation = conversation;
  return fetch('/record', {method: 'POST', headers: {'Content-Type': 'application/json'},
                           body: JSON.stringify(entry)});
}
function update() { send.disabled = prompt.innerText.trim() === ''; }
function finish() { clearTimeout(timer); stop.hidden = true; }
function writeAnswer() {
  const answer = document.createElement('div');
  answer.className = 'answer';
  log.append(answer);
  const write = (block) => {
    if (block.startsWith('+')) {
      // The next word of the paragraph being written, into its text as a site streams it.
      answer.lastElementChild.firstChild.appendData(block.slice(1));
    } else if (block.startsWith('=')) {
      const p = document.createElement('p');
      p.textContent = block.slice(1);
      answer.append(p);
    } else {
      answer.insertAdjacentHTML('beforeend', block);
    }
  };
  // Each block is due at its own time (a pause halfway) and Stop goes one block's time after the
  // last. What is due is written at each step, as a site writes what the network brought: a
  // background tab whose timers the browser slows (Firefox: one a second at most) still writes at
  // the page's pace, in larger steps, rather than a block per slowed timer.
  const blockMs = answerMs / answerBlocks.length, half = Math.floor(answerBlocks.length / 2);
  const dueAt = (k) => k * blockMs + (k >= half ? pauseMs : 0);
  const started = Date.now();
  let next = 0;
  const step = () => {
    const elapsed = Date.now() - started;
    if (next === answerBlocks.length) {
      if (elapsed >= dueAt(next - 1) + blockMs) return finish();
      timer = setTimeout(step, dueAt(next - 1) + blockMs - elapsed);
      return;
    }
    if (next === 0) report({kind: 'begun'});
    while (next < answerBlocks.length && dueAt(next) <= elapsed) write(answerBlocks[next++]);
    if (next === answerBlocks.length) report({kind: 'written', text: answer.innerText});
    const wait = next < answerBlocks.length ? dueAt(next) : dueAt(next - 1) + blockMs;
    timer = setTimeout(step, Math.max(0, wait - elapsed));
  };
  timer = setTimeout(step, 0);
}
// The message as the site writes it: one paragraph per line of its words.
function notice(tag) {
  const box = document.createElement(tag);
  for (const line of failText.split('\\n')) {
    const p = document.createElement('p');
    p.textContent = line;
    box.append(p);
  }
  return box;
}
function fail() {
  stop.hidden = true;
  if (failKind === 'limit' || failKind === 'limitanswer') {
    const answer = notice('div');
    answer.className = 'answer';
    log.append(answer);
    if (failKind === 'limitanswer')
      setTimeout(() => { stop.hidden = false; writeAnswer(); }, checkMs);
    return;
  }
  if (failKind === 'error') {
    const alert = notice('div');
    alert.setAttribute('role', 'alert');
    log.after(alert);
    return;
  }
  // The whole page turns into another one: a sign-in page, or a human check that leads back.
  const main = document.getElementById('main');
  const held = main.innerHTML;
  main.innerHTML = failKind === 'signin'
      ? '<h1></h1><button type="button">Log in</button><button type="button">Sign up</button>'
      : '<h1></h1><label><input type="checkbox"> I am human</label>';
  main.querySelector('h1').textContent = failText;
  if (failKind === 'check')
    setTimeout(() => {
      main.innerHTML = held;
      const again = document.getElementById('log');
      const answer = document.createElement('p');
      answer.textContent = 'Here is the plan.';
      again.append(answer);
    }, checkMs);
}
function submit() {
  if (send.disabled) return;
  const text = prompt.innerText.replace(/\\n$/, '');
  let turn = document.createElement('p');
  if (turnLines) {
    turn = document.createElement('div');
    for (const line of text.split('\\n')) {
      const p = document.createElement('p');
      p.textContent = line;
      turn.append(p);
    }
  } else {
    turn.textContent = text;
  }
  log.append(turn);
  prompt.textContent = '';
  update();
  stop.hidden = false;
  const failing = failKind && !(failOnce && keptMessages.length + turns > 0);
  if (failing) fail(); else if (answerMs > 0) writeAnswer(); else timer = setTimeout(finish, respondMs);
  if (++turns === 1 && renamed && !conversation)
    document.title = renamed.replace('{first}', text.trim().split(/\\s+/).slice(0, 4).join(' '));
  if (!conversation) {
    // The chat gets its own address, as chat sites give one after the first message.
    conversation = Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
    history.pushState({}, '', '/chat/' + provider + '/c/' + conversation + location.search);
  }
  report({kind: 'submission', text: text, title: document.title});
}
for (let i = 0; i < historyTurns; ++i) {
  const question = document.createElement('p');
  question.textContent = 'Earlier question ' + (i + 1);
  const answer = document.createElement('div');
  answer.className = 'answer';
  answer.innerHTML = historyAnswer;
  log.append(question, answer);
}
if (banner) {
  const old = document.createElement('p');
  old.textContent = banner;
  if (bannerAtComposer) { old.setAttribute('role', 'alert'); log.after(old); } else log.append(old);
}
for (const text of keptMessages) { const old = document.createElement('p'); old.textContent = text; log.append(old); }
if (asked) { prompt.textContent = asked; update(); submit(); }
prompt.addEventListener('input', update);
prompt.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); submit(); }
});
send.addEventListener('click', submit);
stop.addEventListener('click', finish);
// Every key that reaches the page, the runner's own included.
addEventListener('keydown', (e) => {
  const keys = [e.ctrlKey && 'Control', e.altKey && 'Alt', e.shiftKey && 'Shift', e.metaKey && 'Meta', e.key];
  report({kind: 'key', text: keys.filter(Boolean).join('+')});
}, true);
for (const b of document.querySelectorAll('.remove'))
  b.addEventListener('click', () => {
    report({kind: 'removed', text: b.closest('.chip').dataset.file});
    b.closest('.chip').remove();
  });
"""

SIDE_SCRIPT = """
for (const b of document.querySelectorAll('.decoy'))
  b.addEventListener('click', () => fetch('/record', {method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({kind: 'decoy', text: b.getAttribute('aria-label'), page: %(page)s})}));
"""


NOTES_SCRIPT = """
addEventListener('keydown', (e) => {
  const keys = [e.ctrlKey && 'Control', e.altKey && 'Alt', e.shiftKey && 'Shift', e.metaKey && 'Meta', e.key];
  fetch('/record', {method: 'POST', headers: {'Content-Type': 'application/json'},
                    body: JSON.stringify({kind: 'key', text: keys.filter(Boolean).join('+'), page: %(page)s})});
}, true);
"""


def notes_page(query):
    """A page that is no chat, whose text area an unwary runner could take for a prompt box."""
    q = {key: values[-1] for key, values in query.items()}
    title = q.get("title", "Notes")
    return ('<!doctype html><html lang="en"><head><meta charset="utf-8"><title>%s</title><style>%s'
            '#notes { flex: 1; min-height: 48px; }</style></head><body><div id="main">'
            '<main id="log" aria-label="Notes"></main><form id="composer" onsubmit="return false">'
            '<textarea id="notes" aria-label="Notes"></textarea></form></div><script>%s</script></body></html>'
            ) % (html.escape(title), STYLE, NOTES_SCRIPT % {"page": json.dumps(q.get("page", "notes"))})


def attr(text):
    return html.escape(text, quote=True)


def listed(value):
    return [item for item in value.split(",") if item] if value else []


def page(provider, query, conversation=""):
    title, prompt_name, send_name, stop_name, renamed = PROVIDERS[provider]
    q = {key: values[-1] for key, values in query.items()}
    title = q.get("title", title)
    label = q.get("page", provider)
    decoys = "".join('<button type="button" class="decoy" aria-label="%s">%s</button>' % (attr(name), attr(name))
                     for name in listed(q.get("decoy")))
    if "lists" in q:
        # A drop-down list and a text field with a suggestion list (a combo box).
        decoys += ('<select aria-label="Model"><option>Fast</option><option>Careful</option></select>'
                   '<input type="text" role="combobox" aria-expanded="false" aria-autocomplete="list" '
                   'aria-label="Find a prompt">')
    if q.get("newchat") == "1":
        # A new chat of this site: the page's own address without its conversation.
        decoys += '<a href="/chat/%s?%s">New chat</a>' % (provider, attr(urllib.parse.urlencode(query, doseq=True)))
    side = '<aside id="side" aria-label="Project files">%s</aside>' % decoys if decoys else ""
    side_script = SIDE_SCRIPT % {"page": json.dumps(label)} if decoys else ""
    head = '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>%s</title><style>%s</style></head>' % (
        html.escape(title), STYLE)
    if "signin" in q:
        return head + ('<body>%s<div id="main"><div id="signin-panel"><h1>%s</h1>'
                       '<button type="button" id="signin">%s</button></div></div><script>%s</script></body></html>'
                       ) % (side, html.escape(title), html.escape(q["signin"]), side_script)
    remove_name = q.get("remove", "Remove file")
    chips = "".join(
        '<span class="chip" role="group" aria-label="%s" data-file="%s">%s '
        '<button type="button" class="remove" aria-label="%s">x</button></span>'
        % (attr(name), attr(name), html.escape(name), attr(remove_name)) for name in listed(q.get("files")))
    body = (
        '<body>%(side)s<div id="main"><main id="log" aria-label="Conversation"></main>'
        '<form id="composer" onsubmit="return false"><div id="chips">%(chips)s</div>'
        '<div id="prompt-textarea" contenteditable="true" role="textbox" aria-multiline="true" '
        'aria-label="%(prompt)s"></div>'
        '<button id="send" type="button" aria-label="%(send)s" disabled>Send</button>'
        '<button id="stop" type="button" aria-label="%(stop)s" hidden>Stop</button></form></div>'
        '<script>%(script)s%(side_script)s</script></body></html>') % {
            "side": side, "chips": chips,
            "prompt": attr(q.get("prompt", prompt_name)),
            "send": attr(q.get("send", send_name)),
            "stop": attr(q.get("stop", stop_name)),
            "script": SCRIPT % {"page": json.dumps(label), "respond": int(q.get("respond", "600000")),
                                "renamed": json.dumps(renamed), "answer_ms": int(q.get("answer", "0")),
                                "turn_lines": json.dumps(q.get("turn") == "lines"),
                                "pause_ms": int(q.get("pause", "0")),
                                "asked": json.dumps(q.get("asked", "")),
                                "fail_kind": json.dumps(q.get("fail", "")),
                                "fail_text": json.dumps(q.get("failtext", FAILURE_TEXTS.get(q.get("fail", ""), ""))),
                                "check_ms": int(q.get("check", "3000")),
                                "banner": json.dumps(q.get("banner", "")),
                                "banner_at_composer": json.dumps(q.get("bannerat") == "composer"),
                                "history": int(q.get("history", "0")),
                                "history_answer": json.dumps("".join(long_answer(1000)) if "history" in q else ""),
                                "provider": json.dumps(provider),
                                "fail_once": json.dumps(q.get("failonce") == "1"),
                                "conversation": json.dumps(conversation),
                                "kept_messages": json.dumps(CONVERSATIONS.messages(conversation)),
                                "answer_blocks": json.dumps(
                                    (streamed if q.get("stream") == "1" else list)(
                                        long_answer(int(q["words"]), q.get("links") == "1")) if "words" in q
                                    else RICH_BLOCKS if q.get("blocks") == "rich"
                                    else LINK_BLOCKS if q.get("blocks") == "links"
                                    else QUOTE_BLOCKS if q.get("blocks") == "quote" else ANSWER_BLOCKS)},
            "side_script": side_script}
    return head + body


class Record:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def add(self, entry):
        entry["at"] = int(time.time() * 1000)
        with self.lock:
            self.entries.append(entry)

    def reset(self):
        with self.lock:
            self.entries = []

    def json(self):
        with self.lock:
            return json.dumps({"entries": self.entries})


RECORD = Record()


class Conversations:
    """The conversations the pages started, by id, with their messages: a chat site's memory."""

    def __init__(self):
        self.lock = threading.Lock()
        self.known = {}

    def note(self, entry):
        if entry.get("kind") == "submission" and entry.get("conversation"):
            with self.lock:
                self.known.setdefault(entry["conversation"], []).append(entry.get("text", ""))

    def knows(self, conversation):
        with self.lock:
            return conversation in self.known

    def messages(self, conversation):
        with self.lock:
            return list(self.known.get(conversation, []))

    def forget(self):
        with self.lock:
            self.known = {}


CONVERSATIONS = Conversations()


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, kind="text/html; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/record":
            return self.reply(200, RECORD.json(), "application/json")
        if url.path.startswith("/chat/redesign/"):
            served = redesign_pages.serve(url.path, urllib.parse.parse_qs(url.query))
            return self.reply(200, served) if served else self.reply(404, "unknown pair")
        if url.path.startswith("/chat/"):
            parts = url.path[len("/chat/"):].split("/")
            provider = parts[0].lower()
            if provider not in PROVIDERS:
                return self.reply(404, "unknown provider")
            conversation = parts[2] if len(parts) >= 3 and parts[1] == "c" else ""
            if conversation and not CONVERSATIONS.knows(conversation):
                # A conversation the site no longer has: a new chat, as chat sites do.
                self.send_response(302)
                self.send_header("Location", "/chat/%s%s" % (provider, "?" + url.query if url.query else ""))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            return self.reply(200, page(provider, urllib.parse.parse_qs(url.query), conversation))
        if url.path == "/notes":
            return self.reply(200, notes_page(urllib.parse.parse_qs(url.query)))
        if url.path == "/redesign":
            # The redesign pairs' pages, laid out from a description (redesign_page.py).
            import redesign_page
            return self.reply(200, redesign_page.render(urllib.parse.parse_qs(url.query)))
        return super().do_GET()

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length) if length > 0 else b""
        if url.path == "/record":
            try:
                entry = json.loads(data.decode("utf-8"))
            except ValueError:
                return self.reply(400, "bad entry")
            RECORD.add(entry)
            CONVERSATIONS.note(entry)
            return self.reply(200, "{}", "application/json")
        if url.path == "/reset":
            RECORD.reset()
            return self.reply(200, "{}", "application/json")
        if url.path == "/forget":
            CONVERSATIONS.forget()
            return self.reply(200, "{}", "application/json")
        return self.reply(404, "")


class SecureServer(ThreadingHTTPServer):
    """HTTPS: the TLS handshake runs in the request's own thread, so a client that stalls
    it (a browser that drops a speculative connection) holds up no one else."""

    daemon_threads = True

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # a client that gave up, or one that does not trust the certificate
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            super().handle_error(request, client_address)


def make_certificate(folder):
    """A self-signed certificate for HOSTS and 127.0.0.1 in `folder`: (certificate, key)."""
    certificate = os.path.join(folder, "certificate.pem")
    key = os.path.join(folder, "key.pem")
    names = ",".join(["DNS:%s" % host for host in HOSTS] + ["IP:127.0.0.1"])
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=%s" % HOSTS[0], "-addext", "subjectAltName=" + names,
                    "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return certificate, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--directory", default=".")
    args = parser.parse_args()
    # Ended with SIGTERM: unwind, so that the temporary folder goes too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    def handler(*a, **k):
        return Handler(*a, directory=args.directory, **k)

    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    with tempfile.TemporaryDirectory(prefix="chat_page_server-") as folder:
        secure_port = 0
        if shutil.which("openssl"):
            try:
                certificate, key = make_certificate(folder)
            except subprocess.CalledProcessError as error:
                sys.exit("openssl could not make a certificate: %s" % error.stderr.decode(errors="replace"))
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate, key)
            secure = SecureServer(("127.0.0.1", 0), handler, context)
            secure_port = secure.server_address[1]
            threading.Thread(target=secure.serve_forever, daemon=True).start()
        print("port %d secure %d" % (server.server_address[1], secure_port), flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
