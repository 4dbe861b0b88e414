#include "runner/browser/automation_readers.h"

#include "runner/browser/provider_matching.h"
#include "runner/runner_utils.h"

#include <QStringList>

namespace vexa::runner {

namespace {

const qsizetype kLogLimit = 180;

bool isHostLabel(QStringView label) {
    if (label.isEmpty())
        return false;
    for (QChar c : label) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

bool isNumeric(QStringView label) {
    for (QChar c : label)
        if (c < u'0' || c > u'9')
            return false;
    return !label.isEmpty();
}

// A host as an address bar shows one: a name with a top-level label, an IPv4 or
// bracketed IPv6 address, or localhost. Words like "search" or "e.g" are not hosts.
bool looksLikeHost(const QString& host) {
    if (host.startsWith(u'[') || host == u"localhost")
        return true;
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2)
        return false;
    bool allNumeric = true;
    for (const QString& label : labels) {
        if (!isHostLabel(label))
            return false;
        allNumeric = allNumeric && isNumeric(label);
    }
    if (allNumeric)
        return labels.size() == 4;
    const QString& top = labels.last();
    return top.size() >= 2 && !isNumeric(top);
}

}  // namespace

QString ElementName(const platform::AutomationElement* element) {
    return element ? element->name().value_or(QString()) : QString();
}

QString ElementAutomationId(const platform::AutomationElement* element) {
    return element ? element->automationId().value_or(QString()) : QString();
}

QString ElementClassName(const platform::AutomationElement* element) {
    return element ? element->className().value_or(QString()) : QString();
}

QString ElementBoundsText(const platform::AutomationElement* element) {
    const std::optional<QRect> rect = element ? element->boundingRectangle() : std::nullopt;
    if (!rect)
        return QStringLiteral("<unavailable>");
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect->x())
        .arg(rect->y())
        .arg(rect->x() + rect->width())
        .arg(rect->y() + rect->height());
}

QString WindowTitle(const platform::WindowSystem& windows, platform::WindowId window) {
    const std::optional<platform::WindowInfo> info = windows.windowInfo(window);
    return info ? info->title : QString();
}

QString ProcessImageName(const platform::WindowSystem& windows, platform::ProcessId process) {
    const QString path = windows.processImagePath(process);
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return ToLowerWide(path.mid(slash + 1));
}

bool IsAddressBarCandidate(const platform::AutomationElement* element, const QRect& windowRect) {
    if (!element)
        return false;
    // No word spans two of the texts, so each is read only when the ones before it lack the words.
    const auto named = [](const QString& text) {
        const QString words = ToLowerWide(text);
        return words.contains(u"address") || words.contains(u"omnibox") || words.contains(u"location");
    };
    if (named(ElementName(element)) || named(ElementAutomationId(element)) ||
        named(ElementClassName(element)))
        return true;
    const std::optional<QRect> rect = element->boundingRectangle();
    if (!rect)
        return false;
    const int windowHeight = windowRect.height();
    return windowHeight > 0 && rect->width() >= 180 && rect->height() >= 1 && rect->height() <= 120 &&
           rect->top() >= windowRect.top() && rect->top() < windowRect.top() + (windowHeight * 35) / 100;
}

bool LooksLikeAddress(const QString& text) {
    const QString lowered = ToLowerWide(text);
    if (lowered.startsWith(u"http://") || lowered.startsWith(u"https://"))
        return true;
    // Chromium shows addresses without their scheme: read such a text as https.
    const std::optional<AddressParts> parts = ParseAddress(text);
    return parts && !parts->schemeGiven && looksLikeHost(parts->host);
}

QString AddressShownBy(const platform::AutomationElement& bar) {
    // The Value pattern's text, the value as a property (the same reading here), the legacy value,
    // the help text and the name, in that order; each is read only when the ones before it hold no
    // address (every reading is a call to the browser).
    const auto address = [](const std::optional<QString>& text) {
        return text && !text->isEmpty() && LooksLikeAddress(*text);
    };
    const std::optional<QString> value =
        bar.hasPattern(platform::Pattern::Value) ? bar.value() : std::nullopt;
    if (address(value))
        return *value;
    const std::optional<platform::LegacyAccessibleInfo> legacy = bar.legacyInfo();
    if (legacy && address(legacy->value))
        return legacy->value;
    if (const std::optional<QString> help = bar.helpText(); address(help))
        return *help;
    if (const std::optional<QString> name = ElementName(&bar); address(name))
        return *name;
    return {};
}

AddressBar FindAddressBar(const platform::AutomationElement* window) {
    if (!window)
        return {};
    const platform::AutomationResult<QList<platform::ElementPtr>> edits = window->findAll(
        platform::AutomationCondition::ofType(platform::ControlType::Edit), platform::TreeScope::Descendants);
    if (!edits.ok())
        return {};
    const QRect windowRect = window->boundingRectangle().value_or(QRect());
    for (const platform::ElementPtr& edit : edits.value) {
        if (!edit || !IsAddressBarCandidate(edit.get(), windowRect))
            continue;
        if (QString address = AddressShownBy(*edit); !address.isEmpty())
            return {edit, std::move(address)};
    }
    return {};
}

QString ReadAddressBarUrl(const platform::AutomationElement* window) {
    return FindAddressBar(window).address;
}

QString ReadWindowAddressBar(const platform::Platform& desktop, platform::WindowId window, QString* why) {
    if (window == 0 || !desktop.windows.isWindow(window))
        return {};
    const platform::AutomationResult<platform::ElementPtr> root =
        desktop.automation.elementFromWindow(window);
    if (!root.ok() || !root.value) {
        if (why)
            *why = desktop.automation.lastErrorText();
        return {};
    }
    return ReadAddressBarUrl(root.value.get());
}

bool AddressBarHostMatches(const platform::Platform& desktop, platform::WindowId window,
                           const QString& host) {
    return AddressHostIs(ReadWindowAddressBar(desktop, window), host);
}

QString FormatHwnd(quint32 value) { return QStringLiteral("0x") + QString::number(value, 16).toUpper(); }

QString WindowIdText(quint64 window) { return QStringLiteral("window id=0x") + QString::number(window, 16); }

QString StatusWords(platform::AutomationStatus status) {
    using platform::AutomationStatus;
    switch (status) {
    case AutomationStatus::Ok:
        return QStringLiteral("ok");
    case AutomationStatus::Failed:
        return QStringLiteral("failed");
    case AutomationStatus::InvalidArgument:
        return QStringLiteral("invalid argument");
    case AutomationStatus::NullPointer:
        return QStringLiteral("nothing returned");
    case AutomationStatus::NotSupported:
        return QStringLiteral("not supported");
    case AutomationStatus::ElementNotAvailable:
        return QStringLiteral("element no longer available");
    case AutomationStatus::Disconnected:
        return QStringLiteral("disconnected");
    case AutomationStatus::Timeout:
        return QStringLiteral("timed out");
    case AutomationStatus::Ambiguous:
        return QStringLiteral("ambiguous");
    }
    return QStringLiteral("unknown");
}

QString QuoteForLog(const QString& text) {
    std::string utf8 = WideToUtf8(text);
    for (char& c : utf8)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (qsizetype(utf8.size()) > kLogLimit) {
        // Step logs travel as UTF-8 strings: never cut inside a character.
        std::size_t cut = kLogLimit - 3;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
        utf8 += "...";
    }
    return Utf8ToWide(utf8);
}

qint64 ElapsedMs(const platform::Clock& clock, qint64 startMs) { return clock.elapsedMs() - startMs; }

}  // namespace vexa::runner
