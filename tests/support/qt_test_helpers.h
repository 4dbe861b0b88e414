#pragma once
// Small helpers for tests of Qt code: readable failure output for QString and QStringList,
// map keys from
// literals, and a few turns of the event loop.
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds the printer by argument-dependent lookup, so it sits in QString's own
// (the global) namespace.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace vexa::test {

inline QString k(const char* key) { return QString::fromUtf8(key); }

// Delivers what is pending, `rounds` times over. Objects released with deleteLater() go as
// well: without a running event loop Qt would keep those made outside an event handler.
inline void spin(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace vexa::test
