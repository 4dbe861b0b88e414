#include "app/markup/quick_markup_dialog.h"
#include "app/markup/quick_markup_dialog_state.h"
#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"

#include "tests/app/markup/markup_test_images.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QImageReader>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>
#include <utility>

using namespace vexa::app;
using vexa::test::encoded;
using vexa::test::hasPil;
using vexa::test::notices;
using vexa::test::readWithPil;
using vexa::test::spin;
using vexa::test::twoTone;
using vexa::test::writeFile;

namespace {

quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char crc[4];
    qToBigEndian(pngCrc(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A PNG whose header claims the size, followed by a token of pixel data: enough for a reader
// to learn the size, far too little to decode.
QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
    char header[13] = {};
    qToBigEndian(width, header);
    qToBigEndian(height, header + 4);
    header[8] = 8;  // bit depth
    header[9] = 6;  // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", QByteArray(header, 13)) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", {});
}

QCoro::Task<std::optional<QString>> answer(std::optional<QString> path) { co_return path; }

TEST(MarkupImageInput, EveryFormatOpensFittedIntoAFreshCanvas) {
    for (const char* format : {"png", "jpg", "bmp", "webp"})
        ASSERT_TRUE(QImageReader::supportedImageFormats().contains(format)) << format << " plugin missing";
    QTemporaryDir dir;
    struct Case {
        const char* format;
        QSize size;
        QRectF expected;
    };
    const Case cases[] = {
        {"png", {960, 540}, {0, 0, 1920, 1080}},
        {"jpg", {1000, 2000}, {690, 0, 540, 1080}},
        {"bmp", {3840, 1080}, {0, 270, 1920, 540}},
        {"webp", {64, 64}, {420, 0, 1080, 1080}},
    };
    for (const Case& c : cases) {
        QuickMarkupDialogState state;
        const QString path =
            writeFile(dir, QStringLiteral("PHOTO.") + QString::fromLatin1(c.format).toUpper(), encoded(twoTone(c.size), c.format));
        QuickMarkupDialogHooks hooks;
        hooks.chooseImageFile = [path](QString) { return answer(path); };
        hooks.askSaveBeforeOpen = []() -> QCoro::Task<MarkupCloseChoice> { co_return MarkupCloseChoice::dontSave; };
        state.setHooks(hooks);
        state.markupItems.append(MarkupItem::number(0xFF000000, MarkerStyle::number, {5, 5}, 1, 18, 2, 1));
        QCoro::waitFor(state.openImage());
        ASSERT_EQ(state.imageLayers.size(), 1) << c.format;
        const ImageLayer& layer = state.imageLayers.first();
        EXPECT_EQ(layer.pixelSize, c.size) << c.format;
        EXPECT_EQ(layer.canvasRect, c.expected) << c.format;
        EXPECT_EQ(state.documentName, QFileInfo(path).fileName());
        EXPECT_EQ(state.arrangementCells, QList<QRectF>{QRectF(0, 0, 1920, 1080)});
        EXPECT_EQ(state.canvasBackground, CanvasBackground::transparent);
        EXPECT_TRUE(state.markupItems.isEmpty());
        EXPECT_FALSE(state.busy);
        // The previous document is one undo step away.
        state.undo();
        EXPECT_TRUE(state.imageLayers.isEmpty());
        EXPECT_EQ(state.markupItems.size(), 1);
    }
}

TEST(MarkupImageInput, OpenImageAsksBeforeItReplacesADrawing) {
    QTemporaryDir dir;
    const QString picture = writeFile(dir, QStringLiteral("next.png"), encoded(twoTone({40, 20}), "png"));
    struct Case {
        const char* what;
        bool drawn;
        MarkupCloseChoice answer;
        bool saveChosen;
        bool asked;
        bool opened;
        bool saved;
    };
    const Case cases[] = {
        {"an empty canvas", false, MarkupCloseChoice::cancel, false, false, true, false},
        {"Cancel", true, MarkupCloseChoice::cancel, false, true, false, false},
        {"Don't Save", true, MarkupCloseChoice::dontSave, false, true, true, false},
        {"Save", true, MarkupCloseChoice::save, true, true, true, true},
        {"Save, its dialog cancelled", true, MarkupCloseChoice::save, false, true, false, false},
    };
    for (const Case& c : cases) {
        QuickMarkupDialogState state;
        int asked = 0;
        int fileDialogs = 0;
        const QString savedPath = dir.filePath(QStringLiteral("drawing.png"));
        QFile::remove(savedPath);
        QuickMarkupDialogHooks hooks;
        hooks.askSaveBeforeOpen = [&]() -> QCoro::Task<MarkupCloseChoice> {
            ++asked;
            co_return c.answer;
        };
        hooks.chooseImageFile = [&](QString) {
            ++fileDialogs;
            return answer(picture);
        };
        hooks.chooseSavePath = [&](QString, QString) {
            return answer(c.saveChosen ? std::optional(savedPath) : std::nullopt);
        };
        state.setHooks(hooks);
        if (c.drawn)
            state.markupItems.append(MarkupItem::number(0xFF000000, MarkerStyle::number, {5, 5}, 1, 18, 2, 1));
        QCoro::waitFor(state.openImage());
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(fileDialogs, c.opened ? 1 : 0) << c.what;
        EXPECT_EQ(state.imageLayers.size(), c.opened ? 1 : 0) << c.what;
        EXPECT_EQ(state.markupItems.isEmpty(), c.opened) << c.what << ": the drawing stays unless it was let go";
        EXPECT_EQ(QFile::exists(savedPath), c.saved) << c.what;
        EXPECT_FALSE(state.busy) << c.what;
    }

    // The editor asks with the close question's choices, and Cancel leaves the drawing.
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.show();
    dialog.state().markupItems.append(MarkupItem::number(0xFF000000, MarkerStyle::number, {5, 5}, 1, 18, 2, 1));
    dialog.findChild<QPushButton*>(QStringLiteral("vmarkup-open-images"))->click();
    spin();
    auto* prompt = dialog.findChild<QDialog*>(QStringLiteral("vmarkup-open-prompt"));
    ASSERT_NE(prompt, nullptr);
    QStringList choices;
    for (QPushButton* b : prompt->findChildren<QPushButton*>())
        choices.append(b->text());
    EXPECT_EQ(choices, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Don't Save"), QStringLiteral("Save")}));
    prompt->reject();
    spin();
    EXPECT_EQ(dialog.findChild<QFileDialog*>(), nullptr);
    EXPECT_EQ(dialog.state().markupItems.size(), 1);
    EXPECT_FALSE(dialog.state().busy);
}

TEST(MarkupImageInput, FileDialogsStartInTheProjectFolderThenInTheLastFolderUsed) {
    vexa::test::TestHome home;
    // The store is read afresh from the test's home, and forgotten again at the end.
    struct FreshPreferences {
        FreshPreferences() { AppPreferences::resetForTesting(); }
        ~FreshPreferences() { AppPreferences::resetForTesting(); }
    } preferences;
    QStringList folders;
    std::optional<QString> opened;
    std::optional<QString> savedTo;
    QuickMarkupDialogState state;
    QuickMarkupDialogHooks hooks;
    hooks.chooseImageFile = [&](QString folder) {
        folders.append(folder);
        return answer(opened);
    };
    hooks.chooseSavePath = [&](QString, QString folder) {
        folders.append(folder);
        return answer(savedTo);
    };
    state.setHooks(hooks);

    QCoro::waitFor(state.openImage());
    EXPECT_EQ(folders.takeLast(), QDir::homePath()) << "no project yet";

    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    QCoro::waitFor(state.openImage());
    EXPECT_EQ(folders.takeLast(), project);
    QCoro::waitFor(state.savePng());
    EXPECT_EQ(folders.takeLast(), project);

    QTemporaryDir pictures;
    QTemporaryDir exports;
    opened = writeFile(pictures, QStringLiteral("shot.png"), encoded(twoTone({40, 20}), "png"));
    QCoro::waitFor(state.openImage());
    ASSERT_EQ(state.imageLayers.size(), 1);
    savedTo = exports.filePath(QStringLiteral("marked.png"));
    QCoro::waitFor(state.savePng());
    EXPECT_EQ(folders.takeLast(), pictures.path()) << "where the image came from";
    opened.reset();
    QCoro::waitFor(state.openImage());
    EXPECT_EQ(folders.takeLast(), exports.path()) << "where the last file was saved";

    // The editor's own dialogs open there.
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.show();
    for (const char* button : {"vmarkup-open-images", "vmarkup-save-png"}) {
        dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        spin();
        auto* files = dialog.findChild<QFileDialog*>();
        ASSERT_NE(files, nullptr) << button;
        EXPECT_EQ(files->directory().absolutePath(), project) << button;
        files->reject();
        spin();
    }
}

TEST(MarkupImageInput, SizeLimitsAcceptAn8KScreenshotAndNameTheSizeOfOneTooLarge) {
    const QImage big = QImage(8000, 5000, QImage::Format_RGB32);
    QImage shot = big;
    shot.fill(Qt::darkGreen);
    const QByteArray bytes = encoded(shot, "png");
    EXPECT_EQ(QuickMarkupDialogState::readImageSize(bytes), QSizeF(8000, 5000));

    QuickMarkupDialogState state;
    state.replaceImage(bytes, QStringLiteral("screen.png"));
    const QImage rendered = QImage::fromData(state.renderPng());
    EXPECT_EQ(rendered.size(), QSize(1920, 1080));
    EXPECT_EQ(rendered.pixel(960, 540), QColor(Qt::darkGreen).rgba());

    // The header alone claims 40,000 pixels a side; nothing of that size is ever allocated.
    const QByteArray huge = pngHeaderClaiming(40000, 40000);
    try {
        QuickMarkupDialogState::decodeImage(huge);
        FAIL() << "a 40000 × 40000 image was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("40000 × 40000 pixels")), -1) << error.what();
    }
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("huge.png"), huge);
    QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
    QCoro::waitFor(state.handleDroppedFiles({path}));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(notices(spy).first().startsWith(QuickMarkupDialogState::kImageErrorPrefix + QStringLiteral("The image is 40000 × 40000 pixels")));
    EXPECT_EQ(state.documentName, QStringLiteral("screen.png"));
    EXPECT_FALSE(state.busy);
}

TEST(MarkupImageInput, DropsOnTheWorkspaceAreCheckedBeforeAnythingLoads) {
    QTemporaryDir dir;
    const QString png = writeFile(dir, QStringLiteral("shot.png"), encoded(twoTone({40, 20}), "png"));
    const QString text = writeFile(dir, QStringLiteral("notes.txt"), "hello");
    const QString broken = writeFile(dir, QStringLiteral("broken.jpg"), "not a picture");
    QStringList six;
    for (int i = 0; i < 6; ++i)
        six.append(png);
    struct Case {
        QStringList paths;
        QString notice;
    };
    const Case cases[] = {
        {{png, text}, QStringLiteral("Use PNG, JPG/JPEG, BMP, or WebP images.")},
        {{}, QStringLiteral("No supported image was dropped.")},
        {six, QStringLiteral("Vmarkup can arrange 2–4 images.")},
        {{broken}, QStringLiteral("The image could not be decoded")},
    };
    for (const Case& c : cases) {
        QuickMarkupDialogState state;
        QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
        QCoro::waitFor(state.handleDroppedFiles(c.paths));
        ASSERT_EQ(spy.size(), 1) << c.notice.toStdString();
        EXPECT_TRUE(notices(spy).first().startsWith(QuickMarkupDialogState::kImageErrorPrefix + c.notice))
            << notices(spy).first().toStdString();
        EXPECT_TRUE(state.imageLayers.isEmpty());
        EXPECT_FALSE(state.busy);
    }

    // A real drop event with a file address reaches the editor through its workspace.
    QuickMarkupDialog dialog({QStringLiteral("English")});
    dialog.resize(1200, 800);
    auto* frame = dialog.findChild<QFrame*>(QStringLiteral("vmarkup-workspace-frame"));
    ASSERT_NE(frame, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(png)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &enter);
    EXPECT_TRUE(dialog.state().dropHovering);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &drop);
    spin();
    ASSERT_EQ(dialog.state().imageLayers.size(), 1);
    EXPECT_EQ(dialog.state().documentName, QStringLiteral("shot.png"));
    EXPECT_FALSE(dialog.state().dropHovering);
    EXPECT_FALSE(dialog.state().busy);
}

TEST(MarkupPngOutput, SavedFileHoldsTheCanvasAsOtherReadersSeeIt) {
    QTemporaryDir dir;
    QuickMarkupDialogState state;
    std::optional<QString> proposed;
    std::optional<QString> chosen = dir.filePath(QStringLiteral("result"));
    QuickMarkupDialogHooks hooks;
    hooks.chooseSavePath = [&](QString name, QString) {
        proposed = name;
        return answer(chosen);
    };
    state.setHooks(hooks);
    EXPECT_EQ(state.proposedSaveName(), QStringLiteral("VexaAI_Markup_Marked.png"));

    // 1000 × 2000 is fitted at x = 690: the bands beside it stay transparent.
    state.replaceImage(encoded(twoTone({1000, 2000}), "png"), QStringLiteral("photo.jpeg"));
    state.markupItems.append(MarkupItem::number(0xFF00FF00, MarkerStyle::number, {1700, 900}, 1, 18, 2, 1));
    QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
    QCoro::waitFor(state.savePng());
    EXPECT_EQ(proposed, QStringLiteral("photo_Marked.png"));
    EXPECT_EQ(notices(spy), QStringList{QStringLiteral("Saved result.png")});
    const QString path = dir.filePath(QStringLiteral("result.png"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(state.busy);

    if (!hasPil())
        GTEST_SKIP() << "/usr/bin/python3 lacks PIL (python3-pil)";
    EXPECT_EQ(readWithPil(path, {{100, 500}, {700, 500}, {1200, 500}, {1700, 900}}),
              QStringLiteral("1920 1080 00000000 ff0000ff 0000ffff 00ff00ff"));

    // A white background shows where the image does not reach; an upper-case ending is kept.
    state.canvasBackground = CanvasBackground::white;
    chosen = dir.filePath(QStringLiteral("again.PNG"));
    QCoro::waitFor(state.savePng());
    EXPECT_EQ(readWithPil(dir.filePath(QStringLiteral("again.PNG")), {{100, 500}}),
              QStringLiteral("1920 1080 ffffffff"));
}

TEST(MarkupPngOutput, SaveFailuresAndCancelLeaveTheEditorUsable) {
    QTemporaryDir dir;
    QuickMarkupDialogState state;
    std::optional<QString> chosen;
    QuickMarkupDialogHooks hooks;
    hooks.chooseSavePath = [&](QString, QString) { return answer(chosen); };
    state.setHooks(hooks);
    QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);

    QCoro::waitFor(state.savePng());  // cancelled
    EXPECT_TRUE(spy.isEmpty());

    chosen = dir.filePath(QStringLiteral("no/such/folder/out.png"));
    QCoro::waitFor(state.savePng());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(notices(spy).first(), QuickMarkupDialogState::kImageErrorPrefix + QStringLiteral("Could not write ") +
                                         chosen.value() + QStringLiteral(": ") + qt_error_string(ENOENT));

    state.imageLayers.append(ImageLayer{7, QStringLiteral("bad.png"), "garbage", {10, 10}, {0, 0, 10, 10}});
    chosen = dir.filePath(QStringLiteral("bad.png"));
    QCoro::waitFor(state.savePng());
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(notices(spy).last().startsWith(QuickMarkupDialogState::kImageErrorPrefix + QStringLiteral("The image could not be decoded")));
    EXPECT_FALSE(QFile::exists(chosen.value()));
    EXPECT_FALSE(state.busy);

    // What is no file at the chosen path is left as it is, what a link points to included, and
    // the user hears why.
    state.imageLayers.clear();
    const QString own = dir.filePath(QStringLiteral("photo.png"));
    {
        QFile photo(own);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("the user's photo");
    }
    const QString linked = dir.filePath(QStringLiteral("linked.png"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_TRUE(QFile::link(own, linked));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const auto& [at, kind] : {std::pair{linked, "a link"}, std::pair{pipe, "a named pipe"}}) {
        chosen = at;
        QCoro::waitFor(state.savePng());
        EXPECT_EQ(
            notices(spy).last(),
            QuickMarkupDialogState::kImageErrorPrefix +
                QStringLiteral("%1 is %2 where VexaAI keeps a file of its own. Move it away and try again.")
                    .arg(at, QString::fromLatin1(kind)));
        EXPECT_EQ(QFileInfo(at).isSymLink(), at == linked);
        EXPECT_FALSE(state.busy);
    }
    struct stat atPipe {};
    EXPECT_TRUE(::lstat(QFile::encodeName(pipe).constData(), &atPipe) == 0 && S_ISFIFO(atPipe.st_mode));
    QFile photo(own);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), QByteArray("the user's photo"));
}

// A drawing just saved has nothing to lose: Close and Open Image go on without asking, until the
// drawing changes again.
TEST(MarkupPngOutput, AfterASaveCloseAndOpenAskOnlyOnceTheDrawingChangesAgain) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(vexa::test::twoTone(QSize(40, 30)).save(picture));
    int asked = 0;
    int popped = 0;
    std::optional<QString> chosen;
    QuickMarkupDialogHooks hooks;
    hooks.askClose = [&]() -> QCoro::Task<MarkupCloseChoice> {
        ++asked;
        co_return MarkupCloseChoice::cancel;
    };
    hooks.askSaveBeforeOpen = hooks.askClose;
    hooks.pop = [&popped] { ++popped; };
    hooks.chooseSavePath = [&](QString, QString) { return answer(chosen); };
    hooks.chooseImageFile = [&](QString) { return answer(picture); };
    QuickMarkupDialogState state(hooks);
    state.recordEdit();
    state.markupItems.append(MarkupItem::number(0xFF000000, MarkerStyle::number, {5, 5}, 1, 18, 2, 1));

