#include "app/communication/email_address.h"

#include <QRegularExpression>

namespace vexa::app {

bool isEmailAddress(const QString& text) {
    // The white space of the script-language pattern these addresses were first checked with.
    static const QString part =
        QStringLiteral("[^@\\t\\n\\x{0B}\\f\\r "
                       "\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
                       "\\x{FEFF}]+");
    static const QRegularExpression pattern(QStringLiteral("^") + part + QStringLiteral("@") + part +
                                            QStringLiteral("\\.") + part + QStringLiteral("$"));
    return pattern.match(text.trimmed()).hasMatch();
}

}  // namespace vexa::app
