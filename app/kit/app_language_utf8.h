#pragma once

#include "app/kit/app_language.h"

namespace vexa::app {

// AppLanguage::t with all seven texts written as UTF-8 literals.
inline QString appText(const QString& language, const char* english, const char* traditionalChinese,
                       const char* simplifiedChinese, const char* spanish, const char* hindi,
                       const char* arabic, const char* urdu) {
    return AppLanguage::t(language, QString::fromUtf8(english), QString::fromUtf8(traditionalChinese),
                          QString::fromUtf8(simplifiedChinese), QString::fromUtf8(spanish),
                          QString::fromUtf8(hindi), QString::fromUtf8(arabic), QString::fromUtf8(urdu));
}

}  // namespace vexa::app
