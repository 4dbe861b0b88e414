#include "platform/linux/qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <type_traits>

namespace vexa::platform::linux_backend {

namespace {

const QString kPngMime = QStringLiteral("image/png");
const QString kBmpMime = QStringLiteral("image/bmp");
constexpr qsizetype kBmpFileHeaderSize = 14;

QGuiApplication* guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

// Runs `work` on the GUI thread and returns its result; `fallback` without a GUI
// application. From another thread the caller waits: the GUI thread never waits for
// the worker, so this cannot deadlock.
template <typename Work, typename Result = std::invoke_result_t<Work>>
Result onGuiThread(Work work, Result fallback) {
    QGuiApplication* app = guiApplication();
    if (!app)
        return fallback;
    if (QThread::currentThread() == app->thread())
        return work();
    Result result = fallback;
    QMetaObject::invokeMethod(
        app, [&result, &work] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

QtClipboard::QtClipboard() {
    if (QGuiApplication* app = guiApplication(); app && QThread::currentThread() == app->thread())
        watch();
}

QtClipboard::~QtClipboard() { delete m_watcher.data(); }

bool QtClipboard::watch() {
    if (m_watcher)
        return true;
    if (!guiApplication())
        return false;
    m_watcher = new QObject();
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, m_watcher,
                     [this] { m_sequence.fetch_add(1); });
    m_watching = true;
    return true;
}

qint64 QtClipboard::sequenceNumber() const {
    if (!m_watching)
        onGuiThread([this] { return const_cast<QtClipboard*>(this)->watch(); }, false);
    return m_sequence.load();
}

std::optional<ClipboardContent> QtClipboard::read() {
    return onGuiThread(
        [this]() -> std::optional<ClipboardContent> {
            watch();
            ClipboardContent content;
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (!data)
                return content;
            if (data->hasHtml())
                content.htmlDocument = html_format::fromPlainHtml(data->html().toUtf8());
            if (data->hasText())
                content.text = data->text();
            return content;
        },
        std::optional<ClipboardContent>());
}

std::optional<ClipboardImage> QtClipboard::readImage() {
    return onGuiThread(
        [this]() -> std::optional<ClipboardImage> {
            watch();
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (!data)
                return std::nullopt;
            if (data->hasFormat(kPngMime)) {
                const QByteArray png = data->data(kPngMime);
                if (!png.isEmpty())
                    return ClipboardImage{ClipboardImage::Format::Png, png};
            }
            if (data->hasFormat(kBmpMime)) {
                const QByteArray bmp = data->data(kBmpMime);
                if (bmp.size() > kBmpFileHeaderSize && bmp.startsWith("BM"))
                    return ClipboardImage{ClipboardImage::Format::Dib, bmp.sliced(kBmpFileHeaderSize)};
            }
            if (!data->hasImage())
                return std::nullopt;
            const QImage image = qvariant_cast<QImage>(data->imageData());
            if (image.isNull())
                return std::nullopt;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG"))
                return std::nullopt;
            return ClipboardImage{ClipboardImage::Format::Png, png};
        },
        std::optional<ClipboardImage>());
}

bool QtClipboard::writeHtmlAndText(const QByteArray& htmlDocument, const QString& text) {
    return onGuiThread(
        [this, &htmlDocument, &text] {
            watch();
            auto* data = new QMimeData();
            data->setText(text);
            if (!htmlDocument.isEmpty())
                data->setHtml(QString::fromUtf8(html_format::toPlainHtml(htmlDocument)));
            QGuiApplication::clipboard()->setMimeData(data);
            return true;
        },
        false);
}

bool QtClipboard::writeText(const QString& text) {
    return onGuiThread(
        [this, &text] {
            watch();
            QGuiApplication::clipboard()->setText(text);
            return true;
        },
        false);
}

}  // namespace vexa::platform::linux_backend
