#!/usr/bin/env python3
"""Finds coroutines that touch what a closed window freed. A coroutine of a class resumes after
each `co_await` whether or not its object still exists: a window closed meanwhile has freed the
object with its screen. Until a guard has looked (`if (!self) co_return;`, `if (!self ||
screenGone()) co_return;`, or work inside `if (self) { ... }`), nothing after the wait may touch
the object: no `this`, no member (m_ names, the members its class and our base classes declare,
and the usual QObject/QWidget/QDialog calls), and no reference parameter (its referent may have
gone with the window too). Take what is needed after the wait into locals before the wait, or
read it after the guard.

Whatever the wait's value goes into runs after the wait: the call it is an argument of
(`m_x->f(co_await g())`), the assignment or choice it feeds (`m_x = (co_await g()) ? a : b`).

A guard is a QPointer made from `this` (in the coroutine, or captured by a coroutine lambda, also
as `[self = QPointer<T>(this)]`).
A local reference bound to a member before the wait counts as the member, and so do a pointer or
reference to `this` under another name (`Holder* me = this`, `[me = this]`, `[&whole = *this]`) and
a reference init-captured from a member (`[&rows = m_rows]`); a copy init-captured
(`[rows = m_rows]`) belongs to the lambda. A pointer taken before the wait is the coroutine's own
word that what it points to outlives the object (the program's clock, a channel).
A free coroutine (or a lambda without `this`) has no object to look at, and its reference
parameters may have gone with its caller's window: it uses them after a wait only once a guard it
was given has looked: a QPointer parameter, or a `std::function<bool()>` parameter it asks
(`if (!stillWanted()) co_return;`, also through a helper asked about it alone: `wanted(stillWanted)`).
A use proven safe by other means may carry `co-await-safe: <why>` in a comment on its line.

Usage: check_co_await_guards.py <folder or file>...   Exit status 1 when any is found.
       check_co_await_guards.py --expect <folder>      The self-test: exactly the sample lines
                                                       marked `expect: flagged` are found.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_co_await_temporaries import matching, strip  # noqa: E402

IDENT = r"[A-Za-z_]\w*"
KEYWORDS = {
    "if", "else", "for", "while", "do", "switch", "case", "default", "return", "co_return", "co_await",
    "co_yield", "break", "continue", "throw", "try", "catch", "new", "delete", "const", "constexpr",
    "static", "auto", "sizeof", "this", "true", "false", "nullptr", "operator", "emit", "typename",
    "decltype", "noexcept", "goto", "using", "namespace", "struct", "class", "mutable", "volatile",
}
SAFE_MARK = "co-await-safe:"

# What a class of ours inherits from Qt and calls without `this->`.
QT_MEMBERS = {
    "QObject": {"deleteLater", "parent", "setParent", "objectName", "setObjectName", "findChild",
                "findChildren", "sender", "installEventFilter", "removeEventFilter", "property",
                "setProperty", "startTimer", "killTimer", "thread", "blockSignals", "signalsBlocked",
                "children", "event", "eventFilter"},
    "QWidget": {"show", "hide", "close", "raise", "activateWindow", "setEnabled", "isEnabled", "isVisible",
                "isHidden", "setVisible", "update", "repaint", "window", "windowHandle", "setWindowTitle",
                "windowTitle", "font", "setFont", "palette", "setPalette", "setFocus", "hasFocus", "resize",
                "move", "geometry", "setGeometry", "rect", "width", "height", "size", "layout", "setLayout",
                "parentWidget", "isWindow", "setAttribute", "testAttribute", "style", "setStyleSheet",
                "setCursor", "unsetCursor", "mapToGlobal", "mapFromGlobal", "adjustSize", "sizeHint",
                "setMinimumSize", "setFixedSize", "setToolTip", "layoutDirection", "setLayoutDirection",
                "isActiveWindow", "setUpdatesEnabled", "focusWidget", "grab", "screen", "windowState",
                "setWindowState", "showNormal", "showMinimized", "showMaximized", "isMinimized",
                "setWindowFlags", "windowFlags", "setWindowModality", "contentsRect", "pos", "frameGeometry"},
    "QDialog": {"accept", "reject", "done", "exec", "open", "result", "setResult", "setModal"},
}
QT_BASES = {"QObject": ["QObject"], "QWidget": ["QObject", "QWidget"], "QDialog": ["QObject", "QWidget", "QDialog"]}
for _name in ("QFrame", "QScrollArea", "QPlainTextEdit", "QTextEdit", "QLineEdit", "QLabel", "QPushButton",
              "QToolButton", "QAbstractButton", "QMainWindow", "QAbstractScrollArea", "QListWidget",
              "QTableWidget", "QTreeWidget", "QComboBox", "QStackedWidget", "QTabWidget", "QGraphicsView"):
    QT_BASES[_name] = ["QObject", "QWidget"]
for _name in ("QAbstractItemModel", "QAbstractListModel", "QAbstractTableModel", "QTimer", "QThread",
              "QSyntaxHighlighter", "QTextDocument", "QAction", "QValidator", "QLayout"):
    QT_BASES[_name] = ["QObject"]


# ---- Classes and their members.

def split_top(text: str, sep: str):
    """Splits at `sep` outside brackets."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and text.startswith(sep, i):
            parts.append((start, text[start:i]))
            start = i + len(sep)
            i += len(sep)
            continue
        i += 1
    parts.append((start, text[start:]))
    return parts


