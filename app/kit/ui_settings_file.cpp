#include "app/kit/ui_settings_file.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QStringDecoder>

namespace vexa::app::ui_settings_file {

namespace {
// A valid setting is a few bytes; the files are polled several times a second, so a
// stray huge file must not be read into memory each time.
constexpr qint64 kMaxFileSize = 4096;
}  // namespace

QString path(const QString& fileName) {
    const QString folder = platform::StandardFolders::localAppDataOrTempFallback(QStringLiteral("VexaAI"));
    if (folder.isEmpty())
        return {};
    return QDir::toNativeSeparators(QDir(folder).filePath(fileName));
}

std::optional<QString> readTrimmedText(const QString& fileName) {
    const QString filePath = path(fileName);
    if (filePath.isEmpty())
        return std::nullopt;
    // Only a regular file: opening a FIFO planted at this path would block the poll.
    const office::FileContent file = office::readRegularFile(filePath, kMaxFileSize);
    if (!file.ok())
        return std::nullopt;
    const QByteArray& bytes = file.bytes;

    // Stateless, so a sequence cut off at the end of a half-written file counts as invalid.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

void replaceContent(const QString& fileName, const QByteArray& bytes) {
    const QString filePath = path(fileName);
    if (filePath.isEmpty())
        return;
    try {
        writeFileAtomically(filePath, bytes);
    } catch (const ServiceError&) {
        // Settings are re-written on the next change; nothing to tell the user.
    }
}

}  // namespace vexa::app::ui_settings_file
