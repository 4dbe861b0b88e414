#include "app/communication/communication_texts.h"

#include "app/kit/app_language.h"

namespace vexa::app {

QString CommunicationText::in(const QString& language) const {
    return AppLanguage::t(language, QString::fromUtf8(english), QString::fromUtf8(traditionalChinese),
                          QString::fromUtf8(simplifiedChinese), QString::fromUtf8(spanish));
}

namespace communication_texts {

const CommunicationText noteOnly{"Note only", "僅記事", "仅记事", "Solo nota"};
const CommunicationText once{"Once", "一次", "一次", "Una vez"};
const CommunicationText hourly{"Hourly", "每小時", "每小时", "Cada hora"};
const CommunicationText daily{"Daily", "每天", "每天", "Diaria"};
const CommunicationText weekly{"Weekly", "每週", "每周", "Semanal"};
const CommunicationText monthly{"Monthly", "每月", "每月", "Mensual"};
const CommunicationText custom{"Custom…", "自訂…", "自定义…", "Personalizado…"};
const CommunicationText every{"Every", "每", "每", "Cada"};
const CommunicationText minutes{"Minutes", "分鐘", "分钟", "Minutos"};
const CommunicationText hours{"Hours", "小時", "小时", "Horas"};
const CommunicationText days{"Days", "天", "天", "Días"};
const CommunicationText weeks{"Weeks", "週", "周", "Semanas"};
const CommunicationText minutesWord{"minutes", "分鐘", "分钟", "minutos"};
const CommunicationText hoursWord{"hours", "小時", "小时", "horas"};
const CommunicationText daysWord{"days", "天", "天", "días"};
const CommunicationText weeksWord{"weeks", "週", "周", "semanas"};
const CommunicationText cancel{"Cancel", "取消", "取消", "Cancelar"};
const CommunicationText save{"Save", "儲存", "保存", "Guardar"};

}  // namespace communication_texts

// QDate/QTime::toString with a format string write numbers and AM/PM the same in every
// locale, so these never follow the system's settings.
QString communicationDateText(const QDateTime& time) {
    return time.date().toString(QStringLiteral("M/d/yyyy"));
}

QString communicationTimeText(const QDateTime& time) {
    return time.time().toString(QStringLiteral("h:mm AP"));
}

}  // namespace vexa::app