    QCoro::waitFor(state.savePng());  // cancelled: nothing saved
    QCoro::waitFor(state.requestClose());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(popped, 0);

    chosen = dir.filePath(QStringLiteral("marked.png"));
    QCoro::waitFor(state.savePng());
    ASSERT_TRUE(QFile::exists(*chosen));
    QCoro::waitFor(state.requestClose());
    EXPECT_EQ(asked, 1) << "nothing unsaved to ask about";
    EXPECT_EQ(popped, 1);

    state.recordEdit();
    state.markupItems.append(MarkupItem::number(0xFF000000, MarkerStyle::number, {9, 9}, 2, 18, 2, 1));
    QCoro::waitFor(state.requestClose());
    EXPECT_EQ(asked, 2) << "a change after the save";
    QCoro::waitFor(state.savePng());
    QCoro::waitFor(state.openImage());
    EXPECT_EQ(asked, 2) << "saved again: the new image comes without a question";
    EXPECT_EQ(state.imageLayers.size(), 1);
}

TEST(MarkupPngOutput, TransparentCellStaysTransparentOverABlackCanvas) {
    QuickMarkupDialogState state;
    state.canvasSize = {200, 100};
    state.canvasBackground = CanvasBackground::black;
    state.arrangementCells = {QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100)};
    state.cellBackgrounds = {CanvasBackground::white, CanvasBackground::transparent};
    state.cellColors = {0, 0};
    const QImage image = QImage::fromData(state.renderPng());
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixel(50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(image.pixel(150, 50)), 0);
}

