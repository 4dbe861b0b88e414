#!/usr/bin/env python3
"""The user's-file check: what it must catch, what it must let pass, and how it keeps to its list."""
import contextlib
import io
import os
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import check_user_file_access as check  # noqa: E402

# Each snippet is the body of a function in app/workspace/store.cpp.
CAUGHT = {
    "a QFile": 'QFile file(path);\nfile.open(QIODevice::ReadOnly);',
    "a QFile made in place": 'const QByteArray bytes = QFile(path).readAll();',
    "a QSaveFile": 'QSaveFile save(path);',
    "a QLockFile": 'QLockFile lock(path + QStringLiteral(".lock"));',
    "QFile::copy": 'QFile::copy(path, backup);',
    "QFile::rename": 'if (!QFile::rename(from, to)) return;',
    "QFile::remove": 'QFile::remove(path);',
    "a QDir made in place renames": 'QDir().rename(from, to);',
    "a named QDir removes": 'QDir folder(root);\nfolder.remove(name);',
    "a QDir parameter makes a path": 'void make(const QDir& dir) { dir.mkpath(name); }',
    "mkpath on any QDir": 'projectFolder().mkpath(QStringLiteral("."));',
    "removeRecursively": 'QDir(path).removeRecursively();',
    "an ifstream": 'std::ifstream in(name);',
    "fopen": 'FILE* f = fopen(name, "r");',
    "the POSIX open": 'const int fd = ::open(name, O_RDONLY);',
    "the POSIX rename": '::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE);',
    "std::filesystem": 'std::filesystem::remove_all(root);',
    "our atomic write": 'writeFileAtomically(path, bytes);',
    "our whole read, qualified": 'const QByteArray bytes = app::readFileBytes(path);',
    "our whole read after else": 'if (cached) return cached;\nelse readFileBytes(path);',
    "the platform's read": 'const auto content = platform::readRegularFile(path, kMax);',
    "a workbook opened by path": 'const Workbook book = Workbook::openFile(path);',
    "a workbook saved by path": 'book.saveFile(path);',
    "a part read from a package": 'const auto xml = office::readZipPart(path, part);',
    "a package checked by its path": 'if (!office::isReadablePackage(m_folder + name, {part})) return;',
    "a part read from a path named like bytes": 'const QString bytes = dir.filePath(name);\nreadZipPart(bytes, part);',
    "an image read by path": 'QImageReader reader(path);',
}

PASSES = {
    "QString::remove": 'const QString tidy = text.trimmed().remove(pattern);',
    "a list's removal": 'm_rows.remove(0);\nsettings().remove(key);',
    "a painter's save": 'painter.save();\npainter.restore();',
    "an image read from memory": 'QImageReader reader(&buffer);',
    "a Qt resource": 'QFile style(QStringLiteral(":/theme/style.qss"));',
    "the program's scratch": 'QTemporaryFile scratch;\nQTemporaryDir dir;',
    "what is only looked at": 'if (QFile::exists(path) && QFileInfo(path).isFile()) return QFile::encodeName(path);',
    "a member named open": 'void FilesPageState::open(const QString& path) { m_open = true; }',
    "the shared file": 'platform::SharedFile file(path, kMaxSize);\nfile.update(merge);',
    "a helper declared": 'QByteArray readFileBytes(const QString& path, qint64 maxSize);',
    "a package checked in bytes read": 'const QByteArray& bytes = file.bytes;\n'
                                       'if (!office::isReadablePackage(bytes, {part})) return;\n'
                                       'const std::optional<QByteArray> types = office::readZipPart(bytes, name);',
    "a part of the bytes of a read": 'const auto xml = readZipPart(content.bytes, part);\n'
                                     'readZipPart(std::move(content->bytes), part);',
    "a part of bytes made in place": 'isReadablePackage(QByteArray("plain text"));',
    "a part of a part": 'const QByteArray outer = file.bytes;\n'
                        'const std::optional<QByteArray> inner = readZipPart(outer, a);\nreadZipPart(*inner, b);',
    "the word in a comment or a string": '// QFile::remove(path) would skip the lock\nconst char* t = "fopen(";',
}


