#include "app/workspace/share_compose_address.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

using namespace vexa::app;
using namespace vexa::app::share_address;

namespace {

// Text that tries to end its value early, add parameters or recipients, start a fragment or
// break the line, with a non-ASCII tail.
const QString kHostile = QStringLiteral("a&to=x@evil.com?cc=y@evil.com=1#frag\r\nline 2 + é中😀");

ShareRequest email(const QString& destination) {
    ShareRequest r;
    r.service = ShareRequest::kEmail;
    r.destination = destination;
    r.recipients = {QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com")};
    r.subject = QStringLiteral("Weekly plan");
    r.body = QStringLiteral("See you at 9");
    return r;
}

TEST(ShareComposeAddress, EveryServiceBuildsItsAddress) {
    ShareRequest gmail = email(ShareProfile::kGmailWeb);
    gmail.cc = QStringLiteral("cc@example.com");
    ShareRequest outlook = email(ShareProfile::kOutlookWeb);
    outlook.profile.senderName = QStringLiteral(" Ann ");
    outlook.profile.senderEmail = QStringLiteral("ann@example.com");
    ShareRequest mail = email(ShareProfile::kDefaultEmailService);
    mail.bcc = QStringLiteral("b@example.com");
    ShareRequest custom = email(QStringLiteral("HTTPS://Mail.Example.com/inbox?x=1"));
    ShareRequest customBad = email(QStringLiteral("http-not-a-site"));
    ShareRequest x{.service = ShareRequest::kX, .body = QStringLiteral("Hi all"), .link = QStringLiteral("https://a.b/c")};
    ShareRequest fbLink{.service = ShareRequest::kFacebook, .link = QStringLiteral("https://a.b/c?d=1&e=2")};
    ShareRequest fbHome{.service = ShareRequest::kFacebook, .body = QStringLiteral("text only")};
    ShareRequest waPhone{.service = ShareRequest::kWhatsApp, .body = QStringLiteral("Hi"), .phone = QStringLiteral("15551234")};
    ShareRequest waHome{.service = ShareRequest::kWhatsApp, .body = QStringLiteral("Hi")};
    ShareRequest unknown{.service = QStringLiteral("Fax"), .body = QStringLiteral("Hi")};

    const struct {
        const char* name;
        ShareRequest request;
        std::optional<QString> address;
    } cases[] = {
        {"gmail: every field, spaces as +", gmail,
         QStringLiteral("https://mail.google.com/mail/?view=cm&fs=1&to=ann%40example.com%2Cbob%40example.com"
                        "&cc=cc%40example.com&bcc=&su=Weekly+plan&body=See+you+at+9")},
        {"outlook: sender appended to the body", outlook,
         QStringLiteral("https://outlook.office.com/mail/deeplink/compose?to=ann%40example.com%2Cbob%40example.com"
                        "&cc=&bcc=&subject=Weekly+plan&body=See+you+at+9%0A%0AAnn+%E2%80%94+ann%40example.com")},
        {"mail program: cc only when given, %20 for spaces", mail,
         QStringLiteral("mailto:ann@example.com,bob@example.com?bcc=b%40example.com&subject=Weekly%20plan"
                        "&body=See%20you%20at%209")},
        {"custom site: as typed", custom, QStringLiteral("HTTPS://Mail.Example.com/inbox?x=1")},
        {"custom site that is no web address", customBad, std::nullopt},
        {"x: body and link", x, QStringLiteral("https://x.com/intent/post?text=Hi+all%0A%0Ahttps%3A%2F%2Fa.b%2Fc")},
        {"facebook with a link", fbLink,
         QStringLiteral("https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fa.b%2Fc%3Fd%3D1%26e%3D2")},
        {"facebook without a link", fbHome, QStringLiteral("https://www.facebook.com/")},
        {"whatsapp with a number", waPhone, QStringLiteral("https://wa.me/15551234?text=Hi")},
        {"whatsapp without a number", waHome, QStringLiteral("https://web.whatsapp.com/")},
        {"unknown service", unknown, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeAddress(c.request), c.address) << c.name;
}

// Whatever the user typed, each value reads back whole from its own parameter, and nothing
// else appears: no extra parameter, recipient or fragment.
TEST(ShareComposeAddress, HostileTextStaysInsideItsValue) {
    for (const QString& destination : {ShareProfile::kGmailWeb, ShareProfile::kOutlookWeb}) {
        ShareRequest r = email(destination);
        r.recipients = {kHostile, QStringLiteral("c@d.e")};
        r.cc = r.bcc = r.subject = r.body = kHostile;
        const QUrl url(*composeAddress(r), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << destination.toStdString();
        EXPECT_FALSE(url.hasFragment());
        const QUrlQuery query(url.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%20")));
        const QString subjectKey = destination == ShareProfile::kGmailWeb ? QStringLiteral("su") : QStringLiteral("subject");
        EXPECT_EQ(query.queryItems().size(), destination == ShareProfile::kGmailWeb ? 7 : 5);
        EXPECT_EQ(query.queryItemValue(subjectKey, QUrl::FullyDecoded), kHostile);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), kHostile);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), kHostile + QStringLiteral(",c@d.e"));
    }

    ShareRequest mail = email(ShareProfile::kDefaultEmailService);
    mail.recipients = {QStringLiteral("a@b.c,evil@x.com?bcc=spy@x.com"), QStringLiteral("d@e.f")};
    mail.subject = mail.body = kHostile;
    const QString address = *composeAddress(mail);
    EXPECT_TRUE(address.startsWith(QStringLiteral("mailto:a@b.c%2Cevil@x.com%3Fbcc%3Dspy@x.com,d@e.f?subject=")))
        << address.toStdString();
    EXPECT_EQ(address.count(u'?'), 1);
    EXPECT_EQ(address.count(u'&'), 1) << "subject & body only";
    EXPECT_FALSE(address.contains(u'#'));
    EXPECT_FALSE(address.contains(u'\n'));

    for (const QString& service : {ShareRequest::kX, ShareRequest::kWhatsApp}) {
        ShareRequest social{.service = service, .body = kHostile, .phone = QStringLiteral("1?x=2/3")};
        const QUrl url(*composeAddress(social), QUrl::StrictMode);
        EXPECT_FALSE(url.hasFragment());
        const QUrlQuery query(url.query(QUrl::FullyEncoded).replace(u'+', QStringLiteral("%20")));
        ASSERT_EQ(query.queryItems().size(), 1) << service.toStdString();
        EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), kHostile);
        if (service == ShareRequest::kWhatsApp) {
            EXPECT_EQ(url.path(), QStringLiteral("/123")) << "only the digits of the number";
        }
    }
}

TEST(ShareComposeAddress, BodiesAndSharedText) {
    ShareRequest r{.body = QStringLiteral("Body"), .link = QStringLiteral("  ")};
    EXPECT_EQ(emailBody(r), QStringLiteral("Body")) << "no sender: the body alone";
    r.profile.senderEmail = QStringLiteral(" me@x.org ");
    EXPECT_EQ(emailBody(r), QStringLiteral("Body\n\nme@x.org"));
    EXPECT_EQ(socialText(r), QStringLiteral("Body")) << "a blank link is left out";
    r.body.clear();
    r.link = QStringLiteral("https://l");
    EXPECT_EQ(socialText(r), QStringLiteral("https://l"));
}

}  // namespace