// A clipboard and snip program in memory: the snip puts its picture on the clipboard after
// some polls, or never.
struct FakeDesktop {
    bool starts = true;
    std::optional<int> imageAfterPolls;
    QByteArray image;
    qint64 sequence = 5;
    int polls = 0;
    std::optional<QByteArray> clipboard;

    QuickMarkupDialogHooks hooks() {
        QuickMarkupDialogHooks h;
        h.openScreenCapture = [this]() -> QCoro::Task<bool> { co_return starts; };
        h.clipboardSequenceNumber = [this]() -> QCoro::Task<std::optional<qint64>> { co_return sequence; };
        h.readClipboardImage = [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return clipboard; };
        h.wait = [this](std::chrono::milliseconds) -> QCoro::Task<> {
            if (imageAfterPolls && ++polls == *imageAfterPolls) {
                clipboard = image;
                ++sequence;
            }
            co_return;
        };
        return h;
    }
};

TEST(MarkupImageInput, SnipTakesTheNextClipboardImageOrGivesUpAfterItsPolls) {
    const QByteArray png = encoded(twoTone({400, 300}), "png");
    {
        QuickMarkupDialogState state;
        FakeDesktop desktop;
        desktop.imageAfterPolls = 3;
        desktop.image = png;
        // An older image on the clipboard is not the snip.
        desktop.clipboard = encoded(twoTone({10, 10}), "bmp");
        state.setHooks(desktop.hooks());
        QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
        QCoro::waitFor(state.snipImage());
        ASSERT_EQ(state.imageLayers.size(), 1);
        EXPECT_EQ(state.imageLayers.first().pixelSize, QSize(400, 300));
        EXPECT_EQ(state.documentName, QStringLiteral("Snipped Image"));
        EXPECT_EQ(state.proposedSaveName(), QStringLiteral("Snipped Image_Marked.png"));
        EXPECT_EQ(desktop.polls, 3);
        EXPECT_EQ(notices(spy),
                  QStringList{QStringLiteral("Snipped image opened in Vmarkup and remains on the clipboard.")});
        EXPECT_FALSE(state.busy);
    }
    {
        QuickMarkupDialogState state;
        FakeDesktop desktop;
        state.setHooks(desktop.hooks());
        QSignalSpy spy(&state, &QuickMarkupDialogState::noticeRequested);
        QCoro::waitFor(state.snipImage());
        EXPECT_TRUE(state.imageLayers.isEmpty());
        EXPECT_EQ(notices(spy),
                  QStringList{QStringLiteral("No snipped image was received. Click Snip Image to try again.")});
        desktop.starts = false;
        QCoro::waitFor(state.snipImage());
        EXPECT_EQ(notices(spy).last(), QuickMarkupDialogState::kImageErrorPrefix +
                                            QStringLiteral("Bad state: The screen snip tool could not be opened."));
        EXPECT_FALSE(state.busy);
    }
}

}  // namespace
