#include "app/draft/vdraft_paste.h"

#include "app/draft/vdraft_formatting.h"
#include "app/draft/vdraft_html_export.h"
#include "tests/app/draft/vdraft_command_fixture.h"
#include "tests/support/python_json.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace vexa::app;
using vexa::test::k;

namespace {

using Runs = QList<VviewFormatRun>;

QString fixture(const char* name) {
    QFile file(QDir(vexa::test::sourceDir()).filePath(k("tests/app/draft/fixtures/") + k(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

class VDraftPasteTest : public vexa::test::VDraftCommandTest {
protected:
    void click(const char* control) {
        QWidget* button = dialog->toolbarControl(k(control));
        ASSERT_NE(button, nullptr) << control;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Pastes `content` with the toolbar's Paste (or Paste Text) and answers the notices shown.
    QStringList paste(VDraftClipboardContent content, bool plain = false) {
        clipboardContent = std::move(content);
        QSignalSpy spy(&state(), &ReadingViewDialogState::noticeRequested);
        click(plain ? "vdraft-paste-text" : "vdraft-paste");
        QStringList texts;
        for (const QList<QVariant>& signal : spy)
            texts << signal.at(0).toString();
        return texts;
    }

};

TEST_F(VDraftPasteTest, PlainPasteKeepsTheTextWithOneKindOfLineBreakAtTheSelection) {
    open(k("xy"));
    caret(1);
    EXPECT_TRUE(paste({QString(), k("a\r\nb\rc")}, true).isEmpty());
    EXPECT_EQ(controller().text(), k("xa\nb\ncy"));
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(6));
    EXPECT_EQ(field()->toPlainText(), k("xa\nb\ncy"));

    // Over a selection it replaces the selection; formatted HTML is ignored by Paste Text.
    select(0, 2);
    paste({k("<b>Q</b>"), k("Q")}, true);
    EXPECT_EQ(controller().text(), k("Q\nb\ncy"));
    EXPECT_TRUE(controller().runs().isEmpty());

    // Without any selection it goes to the end.
    controller().setSelection({-1, -1});
    paste({QString(), k("!")}, true);
    EXPECT_EQ(controller().text(), k("Q\nb\ncy!"));
    EXPECT_EQ(controller().selection(), VviewTextSelection::collapsed(7));
}

TEST_F(VDraftPasteTest, OnePasteIsOneUndoStep) {
    open(k("start"));
    select(0, 5);
    paste({QString(), k("pasted text")});
    ASSERT_EQ(controller().text(), k("pasted text"));
    click("vdraft-undo");
    EXPECT_EQ(controller().text(), k("start"));
    EXPECT_EQ(controller().selection(), (VviewTextSelection{0, 5}));
    click("vdraft-redo");
    EXPECT_EQ(controller().text(), k("pasted text"));
}

TEST_F(VDraftPasteTest, WhatAPasteRefusesChangesNothing) {
    const QString limit(VDraftPaste::kSizeLimit, QLatin1Char('h'));
    const struct {
        const char* name;
        VDraftClipboardContent content;
        bool busy;
        QStringList notices;
        bool inserted;
    } cases[] = {
        {"empty text, no table", {k("<b></b>"), QString()}, false, {}, false},
        {"HTML of exactly the limit", {limit, k("ok")}, false, {}, true},
        {"HTML one over the limit", {limit + k("h"), k("ok")}, false, {VDraftPaste::kTooLarge}, false},
        {"text one over the limit", {QString(), limit + k("h")}, false, {VDraftPaste::kTooLarge}, false},
        {"a busy clipboard", {QString(), k("ok")}, true,
         {k("Paste failed: Bad state: Clipboard is busy. Please try Paste again.")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(k("abc"));
        caret(1);
        clipboardBusy = c.busy;
        EXPECT_EQ(paste(c.content), c.notices);
        EXPECT_EQ(controller().text(), c.inserted ? k("aokbc") : k("abc"));
        EXPECT_FALSE(state().tableMode());
        EXPECT_EQ(state().canUndo(), c.inserted);
    }
}

TEST_F(VDraftPasteTest, TablesStartTableModeAroundTheSelection) {
    const QString table = k("<TABLE border=1><tr><td>1</td></tr></TABLE>");
    open(k("ab\ncd"));
    format(0, 2, kBold);
    select(1, 4);
    const QString before = VDraftPaste::htmlRange(state(), 0, 1);
    const QString after = VDraftPaste::htmlRange(state(), 4, 5);
    const QString baseline = VDraftPaste::htmlRange(state(), 0, 5);
    EXPECT_TRUE(paste({table, k("1")}).isEmpty());
    ASSERT_TRUE(state().tableMode());
    EXPECT_EQ(*state().tableHtml(), before + table + after);
    EXPECT_EQ(*state().tableBaselineHtml(), baseline);
    EXPECT_EQ(controller().text(), k("ab\ncd")) << "the table editor reports the text";
    EXPECT_TRUE(before.contains(k("font-weight:700")));

    // Paste Text of the same clipboard inserts its text.
    open(k("ab\ncd"));
    select(1, 4);
    paste({table, k("1")}, true);
    EXPECT_FALSE(state().tableMode());
    EXPECT_EQ(controller().text(), k("a1d"));

    // A Markdown table without HTML is built into one.
    open();
    paste({QString(), k("a|b\n---|---\n1|2")});
    ASSERT_TRUE(state().tableMode());
    EXPECT_EQ(*state().tableHtml(), VDraftClipboard::markdownHtml(k("a|b\n---|---\n1|2")));

    // A document that would pass the limit keeps the editor as it was.
    // Slashes export as five characters each.
    open(QString(VDraftPaste::kSizeLimit / 4, QLatin1Char('/')));
    EXPECT_EQ(paste({table, k("1")}), QStringList{VDraftPaste::kTableTooLarge});
    EXPECT_FALSE(state().tableMode());
    EXPECT_EQ(controller().text().size(), VDraftPaste::kSizeLimit / 4);
}

TEST_F(VDraftPasteTest, TableModeHandsThePasteToTheTableEditor) {
    open(k("text"));
    mountTableEditor();
    paste({k("<i>x</i>"), k("x")});
    paste({k("<i>x</i>"), k("x")}, true);
    click("vdraft-select-all");
    click("vdraft-copy-all");
    const QList<std::pair<QString, QVariantList>> expected = {
        {k("insert"), {k("<i>x</i>"), k("x")}},
        {k("insertText"), {k("x")}},
        {k("selectAll"), {}},
        {k("copyAll"), {}},
    };
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(controller().text(), k("text"));
    EXPECT_TRUE(copied.isEmpty());
}

// A response copied from a chat page in a browser: its HTML and its plain text.
TEST_F(VDraftPasteTest, RichPasteFromABrowserKeepsItsFormatsAsRuns) {
    open();
    paste({fixture("chat_response_copy.html"), fixture("chat_response_copy.txt")});
    const QString text = k("The plan has three steps and one caveat.\n\n1. Mix a<b well\n2. Then wait");
    ASSERT_EQ(controller().text(), text);
    // Bold, italic and the highlight stay; the page's own colours (one of them a CSS variable)
    // and its fonts do not.
    const Runs expected = {
        {13, 24, kBold},
        {33, 39, kItalic},
        {66, 70, {.backgroundColor = 0xFFFFDE59}},
    };
    EXPECT_EQ(controller().runs(), expected);
    EXPECT_EQ(text.mid(13, 11), k("three steps"));
    EXPECT_EQ(paintedWeight(14), QFont::Bold);
    EXPECT_EQ(paintedWeight(25), QFont::Normal);

    // Pasted into existing text, the runs land where the text went and the rest moves on.
    open(k("<>"));
    format(1, 2, kRed);
    caret(1);
    paste({k("<p>x <b>bold</b></p>"), k("x bold")});
    EXPECT_EQ(controller().text(), k("<x bold>"));
    EXPECT_EQ(controller().runs(), (Runs{{3, 7, kBold}, {7, 8, kRed}}));
}

TEST_F(VDraftPasteTest, HtmlExportReadsBackInAnotherParser) {
    open(k("a<b & \"c\" 'd'/e\nline two\u00A0end"));
    select(0, 3);
    choose("vdraft-style", {k("bold")});
    select(16, 20);
    choose("vdraft-text-color", {k("Vivid Red")});
    choose("vdraft-font", {k("Georgia")});
    auto* size = qobject_cast<QLineEdit*>(dialog->toolbarControl(k("vdraft-size-input")));
    select(21, 24);
    size->selectAll();
    QTest::keyClicks(size, k("13.5"));
    QTest::keyClick(size, Qt::Key_Return);
    select(24, 28);
    choose("vdraft-style", {k("regularItalic")});

    const QString html = VDraftPaste::htmlRange(state(), 0, int(controller().text().size()));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(html.toUtf8());
    file.close();
    // Python's own HTML parser: every span with its style and its text, <br> read as a line feed.
    const QString script = k(R"(
import json, sys
from html.parser import HTMLParser
class Spans(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.spans, self.open, self.stray = [], None, []
    def handle_starttag(self, tag, attrs):
        if tag == 'span':
            self.open = {'style': dict(attrs).get('style', ''), 'text': ''}
        elif tag == 'br' and self.open is not None:
            self.open['text'] += '\n'
        else:
            self.stray.append(tag)
    def handle_endtag(self, tag):
        if tag == 'span':
            self.spans.append(self.open)
            self.open = None
    def handle_data(self, data):
        if self.open is None:
            self.stray.append(data)
        else:
            self.open['text'] += data
p = Spans()
p.feed(open(sys.argv[1], encoding='utf-8').read())
p.close()
print(json.dumps({'spans': p.spans, 'stray': p.stray}))
)");
    const std::optional<QJsonObject> read = vexa::test::runPythonForJson(script, {file.fileName()}, k("html.parser"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->value(k("stray")).toArray().isEmpty());
    QString text;
    for (const QJsonValue& value : read->value(k("spans")).toArray()) {
        const QJsonObject span = value.toObject();
        const QString style = span.value(k("style")).toString();
        const QString piece = span.value(k("text")).toString();
        ASSERT_FALSE(piece.isEmpty());
        // Every character of the span has the format its style spells out.
        for (int i = 0; i < piece.size(); ++i) {
            const int offset = int(text.size()) + i;
            EXPECT_EQ(style, VDraftHtmlExport::styleText(controller().formatAt(offset), VDraftPaste::htmlDefaults(state())))
                << offset;
        }
        text += piece;
    }
    EXPECT_EQ(text, controller().text()) << "no-break spaces and escaped characters survive";
    EXPECT_TRUE(html.contains(k("font-size:13.5px;font-family:Segoe UI")));
    EXPECT_TRUE(html.contains(k("font-family:Georgia;color:#ff3030")));
    EXPECT_TRUE(html.contains(k("font-weight:700")));
    EXPECT_TRUE(html.contains(k("font-style:italic")));
}

TEST_F(VDraftPasteTest, SelectAllCopyAllAndTheContextMenu) {
    open(k("plain words"));
    format(0, 5, kBold);
    QSignalSpy notices(&state(), &ReadingViewDialogState::noticeRequested);
    click("vdraft-select-all");
    EXPECT_EQ(controller().selection(), (VviewTextSelection{0, 11}));
    click("vdraft-copy-all");
    EXPECT_EQ(copied, QStringList{k("plain words")});
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices[0].at(0).toString(), VDraftPaste::kAllSelected);
    EXPECT_EQ(notices[1].at(0).toString(), VDraftPaste::kCopied);

    auto menuEntries = [this] {
        const QPoint inside = field()->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, field()->viewport()->mapToGlobal(inside));
        QCoreApplication::sendEvent(field()->viewport(), &event);
        QMenu* menu = field()->findChild<QMenu*>(k("vdraft-context-menu"));
        QStringList labels;
        if (menu) {
            for (QAction* action : menu->actions())
                labels << action->text();
        }
        return std::make_pair(QPointer<QMenu>(menu), labels);
    };
    select(0, 5);
    auto [withSelection, withLabels] = menuEntries();
    EXPECT_EQ(withLabels, (QStringList{k("Copy"), k("Paste")}));
    withSelection->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    caret(2);
    auto [menu, labels] = menuEntries();
    EXPECT_EQ(labels, QStringList{k("Paste")});
    clipboardContent = {QString(), k("++")};
    menu->actions().first()->trigger();
    EXPECT_EQ(controller().text(), k("pl++ain words"));
    EXPECT_EQ(reads, 1);
}

TEST_F(VDraftPasteTest, MoreInfoShowsItsHelpAsPlainTextUntilClosed) {
    open();
    click("vdraft-more");
    QDialog* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == k("vdraft-more-info") && widget->isVisible())
            shown = qobject_cast<QDialog*>(widget);
    ASSERT_NE(shown, nullptr);
    auto* text = shown->findChild<QLabel*>(k("vdraft-more-info-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().startsWith(k("Text formatting\n• Font, Size")));
    EXPECT_TRUE(text->text().endsWith(k("open Quick Markup (Vmarkup) from ToolBox.")));
    // The tables section: thirteen bullets, the last two on the dark backgrounds and on covering
    // everything with a background.
    const QString tables = text->text().section(k("Editable tables\n"), 1).section(k("\n\nPortability"), 0, 0);
    const QStringList bullets = tables.split(u'\n');
    EXPECT_EQ(bullets.size(), 13) << tables.toStdString();
    for (const QString& bullet : bullets)
        EXPECT_TRUE(bullet.startsWith(k("• "))) << bullet.toStdString();
    EXPECT_EQ(bullets.mid(11), (QStringList{
                                   k("• Black, Deep Green, and Deep Blue match the dark choices of Settings."),
                                   k("• Select All plus Block BG covers all existing content; Complete Canvas BG "
                                     "is the direct shortcut."),
                               }));
    EXPECT_EQ(shown->findChild<QWidget*>(k("vdraft-more-info-scroll"))->width(), 560);
    QPointer<QDialog> guard(shown);
    shown->findChild<QPushButton*>(k("vdraft-more-info-close"))->click();
    vexa::test::spin();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

}  // namespace
