#include "app/communication/share_dialog.h"

#include "tests/app/support/recording_shell.h"
#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vexa::app;
using vexa::test::spin;

namespace {

const QString kEnglish = QStringLiteral("English");

ShareProfile profile() {
    return ShareProfile{
        .senderName = QStringLiteral("Ann"),
        .senderEmail = QStringLiteral("ann@example.com"),
        .recipients = {QStringLiteral("bob@example.com"), QString(), QStringLiteral("not-an-address")},
        .preferredEmailService = ShareProfile::kGmailWeb,
        .customEmailUrl = QStringLiteral("mail.example.com")};
}

TEST(ShareDialogState, OpensWithTheProfileAndTheMessage) {
    ShareDialogState s(profile(), QStringLiteral("Hello"), kEnglish, nullptr);
    EXPECT_EQ(s.senderName, QStringLiteral("Ann"));
    EXPECT_EQ(s.recipients[0], QStringLiteral("bob@example.com"));
    EXPECT_EQ(s.subject, QStringLiteral("Shared from VexaAI"));
    EXPECT_EQ(s.message, QStringLiteral("Hello"));
    EXPECT_EQ(s.service(), QStringLiteral("Email"));
    EXPECT_EQ(s.emailService(), ShareProfile::kGmailWeb);
    EXPECT_FALSE(s.recipientChecked[0] || s.recipientChecked[1] || s.recipientChecked[2]);
    EXPECT_TRUE(s.to.isEmpty() && s.cc.isEmpty() && s.attachments().isEmpty());
    EXPECT_FALSE(s.errorText());
    EXPECT_EQ(s.profile(), profile());

    s.senderName = QStringLiteral("  Ann B ");
    s.recipients[1] = QStringLiteral(" c@d.org ");
    s.setEmailService(std::nullopt);
    ShareProfile expected = profile();
    expected.senderName = QStringLiteral("Ann B");
    expected.recipients[1] = QStringLiteral("c@d.org");
    expected.preferredEmailService = ShareProfile::kDefaultEmailService;
    EXPECT_EQ(s.profile(), expected);
}

TEST(ShareDialogState, AddressTest) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"ann@example.com", true},
        {"  ann@mail.example.co.uk ", true},
        {"a@b.c", true},
        {"ann@example", false},
        {"ann @example.com", false},
        {"ann@@example.com", false},
        {"@example.com", false},
        {"ann@.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareDialogState::validEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// Each check in its order; the first that fails names itself and keeps the dialog open.
TEST(ShareDialogState, ContinueRefusesInTheOrderOfItsChecks) {
    const struct {
        const char* name;
        std::function<void(ShareDialogState&)> arrange;
        const char* error;
    } cases[] = {
        {"custom site missing, before a wrong sender",
         [](ShareDialogState& s) {
             s.setEmailService(ShareProfile::kCustomEmailWebsite);
             s.customEmailUrl = QStringLiteral("  ");
             s.senderEmail = QStringLiteral("wrong");
         },
         "Enter the custom email website address."},
        {"sender", [](ShareDialogState& s) { s.senderEmail = QStringLiteral("ann@example"); },
         "Please check the sender email address."},
        {"to", [](ShareDialogState& s) { s.to = QStringLiteral("a@b.co;; c@d"); },
         "Please check the To address."},
        {"cc", [](ShareDialogState& s) { s.cc = QStringLiteral("x@y.com, bad"); },
         "Please check the CC address."},
        {"bcc", [](ShareDialogState& s) { s.bcc = QStringLiteral("x y@z.com"); },
         "Please check the BCC address."},
        {"ticked empty slot",
         [](ShareDialogState& s) {
             s.recipientChecked[0] = true;
             s.recipientChecked[1] = true;
         },
         "Please check Recipient 2."},
    };
    for (const auto& c : cases) {
        ShareDialogState s(profile(), QStringLiteral("Hello"), kEnglish, nullptr);
        c.arrange(s);
        EXPECT_EQ(s.checkedRequest(), std::nullopt) << c.name;
        EXPECT_EQ(s.errorText(), QString::fromUtf8(c.error)) << c.name;
    }

    ShareDialogState blank(profile(), QStringLiteral(" \n\t "), kEnglish, nullptr);
    EXPECT_FALSE(blank.canContinue());
    EXPECT_EQ(blank.checkedRequest(), std::nullopt);
    EXPECT_FALSE(blank.errorText()) << "an empty message does nothing";

    // Other services test no address, even with text left from Email; changing the service
    // clears the error line.
    ShareDialogState social(profile(), QStringLiteral("Hello"), kEnglish, nullptr);
    social.to = QStringLiteral("junk");
    social.recipientChecked[2] = true;
    social.checkedRequest();
    ASSERT_TRUE(social.errorText());
    social.setService(ShareRequest::kWhatsApp);
    EXPECT_FALSE(social.errorText());
    const std::optional<ShareRequest> request = social.checkedRequest();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->recipients.isEmpty());
}

