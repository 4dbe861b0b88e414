#pragma once

#include "engine/encodable_value.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vexa::runner {

using engine::EncodableMap;

// Text crossing the channels is UTF-8; text handed to the window system and the
// accessibility layer is UTF-16 (QString). Ill-formed input converts with replacement
// characters rather than failing.
// value × numerator / denominator, rounded half away from zero; -1 when the denominator is 0.
int MulDiv(int value, int numerator, int denominator);

QString Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const QString& wide);
// The same conversions, stopping at the first NUL unit.
QString Utf8ToWideUntilNul(const std::string& utf8);
std::string WideToUtf8UntilNul(const QString& wide);

// Lower-cases A-Z only; every other unit, non-ASCII capitals included, stays.
QString ToLowerWide(const QString& text);
// False for an empty needle.
bool ContainsNoCase(const QString& haystack, const QString& needle);

// Argument readers: a missing map, key or a value of another kind gives the fallback.
// A boolean is never read as a number.
double NumberArg(const EncodableMap* args, const QString& key, double fallback);
std::optional<std::int64_t> HandleArg(const EncodableMap* args, const QString& key);
QString StringArg(const EncodableMap* args, const QString& key);
// The non-empty strings of the list under `patterns`, in order.
QStringList StringListArg(const EncodableMap* args);
// The same for the list under `key`.
QStringList StringListArg(const EncodableMap* args, const QString& key);

// Owns one reference of a reference-counted object (the accessibility layer's objects,
// spell checkers). `Traits` supplies `addRef(T*)` and `release(T*)`.
template <typename T, typename Traits> class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller already owns.
    explicit ComRef(T* adopted) : m_ptr(adopted) {}
    ComRef(const ComRef& other) : m_ptr(other.m_ptr) {
        if (m_ptr)
            Traits::addRef(m_ptr);
    }
    ComRef(ComRef&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~ComRef() { ReleaseComInterface(); }

    ComRef& operator=(const ComRef& other) { return CopyComInterface(other); }
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            ReleaseComInterface();
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }

    // Copy-assignment: nothing happens when both already hold the same object.
    ComRef& CopyComInterface(const ComRef& source) {
        if (m_ptr == source.m_ptr)
            return *this;
        if (source.m_ptr)
            Traits::addRef(source.m_ptr);
        T* old = std::exchange(m_ptr, source.m_ptr);
        if (old)
            Traits::release(old);
        return *this;
    }

    // Empties the holder before releasing, so a release that re-enters sees it empty.
    void ReleaseComInterface() {
        if (T* old = std::exchange(m_ptr, nullptr))
            Traits::release(old);
    }

    // The emptied slot, for a creating call that writes its result into it.
    T** Reset() {
        ReleaseComInterface();
        return &m_ptr;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

// The runner's own command line: every argument after the program path, decoded as
// strict UTF-8 (an argument that is not valid UTF-8 becomes empty), at most 32,767
// UTF-16 units each.
QStringList ReadCommandLineUtf8(int argc, const char* const* argv);
QString Utf16ArgToUtf8(const QByteArray& rawArgument);

// True when a switch asks for a window that the application places itself, so the
// window starts off-screen.
bool StartsOffScreen(const QStringList& arguments);

// The place the starting window asked this one to show at ("--vexa-window-geometry=LEFT,TOP,
// WIDTH,HEIGHT": the frame's top-left corner and the client size, screen pixels); none when
// absent or not four whole numbers with a size on a plausible screen. The first such argument
// decides.
std::optional<QRect> RequestedWindowGeometry(const QStringList& arguments);

}  // namespace vexa::runner
