#pragma once

// Small pictures for the markup editor's tests, the files they are written to, and Python's
// image reader as a second opinion on saved PNGs.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QSignalSpy>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexa::test {

// A picture whose left half is red and right half blue, so that placement shows in pixels.
inline QImage twoTone(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Python's image reader, as a program that knows nothing of Qt would read the file: "W H" and
// the RGBA of each point in hex.
inline QString readWithPil(const QString& path, const QList<QPoint>& points) {
    QStringList probes;
    for (const QPoint& p : points)
        probes.append(QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()));
    const QString script =
        QStringLiteral(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
            "print(im.size[0], im.size[1], *[('%02x%02x%02x%02x' % im.getpixel(p)) for p in [%1]])")
            .arg(probes.join(QLatin1Char(',')));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(python.readAllStandardError()).trimmed();
}

// The texts of the notices a spy on noticeRequested caught, in order.
inline QStringList notices(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts.append(call.first().toString());
    return texts;
}

inline bool hasPil() {
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0;
}

}  // namespace vexa::test
