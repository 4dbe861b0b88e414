#include "app/markup/markup_image_limits.h"

#include <QString>

#include <stdexcept>

namespace vexa::app {

QImage allocatedMarkupImage(QSize size, const QColor& fill) {
    QImage output;
    if (size.width() > 0 && size.height() > 0)
        output = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (output.isNull())
        throw std::runtime_error(QStringLiteral("The output image of %1 × %2 pixels could not be allocated.")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .toStdString());
    output.fill(fill);
    return output;
}

}  // namespace vexa::app
