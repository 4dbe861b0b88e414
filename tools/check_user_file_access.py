#!/usr/bin/env python3
"""Finds reads, writes, renames, copies, removals and locks of a user's file that step around the
shared-file facility. A user's file is anything VexaAI keeps for the user or reads of theirs:
workbooks, drafts and recovery records, prompt files, session profiles and documents, DOS slots,
the project guide, whole-answer files, the vocabulary and its index, preferences, the search
index, images and exports the user chose. Every byte of one goes through the facility, which
owns the lock, the stamp, the queue and the report the test guard hears; a store that opens the
file itself is unseen by all of them.

What is looked for (outside comments and strings):
  - Qt: a QFile, QSaveFile or QLockFile; QFile::copy/rename/remove/link/resize/setPermissions/
    moveToTrash; a QDir's rename, remove, removeRecursively, mkdir, mkpath, rmdir, rmpath; a
    QImageReader or QImageWriter on a path;
  - C and C++: std::fstream and its kin, fopen, the POSIX open, unlink, rename(at), mkdir,
    rmdir, link, symlink, truncate, std::filesystem's copy, rename and remove;
  - our own helpers that take a path: writeFileAtomically, readFileBytes, appendToFile,
    replaceFileAtomically, createFileAtomically, renameWithoutReplacing, readRegularFile, Workbook::openFile and saveFile,
    readZipPart and isReadablePackage given a path (given bytes already read, they read no file).
Not a user's file, and so not looked for: Qt resources (":/..."), QTemporaryFile and
QTemporaryDir (the program's own scratch), whatever the facility's own files do (FACILITY), and
the calls NOT_USERS names with the reason (the program's assets, /proc, the desktop's entries...).

Today's findings that are still to move behind the door are listed in a file (--known): each
line the file, the call, and "moves behind the door". The check fails on a finding not on the
list (a file with more of a call than listed counts each of them), and tells of a listed one that is
gone, so that the list only shrinks: take its line out.

Usage: check_user_file_access.py [--known LIST] <folder or file>...   Exit status 1 on a finding
                                                                      not on the list.
"""
import re
import sys
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_co_await_temporaries import strip  # noqa: E402

IDENT = r"[A-Za-z_]\w*"
KNOWN_TAIL = "moves behind the door"

# The door itself: the shared file, its lock, pending record and queue, and the low-level helpers
# it is built on (whose callers are checked where they call them).
FACILITY = [
    "platform/shared_file.h", "platform/shared_file.cpp", "platform/shared_file_pending.cpp",
    "platform/shared_file_write.h",
    "platform/regular_file.h", "platform/atomic_file.h", "platform/atomic_file.cpp",
    "platform/lock_file.h", "platform/lock_file.cpp", "platform/stale_leftovers.h", "platform/stale_leftovers.cpp",
    "app/kit/file_io.h", "app/kit/file_io.cpp", "app/kit/file_work_queue.h", "app/kit/file_work_queue.cpp",
    "office/regular_file.h", "office/zip_package.cpp", "office/xlsx_workbook.cpp",
]

# (file, call): why the file it reaches is no user's file.
NOT_USERS = {
    ("platform/linux/procfs.cpp", "QFile"): "/proc: the kernel's word on processes",
    ("platform/process_start.cpp", "QFile"): "/proc: a process's start time",
    ("platform/linux/linux_shell.cpp", "QFile"): "the desktop's application entries",
    ("platform/standard_folders.cpp", "::open"): "the per-user folders themselves, made private",
    ("platform/standard_folders.cpp", "::mkdir"): "the per-user folders themselves, made private",
    ("platform/standard_folders.cpp", "QDir::mkpath"): "the per-user folders themselves, made private",
    ("app/ui/material_icons.cpp", "QFile"): "the system's icon font",
    ("app/draft/vdraft_table_editor.cpp", "QFile"): "the program's own table editor page",
    ("app/writing/general_vocabulary_service.cpp", "readRegularFile"): "the program's own vocabulary asset",
    ("app/workspace/answer_search_index.cpp", "sqlite3_open"): "SQLite's own pager locks and journals it",
}

HELPERS = ["writeFileAtomically", "readFileBytes", "appendToFile", "replaceFileAtomically", "createFileAtomically",
           "renameWithoutReplacing",
           "readRegularFile", "readZipPart", "isReadablePackage"]
