#pragma once

// What a user does on a test display, through the window system as a user's devices would:
// pointer clicks, a keyboard whose layout can type the characters a test types, and a look
// at the screen.
#include "tests/support/xvfb_session.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <qalgorithms.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace vexa::test {

// A click of the first button at a screen position, as a user's.
class Pointer {
public:
    explicit Pointer(const QString& display) {
        const QByteArray name = display.toLocal8Bit();
        m_c = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Pointer() { xcb_disconnect(m_c); }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    bool click(QPoint at) {
        if (!m_root)
            return false;
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x()),
                            qint16(at.y()), 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        return true;
    }

private:
    // A round trip: the server has taken the events.
    void sync() { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

// Gives each character of `text` that the display's keyboard cannot type a key of its own, on
// a key code that the keyboard leaves unused (or gives to a vendor key), as a layout with those
// characters would: then XTest can type the text. False when the display does not answer or
// keys run out.
inline bool addKeysFor(const QString& display, const QString& text) {
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    struct Closer {
        xcb_connection_t* c;
        ~Closer() { xcb_disconnect(c); }
    } closer{c};
    if (xcb_connection_has_error(c))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply)
        return false;
    const int perCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply);
    const std::vector<xcb_keysym_t> map(first, first + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);

    std::set<xcb_keysym_t> present(map.begin(), map.end());
    // Key codes without symbols first (taken from the back), then those of the vendor keys
    // (volume, mail, browser…), which no test presses.
    std::vector<xcb_keycode_t> unused;
    for (const bool vendor : {true, false}) {
        for (int i = 0; i < count; ++i) {
            bool any = false;
            bool allVendor = true;
            for (int k = 0; k < perCode; ++k) {
                const xcb_keysym_t sym = map[size_t(i * perCode + k)];
                if (sym != 0) {
                    any = true;
                    allVendor = allVendor && (sym & 0xffffff00) == 0x1008ff00;
                }
            }
            if (vendor ? (any && allVendor) : !any)
                unused.push_back(xcb_keycode_t(setup->min_keycode + i));
        }
    }
    for (const char32_t ch : QStringView(text).toUcs4()) {
        if (ch < 0x20 || ch == 0x7f)
            continue;  // line breaks and tabs are keys of their own
        // Latin-1 characters are their own key symbols; the rest are Unicode key symbols.
        const xcb_keysym_t sym = (ch <= 0xff) ? xcb_keysym_t(ch) : xcb_keysym_t(0x01000000 | ch);
        if (present.count(sym))
            continue;
        if (unused.empty())
            return false;
        // The same symbol with and without Shift.
        std::vector<xcb_keysym_t> syms(size_t(perCode), 0);
        syms[0] = sym;
        if (perCode > 1)
            syms[1] = sym;
        const xcb_keycode_t code = unused.back();
        unused.pop_back();
        if (xcb_request_check(c,
                              xcb_change_keyboard_mapping_checked(c, 1, code, uint8_t(perCode), syms.data())))
            return false;
        present.insert(sym);
    }
    return true;
}

// The screen as xwd gives it (a 24- or 32-bit TrueColor ZPixmap); null when unreadable.
inline QImage grabScreen(const XvfbSession& x) {
    QProcess xwd;
    xwd.setProcessEnvironment(x.environment());
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!xwd.waitForFinished(10000))
        return {};
    const QByteArray raw = xwd.readAllStandardOutput();
    if (raw.size() < 100)
        return {};
    const auto field = [&raw](int index) {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(raw.constData()) + 4 * index);
    };
    const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const quint32 byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    // Packed pixels of three or four bytes; the lines may be padded beyond them.
    const quint32 bytes = bitsPerPixel / 8;
    if (format != 2 || (bytes != 3 && bytes != 4) || bytesPerLine < bytes * width ||
        raw.size() < start + qsizetype(bytesPerLine) * height)
        return {};
    const auto shiftOf = [](quint32 mask) { return mask ? qCountTrailingZeroBits(mask) : 0; };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uchar*>(raw.constData()) + start + y * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 px = 0; px < width; ++px) {
            const uchar* p = line + bytes * px;
            quint32 v = 0;
            for (quint32 b = 0; b < bytes; ++b)
                v |= quint32(p[b]) << (8 * (byteOrder == 0 ? b : bytes - 1 - b));
            out[px] = qRgb(int((v & redMask) >> shiftOf(redMask)), int((v & greenMask) >> shiftOf(greenMask)),
                           int((v & blueMask) >> shiftOf(blueMask)));
        }
    }
    return image;
}

}  // namespace vexa::test
