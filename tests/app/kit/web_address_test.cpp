#include "app/kit/web_address.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vexa::app;

namespace {

// One rule for every address the user types for a web service.
TEST(WebAddressTest, AcceptsOnlyHttpAddressesWithAHostAndNothingElse) {
    struct Case {
        QString typed;
        std::optional<QString> accepted;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://chat.example.com/x"), QStringLiteral("https://chat.example.com/x")},
        {QStringLiteral("  http://chat.example.com  "), QStringLiteral("http://chat.example.com")},
        {QStringLiteral("chat.example.com/app"), QStringLiteral("https://chat.example.com/app")},
        {QStringLiteral("localhost:8080/chat"), QStringLiteral("https://localhost:8080/chat")},
        {QStringLiteral("HTTPS://Chat.Example.com"), QStringLiteral("HTTPS://Chat.Example.com")},
        {QStringLiteral("https://[::1]:8443/x"), QStringLiteral("https://[::1]:8443/x")},
        // A "://" later in the address is not a scheme of its own.
        {QStringLiteral("example.com/?next=https://x.example"),
         QStringLiteral("https://example.com/?next=https://x.example")},
        {QStringLiteral("ftp://files.example.com"), std::nullopt},
        {QStringLiteral("https://ftp://host"), std::nullopt},
        {QStringLiteral("http://https://host/path"), std::nullopt},
        {QStringLiteral("javascript://alert(1)"), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("https://user:secret@chat.example.com"), std::nullopt},
        {QStringLiteral("https://chat.example.com@evil.example"), std::nullopt},
        {QStringLiteral("https://chat.example.com:http/"), std::nullopt},
        {QStringLiteral("https://chat.example.com/a b"), std::nullopt},
        {QStringLiteral("https://chat\u00A0example.com"), std::nullopt},
        {QStringLiteral("https://chat.example.com/\tx"), std::nullopt},
        {QStringLiteral("chat example.com"), std::nullopt},
        {QStringLiteral("https://"), std::nullopt},
        {QStringLiteral("http:///path"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptedWebAddress(c.typed), c.accepted) << c.typed.toStdString();
}

TEST(WebAddressTest, NormalisingPutsHttpsInFrontOnlyWithoutAScheme) {
    EXPECT_EQ(normalizedWebAddress(QStringLiteral(" a.example ")), QStringLiteral("https://a.example"));
    EXPECT_EQ(normalizedWebAddress(QStringLiteral("ftp://a.example")), QStringLiteral("ftp://a.example"));
    EXPECT_EQ(normalizedWebAddress(QStringLiteral("  ")), QString());
}

}  // namespace
