#include "app/ui/page_notice.h"

#include "app/ui/vexa_theme.h"

namespace vexa::app {

PageNotice::PageNotice(const QString& objectName, QWidget* parent) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    hide();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void PageNotice::showFor(const QString& text, std::chrono::milliseconds duration) {
    setText(text);
    show();
    m_timer.start(duration);
}

void PageNotice::applyTheme() {
    const VexaTheme theme = vexaThemeOf(this);
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 10px 24px; }")
                      .arg(css(theme.scheme.surfaceContainerHighest), css(theme.textColor)));
}

}  // namespace vexa::app