def class_bodies(code: str):
    for m in re.finditer(r"\b(class|struct)\s+(?:\w+\s+)*?(?:\w+::)*(" + IDENT +
                         r")\s*(?:final\s*)?(:(?!:)\s*[^{;()]*)?\{", code):
        end = matching(code, m.end() - 1, "{", "}")
        bases = []
        if m.group(3):
            for base in m.group(3)[1:].split(","):
                base = re.sub(r"\b(public|protected|private|virtual)\b", "", re.sub(r"<.*", "", base)).strip()
                if base:
                    bases.append(base.split("::")[-1])
        yield m.group(2), bases, m.end(), end


def members_of(body: str):
    """Names of the non-static members declared at the class's own level."""
    chunks, chunk, depth, i = [], [], 0, 0
    while i < len(body):
        c = body[i]
        if c == "{":
            if depth == 0:
                chunk.append("{}")
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                nxt = body[i + 1:].lstrip()[:1]
                if nxt not in (";", ","):
                    chunks.append("".join(chunk))
                    chunk = []
        elif depth == 0:
            if c == ";":
                chunks.append("".join(chunk))
                chunk = []
            else:
                chunk.append(c)
        i += 1
    functions, data = set(), set()
    for decl in chunks:
        decl = re.sub(r"\b(public|protected|private|signals|slots|Q_SLOTS|Q_SIGNALS)\b\s*(\w+\s*)?:", " ", decl)
        decl = re.sub(r"\bQ_\w+\b(\s*\([^)]*\))?", " ", decl).strip()
        if not decl or re.match(r"(using|friend|typedef|enum|class|struct|template\s*<[^>]*>\s*(class|struct))\b",
                                decl):
            continue
        if re.search(r"\bstatic\b", decl):
            continue
        paren = decl.find("(")
        head = decl[:paren] if paren >= 0 else None
        if head is not None and not re.search(r"=\s*$", head) and "{}" not in head:
            names = re.findall(IDENT, head)
            if names and names[-1] != "operator" and "operator" not in names:
                functions.add(names[-1])
            continue
        decl = re.split(r"[={]", decl)[0]
        decl = re.sub(r"\[[^\]]*\]", "", decl).strip()
        names = re.findall(IDENT, decl)
        if len(names) >= 2:
            data.add(names[-1])
    return functions, data


class Classes:
    def __init__(self, sources):
        self.own = {}  # name -> (functions, data, bases)
        for code in sources:
            for name, bases, start, end in class_bodies(code):
                functions, data = members_of(code[start:end])
                f, d, b = self.own.setdefault(name, (set(), set(), []))
                f |= functions
                d |= data
                b.extend(x for x in bases if x not in b)

    def members(self, name, seen=None):
        seen = seen if seen is not None else set()
        if name in seen:
            return set(), set()
        seen.add(name)
        functions, data = set(), set()
        if name in QT_BASES:
            for qt in QT_BASES[name]:
                functions |= QT_MEMBERS[qt]
            return functions, data
        own = self.own.get(name)
        if not own:
            return functions, data
        functions |= own[0] - {name, "~" + name}
        data |= own[1]
        for base in own[2]:
            f, d = self.members(base, seen)
            functions |= f
            data |= d
        return functions, data


