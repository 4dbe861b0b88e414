#include "app/communication/communication_profile_dialog.h"
#include "app/communication/email_address.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace vexa::app;
using vexa::test::spin;

namespace {

class CommunicationProfileDialogTest : public ::testing::Test {
protected:
    CommunicationProfileDialogTest() {
        host.resize(900, 700);
        host.show();
    }
    QCoro::Task<std::optional<ShareProfile>> open(ShareProfile profile,
                                                  const QString& language = QStringLiteral("English")) {
        QCoro::Task<std::optional<ShareProfile>> task =
            showCommunicationProfileDialog(&host, std::move(profile), language);
        dialog = host.window()->findChild<CommunicationProfileDialog*>();
        return task;
    }
    QString shownError() const {
        return dialog->errorLabel()->isVisible() ? dialog->errorLabel()->text() : QString();
    }

    QWidget host;
    CommunicationProfileDialog* dialog = nullptr;
};

TEST_F(CommunicationProfileDialogTest, AddressPattern) {
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("ann@example.com"), true},
        {QStringLiteral("  ann@example.com  "), true},
        {QStringLiteral("a@b.c"), true},
        {QStringLiteral("first.last@mail.example.co.uk"), true},
        {QStringLiteral("ann@example"), false},
        {QStringLiteral("@example.com"), false},
        {QStringLiteral("ann@@example.com"), false},
        {QStringLiteral("ann@exa@mple.com"), false},
        {QStringLiteral("ann@example."), false},
        {QStringLiteral("ann smith@example.com"), false},
        {QStringLiteral("ann@exam\u00A0ple.com"), false},  // a no-break space is white space too
        {QStringLiteral("ann@exam\u2028ple.com"), false},
        {QStringLiteral("ann@example.com, bob@example.com"), false},
        {QStringLiteral("josé@exämple.es"), true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isEmailAddress(text), valid) << text.toStdString();
}

TEST_F(CommunicationProfileDialogTest, StartsFromTheProfileAndReturnsItTrimmedWithTheServiceUnchanged) {
    ShareProfile profile;
    profile.senderName = QStringLiteral("Ann");
    profile.senderEmail = QStringLiteral("ann@example.com");
    profile.recipients = {QStringLiteral("bob@example.com")};  // fewer than three
    profile.preferredEmailService = QStringLiteral("Custom email website");
    profile.customEmailUrl = QStringLiteral(" https://mail.example.com/compose ");

    QCoro::Task<std::optional<ShareProfile>> task = open(profile);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(dialog->emailField()->text(), QStringLiteral("ann@example.com"));
    ASSERT_EQ(dialog->recipientFields().size(), 3);
    EXPECT_EQ(dialog->recipientFields().at(0)->text(), QStringLiteral("bob@example.com"));
    EXPECT_EQ(dialog->recipientFields().at(2)->text(), QString());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("communication-profile-recipient-3-label"))->text(),
              QStringLiteral("Remembered Recipient 3"));
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());

    dialog->nameField()->setText(QStringLiteral("  Ann Lee "));
    dialog->emailField()->setText(QStringLiteral(" ann@example.com\t"));
    dialog->recipientFields().at(0)->setText(QStringLiteral("   "));
    dialog->recipientFields().at(2)->setText(QStringLiteral(" cy@example.org "));
    dialog->saveButton()->click();
    const std::optional<ShareProfile> saved = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->senderName, QStringLiteral("Ann Lee"));
    EXPECT_EQ(saved->senderEmail, QStringLiteral("ann@example.com"));
    EXPECT_EQ(saved->recipients, (QStringList{QString(), QString(), QStringLiteral("cy@example.org")}));
    EXPECT_EQ(saved->preferredEmailService, QStringLiteral("Custom email website"));
    EXPECT_EQ(saved->customEmailUrl, QStringLiteral(" https://mail.example.com/compose "));
}

TEST_F(CommunicationProfileDialogTest, AllEmptySavesAnEmptyProfile) {
    QCoro::Task<std::optional<ShareProfile>> task = open(ShareProfile{});
    dialog->saveButton()->click();
    const std::optional<ShareProfile> saved = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, ShareProfile{});
}

// Any one bad address keeps the dialog open with everything as typed; the sender name is
// never tested.
TEST_F(CommunicationProfileDialogTest, ABadAddressAnywhereKeepsTheDialogOpenUntilASaveSucceeds) {
    QCoro::Task<std::optional<ShareProfile>> task = open(ShareProfile{}, QStringLiteral("Español"));
    dialog->nameField()->setText(QStringLiteral("@@@"));
    dialog->recipientFields().at(2)->setText(QStringLiteral("not an address"));
    dialog->saveButton()->click();
    spin();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->state().errorText(), QStringLiteral("Please check every email address."));
    EXPECT_EQ(shownError(), QStringLiteral("Revise todas las direcciones de correo electrónico."));
    EXPECT_EQ(dialog->recipientFields().at(2)->text(), QStringLiteral("not an address"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("@@@"));

    // Fixing the field does not clear the line; only the successful save ends it.
    dialog->recipientFields().at(2)->setText(QStringLiteral("dee@example.net"));
    EXPECT_FALSE(shownError().isEmpty());
    dialog->emailField()->setText(QStringLiteral("me@"));
    dialog->saveButton()->click();
    spin();
    EXPECT_TRUE(dialog->isVisible());
    dialog->emailField()->setText(QStringLiteral("me@example.es"));
    dialog->saveButton()->click();
    const std::optional<ShareProfile> saved = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->senderName, QStringLiteral("@@@"));
    EXPECT_EQ(saved->recipients.at(2), QStringLiteral("dee@example.net"));
}

TEST_F(CommunicationProfileDialogTest, CancelReturnsNothing) {
    QCoro::Task<std::optional<ShareProfile>> task = open(ShareProfile{}, QStringLiteral("繁體中文"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("communication-profile-title"))->text(),
              QStringLiteral("通訊設定檔"));
    dialog->nameField()->setText(QStringLiteral("Changed"));
    dialog->cancelButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

}  // namespace
