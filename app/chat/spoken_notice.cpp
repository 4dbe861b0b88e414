#include "app/chat/spoken_notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vexa::app {

// An empty, unfocusable speck that the accessibility tree presents as a notification named by
// its line. A class of its own, so that the accessibility factory can tell it apart.
class SpokenNoticeMark : public QWidget {
    Q_OBJECT
public:
    SpokenNoticeMark(const QString& line, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("spoken-notice"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(line);
        setGeometry(0, 0, 1, 1);
    }
};

namespace {

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface* noticeFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vexa::app::SpokenNoticeMark") && object && object->isWidgetType())
        return new NoticeAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

SpokenNotice::SpokenNotice(QWidget* parent) : QObject(parent), m_parent(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void SpokenNotice::say(const QStringList& lines) {
    const QString text = lines.join(u' ');
    if (!m_parent || text.isEmpty())
        return;
    // A new notification each time: a reader asks for the name when it handles the event, and by
    // then a reused one could already carry the next line.
    auto* mark = new SpokenNoticeMark(text, m_parent);
    mark->show();
    mark->lower();
    m_shown << mark;
    while (m_shown.size() > kKept) {
        if (QWidget* old = m_shown.takeFirst())
            old->deleteLater();
    }
    emit said(text);
}

}  // namespace vexa::app

#include "spoken_notice.moc"