@contextlib.contextmanager
def tree(files):
    """A checkout holding `files` (path: text); the current folder while inside."""
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = Path(root) / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        previous = os.getcwd()
        os.chdir(root)
        try:
            yield root
        finally:
            os.chdir(previous)


def store(body):
    return "namespace vexa::app {\n\nvoid keep() {\n" + textwrap.indent(body, "    ") + "\n}\n\n}\n"


def run(args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = check.main(args)
    return status, out.getvalue()


class UserFileAccess(unittest.TestCase):
    def test_catches_each_way_around_the_facility(self):
        for name, body in CAUGHT.items():
            with self.subTest(name), tree({"app/workspace/store.cpp": store(body)}):
                found = check.findings(["app"])
                self.assertEqual(len(found), 1, found)
                rel, line, _ = found[0]
                self.assertEqual(rel, "app/workspace/store.cpp")
                self.assertGreaterEqual(line, 4)

    def test_lets_pass_what_is_no_user_file_access(self):
        for name, body in PASSES.items():
            with self.subTest(name), tree({"app/workspace/store.cpp": store(body)}):
                self.assertEqual(check.findings(["app"]), [])

    def test_the_door_and_the_programs_own_files_are_left_alone(self):
        files = {
            "platform/shared_file.cpp": store('QFile file(path);\n::unlink(name);'),
            "app/kit/file_io.cpp": store('platform::replaceFileAtomically(path, bytes);'),
            "platform/linux/procfs.cpp": store('QFile stat(QStringLiteral("/proc/self/stat"));'),
            # The program's own files are named by call: anything else there is still caught.
            "app/ui/material_icons.cpp": store('QFile font(m_fontPath);\nwriteFileAtomically(path, bytes);'),
        }
        with tree(files):
            self.assertEqual([(rel, call) for rel, _, call in check.findings(["app", "platform"])],
                             [("app/ui/material_icons.cpp", "writeFileAtomically")])

    def test_fails_only_on_what_its_list_does_not_hold_and_tells_what_left(self):
        source = store('writeFileAtomically(path, bytes);\nQFile::remove(path);\nwriteFileAtomically(copy, bytes);')
        cases = [
            # (listed lines, exit status, what the output must hold)
            ([], 1, ["store.cpp:4: writeFileAtomically", "store.cpp:5: QFile::remove",
                     "3 found, 0 of them listed as known, 3 not listed, 0 listed but gone"]),
            (["writeFileAtomically"] * 2 + ["QFile::remove"], 0,
             ["3 found, 3 of them listed as known, 0 not listed, 0 listed but gone"]),
            # One more of a call than listed: each of that call is shown, since any may be the new one.
            (["writeFileAtomically", "QFile::remove"], 1,
             ["store.cpp:4: writeFileAtomically", "store.cpp:6: writeFileAtomically",
              "(2 in the file, 1 listed)", "2 of them listed as known, 2 not listed"]),
            # Moved behind the door: told, and the list is to lose its line, but nothing fails.
            (["writeFileAtomically"] * 2 + ["QFile::remove", "QSaveFile"], 0,
             ["QSaveFile is listed 1 more time(s) than found", "1 listed but gone"]),
        ]
        for listed, status, wanted in cases:
            lines = "\n".join(f"app/workspace/store.cpp {call} moves behind the door" for call in listed)
            with self.subTest(listed=listed), tree({"app/workspace/store.cpp": source,
                                                    "known.txt": "# today's\n" + lines + "\n"}):
                got, out = run(["--known", "known.txt", "app"])
                self.assertEqual(got, status, out)
                for text in wanted:
                    self.assertIn(text, out)
                if status == 0:
                    self.assertNotIn("goes through the shared-file facility", out)

    def test_a_list_line_of_another_shape_is_refused(self):
        with tree({"app/workspace/store.cpp": store(""), "known.txt": "app/workspace/store.cpp QFile\n"}):
            with self.assertRaises(SystemExit) as refused:
                run(["--known", "known.txt", "app"])
            self.assertIn("known.txt:1", str(refused.exception))


if __name__ == "__main__":
    unittest.main()
