#include "app/ui/font_names.h"

#include <QFont>
#include <QFontInfo>
#include <QRegularExpression>

namespace vexa::app {

QString drawnFontFamily(const QString& family) {
    QFont font;
    if (!family.isEmpty())
        font.setFamilies({family});
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    return QFontInfo(font).family().remove(foundry);
}

QString fontChoiceLabel(const QString& family) {
    const QString drawn = drawnFontFamily(family);
    if (drawn.compare(family, Qt::CaseInsensitive) == 0)
        return family;
    return QStringLiteral("%1 (%2)").arg(family, drawn);
}

}  // namespace vexa::app