TEST(ShareDialogState, TheRequestCarriesTheFormAsTheChatCenterNeedsIt) {
    vexa::test::RecordingShell shell;
    ShareDialogState s(profile(), QStringLiteral("  Hello\n"), kEnglish, &shell);
    s.to = QStringLiteral(" a@b.co, ;c@d.org; ");
    s.recipientChecked[0] = true;
    s.recipientChecked[2] = false;  // never tested while unticked
    s.cc = QStringLiteral(" x@y.com ; z@w.com ");
    s.subject = QStringLiteral("   ");
    s.link = QStringLiteral(" https://a.b ");
    s.phoneNumber = QStringLiteral("+1 (555) 123-4567");
    s.addAttachments({QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b.pdf")});
    s.addAttachments({QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/c.pdf")});
    const std::optional<ShareRequest> r = s.checkedRequest();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->service, QStringLiteral("Email"));
    EXPECT_EQ(r->destination, ShareProfile::kGmailWeb);
    EXPECT_EQ(r->recipients, (QStringList{QStringLiteral("a@b.co"), QStringLiteral("c@d.org"),
                                          QStringLiteral("bob@example.com")}));
    EXPECT_EQ(r->cc, QStringLiteral("x@y.com ; z@w.com"));
    EXPECT_EQ(r->subject, QStringLiteral("Shared from VexaAI"));
    EXPECT_EQ(r->body, QStringLiteral("Hello"));
    EXPECT_EQ(r->link, QStringLiteral("https://a.b"));
    EXPECT_EQ(r->phone, QStringLiteral("15551234567"));
    EXPECT_EQ(r->attachments, (QStringList{QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b.pdf"),
                                           QStringLiteral("/home/u/c.pdf")}));
    EXPECT_EQ(r->profile, s.profile());
    s.phoneNumber = QStringLiteral("call me");
    EXPECT_EQ(s.checkedRequest()->phone, QString());

    // A custom site: kept when it is a web address in any case, else made one.
    s.setEmailService(ShareProfile::kCustomEmailWebsite);
    const struct {
        const char* typed;
        const char* destination;
    } sites[] = {{"HTTPS://MAIL.EXAMPLE.COM", "HTTPS://MAIL.EXAMPLE.COM"},
                 {" http://mail.example.com/x ", "http://mail.example.com/x"},
                 {"mail.example.com", "https://mail.example.com"},
                 {"httpbin.org", "https://httpbin.org"}};
    for (const auto& site : sites) {
        s.customEmailUrl = QString::fromUtf8(site.typed);
        EXPECT_EQ(s.checkedRequest()->destination, QString::fromUtf8(site.destination)) << site.typed;
    }

    s.openAttachmentLocation(QStringLiteral("/home/u/a.pdf"));
    EXPECT_EQ(shell.shownFiles, QList<QString>{QStringLiteral("/home/u/a.pdf")});
    EXPECT_FALSE(s.errorText());
    shell.succeeds = false;
    s.openAttachmentLocation(QStringLiteral("/home/u/a.pdf"));
    EXPECT_EQ(s.errorText(), QStringLiteral("The file location could not be opened."));
    s.removeAttachment(QStringLiteral("/home/u/b.pdf"));
    EXPECT_EQ(s.attachments(),
              (QStringList{QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/c.pdf")}));
}

class ShareDialogTest : public ::testing::Test {
protected:
    ShareDialogTest() {
        host.resize(900, 800);
        host.show();
    }
    QCoro::Task<std::optional<ShareRequest>> open(const QString& message) {
        QCoro::Task<std::optional<ShareRequest>> task =
            showShareDialog(&host, profile(), message, kEnglish, projectFolder.path(), &shell);
        dialog = host.window()->findChild<ShareDialog*>();
        return task;
    }
    template <typename T> T* find(const char* name) const {
        T* child = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void choose(const char* box, const QString& value) {
        auto* combo = find<QComboBox>(box);
        const int index = combo->findData(value);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static QDialog* confirmation() {
        spin(3);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == ShareDialog::kConfirmDialogKey && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }

    QTemporaryDir projectFolder;
    QWidget host;
    vexa::test::RecordingShell shell;
    QPointer<ShareDialog> dialog;
};

TEST_F(ShareDialogTest, SectionsFollowTheServiceAndContinueFollowsTheMessage) {
    QCoro::Task<std::optional<ShareRequest>> task = open(QStringLiteral(" \n "));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("draggable-dialog-title-text"))->text(),
              QStringLiteral("Share Now…"));
    auto* next = find<QPushButton>("share-continue");
    EXPECT_EQ(next->text(), QStringLiteral("Continue with Email…"));
    EXPECT_FALSE(next->isEnabled());
    find<QPlainTextEdit>("share-message")->insertPlainText(QStringLiteral("x"));
    EXPECT_TRUE(next->isEnabled());

    EXPECT_TRUE(find<QWidget>("share-email-section")->isVisibleTo(dialog));
    EXPECT_FALSE(find<QWidget>("share-custom-section")->isVisibleTo(dialog));
    EXPECT_FALSE(find<QWidget>("share-phone-section")->isVisibleTo(dialog));
    EXPECT_FALSE(find<QWidget>("share-link-section")->isVisibleTo(dialog));
    choose("share-email-service", ShareProfile::kCustomEmailWebsite);
    EXPECT_TRUE(find<QWidget>("share-custom-section")->isVisibleTo(dialog));

    QTest::keyClicks(find<QLineEdit>("share-to"), QStringLiteral("bad"));
    next->click();
    EXPECT_EQ(find<QLabel>("share-error")->text(), QStringLiteral("Please check the To address."));
    choose("share-service", ShareRequest::kWhatsApp);
    EXPECT_TRUE(find<QLabel>("share-error")->isHidden()) << "a new service clears the error";
    EXPECT_FALSE(find<QWidget>("share-email-section")->isVisibleTo(dialog));
    EXPECT_TRUE(find<QWidget>("share-phone-section")->isVisibleTo(dialog));
    EXPECT_EQ(next->text(), QStringLiteral("Continue with WhatsApp…"));
    choose("share-service", ShareRequest::kFacebook);
    EXPECT_TRUE(find<QWidget>("share-link-section")->isVisibleTo(dialog));
    EXPECT_EQ(find<QLineEdit>("share-to")->text(), QStringLiteral("bad")) << "hidden fields keep their text";

    find<QPushButton>("share-cancel")->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(ShareDialogTest, EachChoiceListOpensJustUnderItsField) {
    QCoro::Task<std::optional<ShareRequest>> task = open(QStringLiteral("Hello"));
    ASSERT_NE(dialog, nullptr);
    spin();
    for (const char* name : {"share-service", "share-email-service"}) {
        auto* field = find<QComboBox>(name);
        field->showPopup();
        spin();
        const QWidget* list = field->view()->window();
        ASSERT_TRUE(list->isVisible()) << name;
        EXPECT_EQ(list->geometry().topLeft(), field->mapToGlobal(QPoint(0, field->height()))) << name;
        field->hidePopup();
    }
    find<QPushButton>("share-cancel")->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(ShareDialogTest, SeveralRecipientsAreConfirmedFirst) {
    QCoro::Task<std::optional<ShareRequest>> task = open(QStringLiteral("Hello"));
    QTest::keyClicks(find<QLineEdit>("share-to"), QStringLiteral("a@b.co"));
    find<QCheckBox>("share-recipient-check-1")->setChecked(true);
    find<QPushButton>("share-continue")->click();
    QDialog* confirm = confirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel*>(QStringLiteral("share-confirm-text"))->text(),
              QStringLiteral(
                  "You are sharing this message with 2 recipients:\n\na@b.co\nbob@example.com\n\nContinue?"));
    confirm->findChild<QPushButton*>(QStringLiteral("share-confirm-cancel"))->click();
    spin();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "not confirmed: the Share dialog stays, silently";
    EXPECT_TRUE(find<QLabel>("share-error")->isHidden());

    // A click outside the confirmation, here on the Share dialog's corner, closes it the same way.
    find<QPushButton>("share-continue")->click();
    ASSERT_NE(confirmation(), nullptr);
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(confirmation(), nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    find<QPushButton>("share-continue")->click();
    confirm = confirmation();
    ASSERT_NE(confirm, nullptr);
    confirm->findChild<QPushButton*>(QStringLiteral("share-confirm-continue"))->click();
    const std::optional<ShareRequest> request = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->recipients.size(), 2);
}

TEST_F(ShareDialogTest, OneRecipientClosesAtOnceAndAttachmentsAreListed) {
    QCoro::Task<std::optional<ShareRequest>> task = open(QStringLiteral("Hello"));
    dialog->state().addAttachments({QStringLiteral("/home/u/docs/report.pdf")});
    spin(3);
    EXPECT_EQ(find<QLabel>("share-attachment-name")->text(), QStringLiteral("report.pdf"));
    // The file's mark and its buttons show their icons.
    QWidget* row = find<QWidget>("share-attachment");
    const QList<QLabel*> labels = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_GE(vexa::test::iconContrast(labels.first()).ratio, vexa::test::kReadableIcon) << "file mark";
    for (const char* name : {"share-attachment-open", "share-attachment-remove"})
        EXPECT_GE(vexa::test::iconContrast(find<QToolButton>(name)).ratio, vexa::test::kReadableIcon) << name;
    find<QToolButton>("share-attachment-open")->click();
    EXPECT_EQ(shell.shownFiles, QList<QString>{QStringLiteral("/home/u/docs/report.pdf")});

    find<QPushButton>("share-add-file")->click();
    spin(3);
    auto* picker = dialog->findChild<QFileDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Add File…"));
    EXPECT_EQ(picker->directory().absolutePath(), QDir(projectFolder.path()).absolutePath())
        << "it starts in the project's folder";
    picker->reject();
    spin(3);
    EXPECT_EQ(dialog->state().attachments().size(), 1) << "a cancelled pick changes nothing";

    QTest::keyClicks(find<QLineEdit>("share-to"), QStringLiteral("a@b.co"));
    find<QPushButton>("share-continue")->click();
    const std::optional<ShareRequest> request = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->recipients, QStringList{QStringLiteral("a@b.co")});
    EXPECT_EQ(request->attachments, QStringList{QStringLiteral("/home/u/docs/report.pdf")});
}

}  // namespace
