#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vexa::test {

// For a child run of a test binary that reaches D-Bus (the xcb platform, the accessibility bridge):
// D-Bus keeps allocations that the common suppressions name, and the fast unwinder stops inside the
// library, before the names, so the child unwinds fully.
inline void unwindFullyOnMalloc(QProcessEnvironment& env) {
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                   QStringLiteral("fast_unwind_on_malloc=0"));
}

}  // namespace vexa::test
