#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace vexa::app {

// Says a line to a screen reader without taking the focus or drawing anything: the line appears
// as a notification that comes into view inside `parent`. Orca speaks a notification as it shows,
// wherever the focus is, and Qt's AT-SPI bridge sends nothing for an alert event; a name change is
// spoken only for the focused object. What is to be heard together goes in one call: a second
// notification right after the first cuts it short.
class SpokenNotice : public QObject {
    Q_OBJECT
public:
    // Notifications kept in the tree after they were shown: a screen reader may still be reading
    // an older one's name when the next comes.
    static constexpr int kKept = 3;

    explicit SpokenNotice(QWidget* parent);

    // Shows the lines as one notification.
    void say(const QStringList& lines);

signals:
    // The notification shown, its lines joined.
    void said(const QString& text);

private:
    QPointer<QWidget> m_parent;
    QList<QPointer<QWidget>> m_shown;
};

}  // namespace vexa::app