# ---- Coroutines.

LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(\([^()]*(?:\([^()]*\)[^()]*)*\))?\s*(?:mutable\s*)?(?:->\s*[^{;]*?)?\{")


def lambdas(code: str, start: int, end: int):
    """(capture, params, body_open, body_close) of each lambda in code[start:end]."""
    i = start
    while True:
        m = LAMBDA.search(code, i, end)
        if not m:
            return
        prev = code[:m.start()].rstrip()
        if prev and (prev[-1].isalnum() or prev[-1] in "_)]"):
            i = m.start() + 1
            continue  # a subscript
        close = matching(code, m.end() - 1, "{", "}")
        yield m.group(1), m.group(2) or "", m.end() - 1, close
        i = m.end()


def blank_lambdas(code: str, start: int, end: int) -> str:
    """code[start:end] with the bodies of lambdas in it blanked (they run later, not here)."""
    text = list(code[start:end])
    for _, _, open_, close in lambdas(code, start, end):
        for k in range(open_ + 1, close):
            if text[k - start] != "\n":
                text[k - start] = " "
    return "".join(text)


def reference_params(params: str):
    names = []
    for _, p in split_top(params.strip()[1:-1] if params.strip().startswith("(") else params, ","):
        p = p.split("=")[0].strip()
        m = re.search(r"&\s*(" + IDENT + r")\s*$", p)
        if m and "&&" not in p.replace(" ", "")[-len(m.group(1)) - 3:]:
            names.append(m.group(1))
        elif m:
            names.append(m.group(1))
    return names


class Coroutine:
    def __init__(self, path, code, raw_lines, name, cls, params, body_open, body_close, guards,
                 home=None, captures=()):
        self.path, self.code, self.raw_lines = path, code, raw_lines
        self.name, self.cls = name, cls
        # A free coroutine's referent may have gone with its caller's window as well, and no guard of
        # its own can tell.
        self.refs = reference_params(params)
        self.params = params
        self.open, self.close = body_open, body_close
        self.guards = set(guards)
        # The class whose member function holds this lambda, and the lambda's capture list: an
        # init-capture of `this` or of a reference to a member is the object under another name.
        self.home = home if home is not None else cls
        self.captures = list(captures)
        # A free coroutine's own guards are given to it: a QPointer, or a `std::function<bool()>` it
        # asks whether it is still wanted.
        self.asked_guards = set()
        for _, p in split_top(params.strip()[1:-1] if params.strip().startswith("(") else params, ","):
            p = p.split("=")[0].strip()
            m = re.search(r"(" + IDENT + r")\s*$", p)
            if not m:
                continue
            if re.match(r"(?:const\s+)?QPointer\s*<", p) and "&" not in p[:m.start()].split(">")[-1]:
                self.guards.add(m.group(1))
            elif re.match(r"(?:const\s+)?std::function\s*<\s*bool\s*\(\s*\)\s*>", p):
                self.asked_guards.add(m.group(1))


def function_definitions(code: str):
    """(class name or None, function name, params, body_open, body_close) of every function body
    at namespace or class level."""
    stack = []  # (kind, name)
    i, n = 0, len(code)
    last = 0
    while i < n:
        c = code[i]
        if c == "{":
            head = code[last:i]
            kind, name = "other", None
            cls = next((s[1] for s in reversed(stack) if s[0] == "class"), None)
            at_scope = all(s[0] in ("namespace", "class") for s in stack)
            if re.search(r"\bnamespace\b[^;{}]*$", head) or re.search(r'extern\s+"C"\s*$', head):
                kind = "namespace"
            elif at_scope and (m := re.search(r"\b(?:class|struct)\s+(?:\w+\s+)*?(?:\w+::)*(" + IDENT +
                                                r")\s*(?:final\s*)?(?::(?!:)[^{;()]*)?$", head)):
                kind, name = "class", m.group(1)
            elif at_scope and not re.search(r"=\s*$", head):
                fm = re.search(r"((?:" + IDENT + r"::)*)(~?" + IDENT + r"|operator\s*\S+)\s*(\((?:[^()]|\([^()]*\))*\))"
                               r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?"
                               r"(?:->\s*[^{;]*)?(?::[^{;]*)?$", head)
                if fm and fm.group(2) not in KEYWORDS:
                    qual = fm.group(1).rstrip(":").split("::")[-1] if fm.group(1) else cls
                    close = matching(code, i, "{", "}")
                    yield qual, fm.group(2), fm.group(3), i, close
                    i = close + 1
                    last = i
                    continue
            if kind == "other":
                close = matching(code, i, "{", "}")
                i = close + 1
                # A braced value inside a declaration (`Value arguments = {}`) ends nothing.
                if not re.search(r"[=(,]\s*$", head):
                    last = i
                continue
            stack.append((kind, name))
            last = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            last = i + 1
        elif c == ";":
            last = i + 1
        i += 1


def own_level(code: str, open_: int, close: int) -> str:
    return blank_lambdas(code, open_ + 1, close)


def self_guards(text: str):
    return set(re.findall(r"QPointer\s*(?:<[^;>]*>)?\s+(" + IDENT + r")\s*(?:\(\s*this\s*\)|\{\s*this\s*\}|=\s*this\b)",
                          text))


def coroutines(path: Path, code: str, raw_lines):
    for cls, name, params, open_, close in function_definitions(code):
        body = own_level(code, open_, close)
        guards = self_guards(body)
        if "co_await" in body:
            yield Coroutine(path, code, raw_lines, name, cls, params, open_, close, guards)
        # Coroutine lambdas inside: `this` captured (or implied) makes the class's members theirs.
        for capture, lparams, lopen, lclose in lambdas(code, open_ + 1, close):
            lbody = own_level(code, lopen, lclose)
            if "co_await" not in lbody:
                continue
            items = [c.strip() for _, c in split_top(capture, ",")]
            owner = cls if any(c in ("this", "=", "&", "*this") for c in items) else None
            outer_guards = guards | self_guards(code[open_:close])
            lguards = self_guards(lbody)
            for item in items:
                m = re.fullmatch(r"(" + IDENT + r")(?:\s*=\s*(.*))?", item, re.S)
                if not m:
                    continue
                # `[self]`, `[alive = self]`, `[self = QPointer<T>(this)]`.
                init = m.group(2).strip() if m.group(2) is not None else m.group(1)
                if init in outer_guards or re.fullmatch(r"QPointer\s*(?:<[^;]*>)?\s*[({]\s*this\s*[)}]", init):
                    lguards.add(m.group(1))
            yield Coroutine(path, code, raw_lines, f"{name} (a lambda)", owner, lparams, lopen, lclose, lguards,
                            home=cls, captures=items)


# ---- Statements.

class Node:
    def __init__(self, kind, start, end, **parts):
        self.kind, self.start, self.end = kind, start, end
        self.__dict__.update(parts)


class Parser:
    def __init__(self, text: str):
        self.t = text

    def ws(self, i):
        while i < len(self.t) and self.t[i].isspace():
            i += 1
        return i

    def word(self, i):
        m = re.match(IDENT, self.t[i:])
        return m.group(0) if m else ""

    def paren(self, i):
        """(inner start, inner end, after) of the parenthesis opening at i."""
        close = matching(self.t, i, "(", ")")
        return i + 1, close, close + 1

    def block(self, i, end):
        nodes = []
        i = self.ws(i)
        while i < end:
            node, i = self.statement(i, end)
            if node:
                nodes.append(node)
            i = self.ws(i)
        return nodes

    def statement(self, i, end):
        i = self.ws(i)
        t = self.t
        if t[i] == "{":
            close = matching(t, i, "{", "}")
            return Node("block", i, close, body=self.block(i + 1, close)), close + 1
        if t[i] == ";":
            return None, i + 1
        w = self.word(i)
        if w == "if":
            j = self.ws(i + 2)
            if self.word(j) == "constexpr":
                j = self.ws(j + 9)
            cs, ce, j = self.paren(j)
            then, j = self.statement(j, end)
            k = self.ws(j)
            other = None
            if self.word(k) == "else":
                other, j = self.statement(k + 4, end)
            return Node("if", i, j, cond=(cs, ce), then=then, other=other), j
        if w in ("while", "switch"):
            cs, ce, j = self.paren(self.ws(i + len(w)))
            body, j = self.statement(j, end)
            return Node(w, i, j, cond=(cs, ce), body=body), j
        if w == "for":
            cs, ce, j = self.paren(self.ws(i + 3))
            body, j = self.statement(j, end)
            parts = split_top(t[cs:ce], ";")
            if len(parts) == 3:
                spans = [(cs + s, cs + s + len(p)) for s, p in parts]
                return Node("for", i, j, init=spans[0], cond=spans[1], step=spans[2], body=body), j
            return Node("range_for", i, j, range=(cs, ce), body=body), j
        if w == "do":
            body, j = self.statement(i + 2, end)
            k = self.ws(j)
            cs, ce, j = self.paren(self.ws(k + 5))
            j = self.ws(j)
            return Node("do", i, j + 1, cond=(cs, ce), body=body), j + 1
        if w == "try":
            body, j = self.statement(i + 3, end)
            handlers = []
            while self.word(self.ws(j)) == "catch":
                _, _, k = self.paren(self.ws(self.ws(j) + 5))
                handler, j = self.statement(k, end)
                handlers.append(handler)
            return Node("try", i, j, body=body, handlers=handlers), j
        if w in ("case", "default"):
            j = i
            while t[j] != ":" or t.startswith("::", j) or t[j - 1] == ":":
                j += 2 if t.startswith("::", j) else 1
            return Node("label", i, j + 1), j + 1
        if w in ("break", "continue"):
            j = t.index(";", i)
            return Node(w, i, j + 1), j + 1
        # An expression statement, a declaration, or a return: up to its own `;`.
        j, depth = i, 0
        while j < end:
            c = t[j]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
            elif c == ";" and depth == 0:
                break
            j += 1
        kind = "return" if w in ("return", "co_return", "throw") else "expr"
        return Node(kind, i, j + 1, span=(i, j)), j + 1


EXPRESSION_WORDS = {"return", "co_return", "co_await", "co_yield", "throw", "else", "case", "new", "delete",
                    "emit", "sizeof", "do"}


def declared(before: str) -> bool:
    """Whether the name that follows `before` is being declared (`Type name`, `Type& name`)."""
    b = before.rstrip()
    if b == before and b[-1:].isalnum():
        return False
    m = re.search(r"(\w+)$", b)
    if m:
        return m.group(1) not in EXPRESSION_WORDS
    if b.endswith(">") and not b.endswith("->"):
        return True
    return bool(re.search(r"[\w>]\s*[&*]$", b)) and not b.endswith("&&")


def join(a, b):
    if a is None:
        return b
    if b is None:
        return a
    return a | b


SAFE = frozenset()


class Checker:
    def __init__(self, co: Coroutine, functions, data, text, home_members=(set(), set())):
        self.co, self.t = co, text
        self.found = {}
        self.member_code = co.cls is not None
        self.loops = []  # [break states, continue states or None for a switch]
        # A local or parameter of the same name hides the member.
        local = {m.group(1) for m in re.finditer(r"(?<![\w.:>])(" + IDENT + r")\b", text[co.open:co.close])
                 if declared(text[co.open:m.start(1) + co.open][-200:])}
        local |= set(re.findall(IDENT + r"\s*(?:=[^,]*)?(?=\s*(?:,|$))", co.params.strip("() ")))
        functions, data = functions - local, (data - local)
        names = sorted(functions)
        self.function_use = re.compile(r"(?<![\w.:~>])(" + "|".join(map(re.escape, names)) + r")\s*\(") if names else None
        self.plain_use = re.compile(r"(?<![\w.:~>])(" + "|".join(map(re.escape, sorted(data))) + r")\b(?!\s*::)") if data else None
        # A local reference bound to a member (`Trace& trace = context().trace();`) is the member.
        self.aliases = set()
        if self.member_code:
            for m in re.finditer(r"[\w>]\s*&\s*(" + IDENT + r")\s*=\s*([^;]*);", text[co.open:co.close]):
                init = co.open + m.start(2)
                if any(True for _ in self.uses(init, init + len(m.group(2)))):
                    self.aliases.add(m.group(1))
        # The object under another name: a plain pointer or reference to `this`, made here or
        # init-captured, and a reference init-captured from a member (`[&rows = m_rows]`).
        if co.home is not None:
            body = text[co.open:co.close]
            for m in re.finditer(r"(?:[*&]\s*(?:const\s+)?|\bauto\s+)(" + IDENT + r")\s*"
                                 r"(?:=\s*(?:\*\s*)?this\s*[;,)]|[({]\s*(?:\*\s*)?this\s*[)}])", body):
                if m.group(1) not in KEYWORDS:
                    self.aliases.add(m.group(1))
            home_functions, home_data = home_members
            names = [r"this\b", r"m_\w+"] + [re.escape(f) + r"\s*\(" for f in sorted(home_functions)] + \
                [re.escape(d) + r"\b" for d in sorted(home_data)]
            home_use = re.compile(r"(?<![\w.:~>])(?:" + "|".join(names) + ")")
            for item in co.captures:
                m = re.fullmatch(r"(&?)\s*(" + IDENT + r")\s*=\s*(.*)", item, re.S)
                if not m or m.group(2) in co.guards:
                    continue
                init = m.group(3).strip()
                if re.fullmatch(r"(?:\*\s*)?this", init) or (m.group(1) and home_use.search(init)):
                    self.aliases.add(m.group(2))
        plain = sorted(data | set(co.refs) | self.aliases)
        self.plain_use = re.compile(r"(?<![\w.:~>])(" + "|".join(map(re.escape, plain)) + r")\b(?!\s*::)") if plain else None

    def line(self, pos):
        return self.co.code.count("\n", 0, pos) + 1

    def uses(self, start, end):
        text = self.t[start:end]
        for m in re.finditer(r"(?<![\w.:>])(this\b|m_\w+)", text):
            if self.member_code:
                yield start + m.start(), m.group(1)
        for pattern in (self.function_use, self.plain_use):
            if not pattern:
                continue
            for m in pattern.finditer(text):
                if declared(text[:m.start(1)]):
                    continue
                yield start + m.start(1), m.group(1)

    def report(self, state, start, end):
        if not state:
            return
        for pos, name in self.uses(start, end):
            if self.marked(self.line(pos)):
                continue
            key = (pos, name)
            if key not in self.found:
                self.found[key] = min(state)

    def marked(self, line):
        """A `co-await-safe:` comment on the line, or in a comment line above it with no blank
        line between."""
        lines = self.co.raw_lines
        if SAFE_MARK in lines[line - 1]:
            return True
        k = line - 2
        while k >= 0 and lines[k].strip() and not lines[k].strip().startswith("//"):
            k -= 1
        while k >= 0 and lines[k].strip().startswith("//"):
            if SAFE_MARK in lines[k]:
                return True
            k -= 1
        return False

    def awaits(self, start, end):
        return [m.start() + start for m in re.finditer(r"\bco_await\b", self.t[start:end])]

    def operand_end(self, i):
        t = self.t
        i = self.ws(i)
        while i < len(t):
            if t[i] == "(":
                i = matching(t, i, "(", ")") + 1
            elif t[i] == "[":
                i = matching(t, i, "[", "]") + 1
            elif re.match(r"\w", t[i]):
                i = re.match(r"\w+", t[i:]).end() + i
                if t[i:i + 1] == "<" and re.match(r"<[\w:,\s<>*&]*>", t[i:]):
                    i += re.match(r"<[\w:,\s<>*&]*>", t[i:]).end()
            elif t.startswith("::", i) or t[i] == ".":
                i += 2 if t[i] == ":" else 1
            elif t.startswith("->", i):
                i += 2
            elif t[i].isspace() and re.match(r"\s*(\(|\.|->|::)", t[i:]):
                i = self.ws(i)
            else:
                break
        return i

    def ws(self, i):
        while i < len(self.t) and self.t[i].isspace():
            i += 1
        return i

    def expr(self, span, state):
        """Checks an expression run with `state`; answers the state after it."""
        if state is None:
            return None
        start, end = span
        pos = start
        for at in self.awaits(start, end):
            if at < pos:
                continue
            operand = self.operand_end(at + len("co_await"))
            # What the wait's value goes into runs after it: the call it is an argument of
            # (`m_x->f(co_await g())`), the assignment it feeds (`m_x = (co_await g()) ? a : b`), an
            # operator's other side. Only a declaration's own name before it is no use.
            self.report(frozenset([at]), pos, at)
            self.report(state, at, operand)
            state = frozenset([at])
            pos = operand
        self.report(state, pos, end)
        return state

    def guard_kind(self, text):
        text = text.strip()
        asked = "|".join(map(re.escape, sorted(self.co.asked_guards)))
        if asked:
            # `stillWanted()`, or a helper asked about it alone: `wanted(stillWanted)`.
            call = r"(?:(?:" + asked + r")\s*\(\s*\)|" + IDENT + r"\s*\(\s*(?:" + asked + r")\s*\))"
            if re.fullmatch(r"!\s*" + call, text):
                return "dead"
            if re.fullmatch(call, text):
                return "alive"
        g = "|".join(map(re.escape, sorted(self.co.guards)))
        if not g:
            return None
        if re.fullmatch(r"!\s*(" + g + r")(\.data\(\)|\.get\(\))?|(" + g + r")\.isNull\(\)|(" + g + r")\s*==\s*nullptr", text):
            return "dead"
        if re.fullmatch(r"(" + g + r")(\.data\(\))?|!\s*(" + g + r")\.isNull\(\)|(" + g + r")\s*!=\s*nullptr", text):
            return "alive"
        return None

    def condition(self, span, state):
        """Checks a condition, its parts in the order they run: the states with which its true and
        false branches start. `!self || ...` and `self && ...` guard what follows them."""
        start, end = span
        if state is None:
            return None, None
        text = self.t[start:end]
        disjuncts = split_top(text, "||")
        if len(disjuncts) > 1:
            yes, cur = None, state
            for k, (o, part) in enumerate(disjuncts):
                if self.guard_kind(part) == "dead":
                    # Whatever follows runs, and the false branch starts, only while the object lives.
                    for o2, p2 in disjuncts[k + 1:]:
                        self.report(SAFE, start + o2, start + o2 + len(p2))
                    return join(yes, cur), SAFE
                cur = self.expr((start + o, start + o + len(part)), cur)
                yes = join(yes, cur)
            return yes, cur
        conjuncts = split_top(text, "&&")
        if len(conjuncts) > 1 or self.guard_kind(text):
            cur, no = state, None
            for k, (o, part) in enumerate(conjuncts):
                kind = self.guard_kind(part)
                if kind == "alive":
                    for o2, p2 in conjuncts[k + 1:]:
                        self.report(SAFE, start + o2, start + o2 + len(p2))
                    return SAFE, join(no, cur)
                if kind == "dead" and len(conjuncts) == 1:
                    return cur, SAFE
                cur = self.expr((start + o, start + o + len(part)), cur)
                no = join(no, cur)
            return cur, no
        after = self.expr(span, state)
        return after, after

    def statement_expr(self, span, state):
        """An expression statement or a return: `self && ...` guards the rest as in a condition."""
        start, end = span
        if state and not self.awaits(start, end):
            lead = re.match(r"\s*(co_return|return)\b", self.t[start:end])
            if lead:
                start += lead.end()
            yes, no = self.condition((start, end), state)
            return join(yes, no)
        return self.expr(span, state)

    def run(self, node, state):
        if node is None or state is None:
            return state
        k = node.kind
        if k == "block":
            for child in node.body:
                state = self.run(child, state)
            return state
        if k == "expr":
            return self.statement_expr(node.span, state)
        if k == "return":
            self.statement_expr(node.span, state)
            return None
        if k == "if":
            yes, no = self.condition(node.cond, state)
            return join(self.run(node.then, yes), self.run(node.other, no) if node.other else no)
        if k in ("break", "continue"):
            for frame in reversed(self.loops):
                if k == "continue" and frame[1] is None:
                    continue
                frame[0 if k == "break" else 1].append(state)
                break
            return None
        if k == "label":
            return join(state, self.switch_entry[-1]) if self.switch_entry else state
        if k == "switch":
            after = self.expr(node.cond, state)
            self.switch_entry.append(after)
            self.loops.append([[], None])
            out = self.run(node.body, after)
            frame = self.loops.pop()
            self.switch_entry.pop()
            for s in frame[0]:
                out = join(out, s)
            return join(out, after)
        if k == "try":
            out = self.run(node.body, state)
            caught = join(state, frozenset(self.awaits(node.body.start, node.body.end)) or None)
            for handler in node.handlers:
                out = join(out, self.run(handler, caught))
            return out
        if k in ("while", "for", "range_for", "do"):
            return self.loop(node, state)
        return state

    def loop(self, node, state):
        if node.kind == "for":
            state = self.expr(node.init, state)
        if node.kind == "range_for":
            state = self.expr(node.range, state)
        entry, out = state, None
        for _ in range(3):
            self.loops.append([[], []])
            if node.kind in ("while", "for"):
                body_in, out_cond = self.condition(node.cond, entry)
            else:
                body_in, out_cond = entry, entry
            end = self.run(node.body, body_in)
            frame = self.loops.pop()
            for s in frame[1]:
                end = join(end, s)
            if node.kind == "for":
                end = self.expr(node.step, end)
            if node.kind == "range_for":
                # The next turn steps through the range again.
                self.report(end, *self.range_of(node))
            if node.kind == "do":
                _, out_cond = self.condition(node.cond, end)
            out = out_cond
            for s in frame[0]:
                out = join(out, s)
            new_entry = join(entry, end)
            if new_entry == entry:
                break
            entry = new_entry
        return out

    def range_of(self, node):
        start, end = node.range
        header = self.t[start:end]
        colons = [m.start() for m in re.finditer(r"(?<!:):(?!:)", header)]
        return (start + colons[-1] + 1, end) if colons else (end, end)

    def check(self):
        self.switch_entry = []
        nodes = Parser(self.t).block(self.co.open + 1, self.co.close)
        state = SAFE
        for node in nodes:
            state = self.run(node, state)
        return self.found


def check(paths):
    # Fixtures and build trees below a folder checked are left out.
    files = [p for root in paths for p in (sorted(Path(root).rglob("*")) if Path(root).is_dir() else [Path(root)])
             if p.suffix in (".cpp", ".h")
             and not any(part == "fixtures" or part.startswith("build") for part in p.relative_to(root).parts)]
    raw = {p: p.read_text(encoding="utf-8", errors="replace") for p in files}
    sources = {p: strip(text) for p, text in raw.items()}
    classes = Classes(sources.values())
    found = []
    for path, code in sources.items():
        raw_lines = raw[path].split("\n")
        for co in coroutines(path, code, raw_lines):
            functions, data = classes.members(co.cls) if co.cls else (set(), set())
            home = classes.members(co.home) if co.home else (set(), set())
            text = code[:co.open + 1] + blank_lambdas(code, co.open + 1, co.close) + code[co.close:]
            checker = Checker(co, functions, data, text, home)
            for (pos, name), await_at in sorted(checker.check().items()):
                where = f"{co.cls}::{co.name}" if co.cls else co.name
                what = ("reference parameter" if name in co.refs else
                        "the object or a member under another name" if name in checker.aliases else "member")
                found.append(f"{path}:{checker.line(pos)}: {what} `{name}` used after the co_await at line "
                             f"{checker.line(await_at)} with no guard between (in {where})")
    return found


def expect(paths):
    """The self-test: exactly the lines of the samples marked `expect: flagged` are found."""
    found = {tuple(f.split(":")[:2]) for f in check(paths)}
    wanted = set()
    for root in paths:
        for p in sorted(Path(root).rglob("*.cpp")):
            for n, line in enumerate(p.read_text(encoding="utf-8").split("\n"), 1):
                if "expect: flagged" in line:
                    wanted.add((str(p), str(n)))
    for path, line in sorted(wanted - found):
        print(f"{path}:{line}: not found, though marked")
    for path, line in sorted(found - wanted):
        print(f"{path}:{line}: found, though not marked")
    if wanted != found or not wanted:
        return 1
    print(f"{len(wanted)} marked lines found and nothing else: the check finds its sample")
    return 0


def main():
    if sys.argv[1:2] == ["--expect"]:
        return expect(sys.argv[2:])
    found = check(sys.argv[1:] or ["."])
    for f in found:
        print(f)
    if found:
        print(f"{len(found)} uses after a wait with no guard: the object may have gone with its window. "
              "Take what is needed before the wait, or check a QPointer to the object first.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
