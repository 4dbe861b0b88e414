#include "platform/sim/sim_clipboard.h"

namespace vexa::platform::sim {

void SimClipboard::putImage(const ClipboardImage& image) {
    m_text.clear();
    m_html.clear();
    m_image = image;
    ++m_sequence;
}

std::optional<ClipboardContent> SimClipboard::read() {
    if (m_locked)
        return std::nullopt;
    return ClipboardContent{m_html, m_text};
}

std::optional<ClipboardImage> SimClipboard::readImage() {
    if (m_locked)
        return std::nullopt;
    return m_image;
}

bool SimClipboard::writeHtmlAndText(const QByteArray& htmlDocument, const QString& text) {
    if (m_locked)
        return false;
    m_html = htmlDocument;
    m_text = text;
    m_image.reset();
    ++m_sequence;
    return true;
}

bool SimClipboard::writeText(const QString& text) {
    if (m_locked)
        return false;
    m_html.clear();
    m_text = text;
    m_image.reset();
    ++m_sequence;
    return true;
}

}  // namespace vexa::platform::sim
