#!/usr/bin/env python3
"""Finds temporaries that g++ 12 destroys twice: an aggregate with non-trivial members, or a
lambda that captures by value, made inside a `co_await` expression. The coroutine frame
destroys such a temporary once as the awaited expression ends and again as the frame goes, so
a captured QString is freed twice. Name the temporary first (a local variable), then await.

Usage: check_co_await_temporaries.py <folder>...   Exit status 1 when any is found.
"""
import re
import sys
from pathlib import Path

# Types whose values own memory or other resources; a member of one of these makes its
# aggregate non-trivial. Another aggregate of ours with such members counts too.
NON_TRIVIAL = re.compile(
    r"\b(Q(String|ByteArray|StringList|List|Vector|Map|Hash|Set|Variant|Json\w*|DateTime|Url|"
    r"Pointer|SharedPointer|Future|Promise|Image|Pixmap|Font|Color|Regular\w*|Dir|FileInfo|Object)|"
    r"std::(string|vector|function|shared_ptr|unique_ptr|weak_ptr|map|set|unordered_\w+|"
    r"optional|variant|list|deque|exception_ptr)|\w*String|\w*List|\w*Map)\b")
IDENT = r"[A-Za-z_]\w*"


def strip(code: str) -> str:
    """Comments and the insides of string and character literals become blanks, keeping lines."""
    out = []
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            j = code.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", code[i:j]))
            i = j
        elif c == 'R' and code.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', code[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = code.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", code[i + 2:end]))
            i = end
        elif c == "'" and re.search(r"(?<![\w.])\d[\w']*$", code[max(0, i - 40):i]) and code[i + 1:i + 2].isalnum():
            out.append(c)  # a digit separator (86'400), not a character
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and code[j] != c:
                j += 2 if code[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(code: str, i: int, open_c: str, close_c: str) -> int:
    depth = 0
    for j in range(i, len(code)):
        if code[j] == open_c:
            depth += 1
        elif code[j] == close_c:
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def aggregates(sources):
    """Every struct of ours without constructors, with the types of its data members."""
    found = {}
    for code in sources:
        for m in re.finditer(r"\bstruct\s+(" + IDENT + r")\s*(?:final\s*)?(?::[^{;]*)?\{", code):
            name = m.group(1)
            end = matching(code, m.end() - 1, "{", "}")
            body = code[m.end():end]
            if re.search(r"\b" + name + r"\s*\(", body) or "virtual" in body:
                continue
            flat, depth = [], 0
            for ch in body:  # members at the struct's own level
                if ch in "{(":
                    depth += 1
                elif ch in "})":
                    depth -= 1
                    continue
                if depth == 0:
                    flat.append(ch)
            members = [d.strip() for d in "".join(flat).split(";") if d.strip()]
            # A pointer or reference member owns nothing.
            found.setdefault(name, []).extend(
                d for d in members
                if not d.startswith(("using", "static", "friend", "enum", "struct", "class", "template"))
                and not re.search(r"[*&]\s*" + IDENT + r"\s*(=.*)?$", d))
    non_trivial = set()
    changed = True
    while changed:
        changed = False
        for name, members in found.items():
            if name in non_trivial:
                continue
            if any(NON_TRIVIAL.search(d) or any(re.search(r"\b" + o + r"\b", d) for o in non_trivial)
                   for d in members):
                non_trivial.add(name)
                changed = True
    return non_trivial


def awaited_expressions(code: str):
    for m in re.finditer(r"\bco_await\b", code):
        depth, j = 0, m.end()
        while j < len(code):
            ch = code[j]
            if ch in "([{":
                depth += 1
            elif ch in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif ch == ";" and depth == 0:
                break
            j += 1
        yield m.start(), code[m.end():j]


def lambda_captures(expr: str):
    for m in re.finditer(r"(?:^|(?<=[(,={\s]))\[([^\[\]]*)\]\s*(?:\(|\{|mutable|->)", expr):
        prev = expr[:m.start()].rstrip()
        if prev and (prev[-1].isalnum() or prev[-1] in "_)]"):
            continue  # a subscript
        yield m.group(1)


def by_value(captures: str) -> bool:
    for item in (c.strip() for c in captures.split(",")):
        if item and not item.startswith("&") and item != "this":
            return True
    return False


def check(paths):
    # Fixtures and build trees below a folder checked are left out.
    files = [p for root in paths for p in Path(root).rglob("*") if p.suffix in (".cpp", ".h")
             and not any(part == "fixtures" or part.startswith("build") for part in p.relative_to(root).parts)]
    sources = {p: strip(p.read_text(encoding="utf-8", errors="replace")) for p in files}
    non_trivial = aggregates(sources.values())
    aggregate_use = re.compile(r"(?<![\w:])(?:" + IDENT + r"::)*(" + "|".join(sorted(non_trivial)) +
                               r")\s*\{") if non_trivial else None
    found = []
    for path, code in sources.items():
        for at, expr in awaited_expressions(code):
            line = code.count("\n", 0, at) + 1
            for captures in lambda_captures(expr):
                if by_value(captures):
                    found.append(f"{path}:{line}: a lambda capturing [{captures.strip()}] made inside co_await")
            if aggregate_use:
                for m in aggregate_use.finditer(expr):
                    found.append(f"{path}:{line}: a {m.group(1)} aggregate made inside co_await")
    return found


def main():
    found = check(sys.argv[1:] or ["."])
    for f in found:
        print(f)
    if found:
        print(f"{len(found)} temporaries made inside co_await: make each a named variable first "
              "(g++ 12 destroys them twice).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