QDIR_WORK = ["rename", "remove", "removeRecursively", "mkdir", "mkpath", "rmdir", "rmpath"]
QFILE_STATICS = ["copy", "rename", "remove", "link", "resize", "setPermissions", "moveToTrash"]
POSIX = ["open", "unlink", "rename", "renameat", "renameat2", "mkdir", "rmdir", "link", "symlink", "truncate",
         "creat", "fopen"]

WHY = {
    "QFile": "opens a file itself",
    "QSaveFile": "replaces a file itself",
    "QLockFile": "locks a file itself",
    "fstream": "opens a file itself",
    "fopen": "opens a file itself",
    "QImageReader": "reads an image file itself",
    "QImageWriter": "writes an image file itself",
    "sqlite3_open": "opens a database file itself",
}


def why(call):
    if call in WHY:
        return WHY[call]
    if call.startswith("QDir::"):
        return "changes the folder itself"
    if call.startswith(("QFile::", "std::filesystem::", "::")):
        return "changes the file itself"
    return "reads or writes the file without the facility's lock and report"


# Helpers with one form for a path and one for bytes already read: only the first reads a file.
BYTES_OR_PATH = ["readZipPart", "isReadablePackage"]


def bytes_names(code):
    """Names of QByteArray values (and optional ones) declared in the file."""
    return set(re.findall(r"\b(?:std::optional\s*<\s*)?QByteArray\s*>?\s*[&*]?\s*(" + IDENT + r")\s*[({=;,)]", code))


def first_argument(code, start):
    """The text of the first argument of the call whose '(' ends just before `start`."""
    depth = 0
    for i in range(start, min(len(code), start + 400)):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return code[start:i].strip()
            depth -= 1
        elif c == "," and depth == 0:
            return code[start:i].strip()
    return code[start:start + 400].strip()


def is_bytes(argument, names):
    """Whether a call's first argument is bytes already read, not a path to read."""
    argument = re.sub(r"^std::move\s*\((.*)\)$", r"\1", argument).strip()
    return bool(re.fullmatch(r"\*?\s*(" + "|".join(map(re.escape, sorted(names))) + r")", argument) if names else False) \
        or bool(re.fullmatch(IDENT + r"(?:\.|->)bytes", argument)) \
        or bool(re.match(r"QByteArray(?:Literal)?\s*\(", argument))


def qdir_names(code):
    """Names of QDir values declared in the file."""
    return set(re.findall(r"\bQDir\s*&?\s+(" + IDENT + r")\s*[({=;,)]", code))


def calls_in(code, raw):
    """(offset, call) of every file access in `code` (stripped) with `raw` the original text."""
    found = []
    for m in re.finditer(r"\b(QFile|QSaveFile|QLockFile)\s+(" + IDENT + r")\s*[({;]", code):
        found.append((m.start(), m.group(1), m.end()))
    for m in re.finditer(r"(?<![\w:])(QFile|QSaveFile|QLockFile)\s*[({](?!\s*[)}])", code):
        found.append((m.start(), m.group(1), m.end()))
    for m in re.finditer(r"\bQFile::(" + "|".join(QFILE_STATICS) + r")\s*\(", code):
        found.append((m.start(), "QFile::" + m.group(1), m.end()))
    dirs = qdir_names(code)
    named = "|".join(map(re.escape, sorted(dirs))) or "(?!)"
    receiver = r"(?:QDir\s*(?:\((?:[^()]|\([^()]*\))*\)|\{[^{}]*\})|(?<![\w.>])(?:" + named + r")\b)"
    for m in re.finditer(receiver + r"\s*\.\s*(" + "|".join(QDIR_WORK) + r")\s*\(", code):
        found.append((m.start(), "QDir::" + m.group(1), m.end()))
    for m in re.finditer(r"\.\s*(removeRecursively|mkpath|rmpath)\s*\(", code):
        if not any(start <= m.start() < end for start, call, end in found if call.startswith("QDir::")):
            found.append((m.start(), "QDir::" + m.group(1), m.end()))
    for m in re.finditer(r"\bstd::(?:basic_)?(?:i|o)?fstream\b", code):
        found.append((m.start(), "fstream", m.end()))
    for m in re.finditer(r"(?<![\w.>])(?:::|std::)?(fopen|freopen)\s*\(", code):
        found.append((m.start(), "fopen", m.end()))
    for m in re.finditer(r"(?<![\w>.:])::(" + "|".join(POSIX) + r")\s*\(", code):
        if m.group(1) != "fopen":
            found.append((m.start(), "::" + m.group(1), m.end()))
    for m in re.finditer(r"\bstd::filesystem::(copy|copy_file|rename|remove|remove_all|create_directory|"
                         r"create_directories|resize_file)\s*\(", code):
        found.append((m.start(), "std::filesystem::" + m.group(1), m.end()))
    byte_values = bytes_names(code)
    for m in re.finditer(r"(?<![\w.>])(?:(?:\w+::)*)(" + "|".join(HELPERS) + r")\s*\(", code):
        if m.group(1) in BYTES_OR_PATH and is_bytes(first_argument(code, m.end()), byte_values):
            continue
        found.append((m.start(), m.group(1), m.end()))
    for m in re.finditer(r"\bWorkbook::openFile\s*\(|[.>]\s*saveFile\s*\(", code):
        found.append((m.start(), "Workbook::openFile" if "openFile" in m.group(0) else "Workbook::saveFile", m.end()))
    for m in re.finditer(r"\b(QImageReader|QImageWriter)\s*(?:" + IDENT + r")?\s*\(\s*(?!&|\))", code):
        found.append((m.start(), m.group(1), m.end()))
    for m in re.finditer(r"\bsqlite3_open(?:_v2)?\s*\(", code):
        found.append((m.start(), "sqlite3_open", m.end()))
    kept = []
    for start, call, end in sorted(found):
        # A Qt resource is part of the program.
        args = raw[end:end + 200]
        if call in ("QFile", "QImageReader") and re.match(r'\s*(?:QStringLiteral\s*\(\s*)?u?"(?::/|qrc:)', args):
            continue
        kept.append((start, call))
    return kept


def declaration_only(code, start):
    """A function's declaration or definition named like a helper (in a header), not a call."""
    line_start = code.rfind("\n", 0, start) + 1
    before = code[line_start:start]
    word = re.search(r"(\w+)\s+$", before)
    if word and word.group(1) in ("return", "co_return", "co_await", "else", "do", "case", "throw", "emit"):
        return False
    return bool(re.search(r"[\w>&*]\s+$", before))


def findings(roots):
    out = []
    for root in roots:
        root_path = Path(root)
        files = sorted(root_path.rglob("*")) if root_path.is_dir() else [root_path]
        for p in files:
            if p.suffix not in (".cpp", ".h"):
                continue
            rel = p.as_posix()
            if root_path.is_dir() and any(part == "fixtures" or part.startswith("build")
                                          for part in p.relative_to(root_path).parts):
                continue
            if rel in FACILITY:
                continue
            raw = p.read_text(encoding="utf-8", errors="replace")
            code = strip(raw)
            for start, call in calls_in(code, raw):
                if (rel, call) in NOT_USERS:
                    continue
                if call in HELPERS and declaration_only(code, start):
                    continue
                line = code.count("\n", 0, start) + 1
                out.append((rel, line, call))
    return out


def read_known(path):
    known = Counter()
    for n, line in enumerate(Path(path).read_text(encoding="utf-8").split("\n"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) < 3 or " ".join(parts[2:]) != KNOWN_TAIL:
            raise SystemExit(f"{path}:{n}: expected '<file> <call> {KNOWN_TAIL}'")
        known[(parts[0], parts[1])] += 1
    return known


def report(found, known):
    counts = Counter((f, c) for f, _, c in found)
    new = [f for f in found if counts[(f[0], f[2])] > known.get((f[0], f[2]), 0)]
    gone = sorted((key, n - counts.get(key, 0)) for key, n in known.items() if n > counts.get(key, 0))
    for rel, line, call in sorted(new):
        listed = known.get((rel, call), 0)
        more = f" ({counts[(rel, call)]} in the file, {listed} listed)" if listed else ""
        print(f"{rel}:{line}: {call} {why(call)}: a user's file goes through the shared-file facility{more}")
    for (rel, call), n in gone:
        print(f"{rel}: {call} is listed {n} more time(s) than found: it moved behind the door; "
              f"take {'its line' if n == 1 else 'those lines'} out of the list")
    listed = sum(min(n, known.get(key, 0)) for key, n in counts.items())
    print(f"{len(found)} found, {listed} of them listed as known, {len(new)} not listed, "
          f"{sum(n for _, n in gone)} listed but gone")
    return 1 if new else 0


def main(argv):
    known = Counter()
    if argv[:1] == ["--known"]:
        known = read_known(argv[1])
        argv = argv[2:]
    found = findings(argv or ["app", "platform", "engine", "office"])
    return report(found, known)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
