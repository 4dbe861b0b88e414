#include "app/providers/my_ai_profile_store.h"

#include "app/kit/service_error.h"
#include "app/kit/whole_file_rewrite.h"
#include "app/kit/workbook_text.h"
#include "office/regular_file.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"
#include "platform/shared_file_write.h"

#include <QDir>
#include <QMap>
#include <QtDebug>

#include <exception>
#include <stdexcept>

namespace vexa::app {

namespace {

using office::CellValue;
using office::Workbook;

const QString kSlot = QStringLiteral("Slot");
const QString kAiName = QStringLiteral("AI Name");
const QString kCompany = QStringLiteral("Company");
const QString kRecommendedUrl = QStringLiteral("Recommended URL");
const QString kUserUrl = QStringLiteral("User URL");
const QString kCompanyHomepage = QStringLiteral("Company Homepage");
const QString kAssociatedPrimaryAi = QStringLiteral("Associated Primary AI");
const QString kSelected = QStringLiteral("Selected");

const QStringList kHeadings{
    kSlot, kAiName, kCompany, kRecommendedUrl, kUserUrl, kCompanyHomepage, kAssociatedPrimaryAi, kSelected};

// The slot number of a row, or 0 when the row is not a slot.
int slotOf(const QString& text) {
    bool ok = false;
    const int slot = text.toInt(&ok, 10);
    return ok && slot >= 1 && slot <= MyAiProfile::kSlotCount ? slot : 0;
}

MyAiProfile profileFromRow(const HeadingMap& headings, const WorkbookRow& row, int slot) {
    const auto text = [&](const QString& heading) { return headings.text(row, heading).trimmed(); };
    MyAiProfile profile = MyAiProfile::emptySlot(slot);
    profile.aiName = text(kAiName);
    profile.company = text(kCompany);
    profile.recommendedUrl = text(kRecommendedUrl);
    profile.userUrl = text(kUserUrl);
    profile.companyHomepage = text(kCompanyHomepage);
    const QString primary = text(kAssociatedPrimaryAi);
    profile.associatedPrimaryAi = primary.isEmpty() ? MyAiProfile::kDefaultPrimaryAi : primary;
    const QString selected = text(kSelected);
    profile.selected = selected.isEmpty() || selected.toLower() == QLatin1String("true");
    return profile;
}

// The slots of the workbook's bytes; none when they do not read as this workbook.
std::optional<QList<MyAiProfile>> profilesIn(const QByteArray& bytes) {
    const Workbook workbook = Workbook::fromBytes(bytes);
    const office::Sheet* sheet = workbook.sheet(MyAiProfileStore::kSheetName);
    if (!sheet)
        return std::nullopt;
    QMap<int, MyAiProfile> bySlot;
    const QList<WorkbookRow> rows = sheet->rows();
    if (!rows.isEmpty()) {
        const HeadingMap headings =
            HeadingMap::fromRow(rows.first(), HeadingMap::Match::Trimmed, HeadingMap::Duplicates::LastWins);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const int slot = slotOf(headings.text(rows.at(i), kSlot).trimmed());
            if (slot != 0)
                bySlot.insert(slot, profileFromRow(headings, rows.at(i), slot));
        }
    }
    QList<MyAiProfile> profiles;
    for (int slot = 1; slot <= MyAiProfile::kSlotCount; ++slot)
        profiles.append(bySlot.value(slot, MyAiProfile::emptySlot(slot)));
    return profiles;
}

// The slots of the workbook as read (a missing one: empty slots); none when it cannot be read as
// this workbook.
std::optional<QList<MyAiProfile>> profilesOf(const platform::FileContent& content) {
    if (content.status == platform::FileContent::Status::Missing)
        return MyAiProfile::emptySlots();
    try {
        if (!content.ok())
            throw FileSystemError(content.reason);
        return profilesIn(content.bytes);
    } catch (const std::exception& error) {
        qWarning().noquote() << "My AI: the workbook could not be read -" << error.what();
        return std::nullopt;
    }
}

QByteArray encoded(const QList<MyAiProfile>& profiles) {
    Workbook workbook = workbookWithSheet(MyAiProfileStore::kSheetName, kHeadings);
    office::Sheet& sheet = *workbook.sheet(MyAiProfileStore::kSheetName);
    for (int slot = 1; slot <= MyAiProfile::kSlotCount; ++slot) {
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [slot](const MyAiProfile& p) { return p.slot == slot; });
        const MyAiProfile p = found != profiles.end() ? *found : MyAiProfile::emptySlot(slot);
        sheet.appendRow({CellValue::integer(slot), CellValue::text(p.aiName), CellValue::text(p.company),
                         CellValue::text(p.recommendedUrl), CellValue::text(p.userUrl),
                         CellValue::text(p.companyHomepage), CellValue::text(p.associatedPrimaryAi),
                         CellValue::text(p.selected ? QStringLiteral("true") : QStringLiteral("false"))});
    }
    return encodedWorkbook<ServiceError>(workbook, MyAiProfileStore::kEncodeFailedMessage);
}

}  // namespace

std::optional<QString> MyAiProfileStore::file() {
    const auto home = m_home.loadHomePath();
    if (!home)
        return std::nullopt;
    if (!platform::makeSharedFolder(*home).isEmpty())
        throw FileSystemError(
            QStringLiteral("Could not create the project folder %1.").arg(QDir::toNativeSeparators(*home)));
    return VexaHomeService::join(*home, kFileName);
}

QList<MyAiProfile> MyAiProfileStore::readAll() {
    try {
        if (const auto path = file())
            return profilesOf(platform::SharedFile(*path, office::kMaxPackageSize).read())
                .value_or(MyAiProfile::emptySlots());
    } catch (const std::exception& error) {
        qWarning().noquote() << "My AI: the workbook could not be read -" << error.what();
    }
    return MyAiProfile::emptySlots();
}

void MyAiProfileStore::save(const MyAiProfile& profile) {
    if (profile.slot < 1 || profile.slot > MyAiProfile::kSlotCount)
        throw std::out_of_range("My AI slot must be between 1 and 4");
    change([&](QList<MyAiProfile>& profiles) { profiles[profile.slot - 1] = profile; });
}

void MyAiProfileStore::writeAll(const QList<MyAiProfile>& profiles) {
    change([&](QList<MyAiProfile>& stored) { stored = profiles; });
}

// Read, changed and replaced under the workbook's lock: a slot another window saved meanwhile stays.
// A file that does not read as this workbook is the user's to repair or replace: it is never
// written over.
void MyAiProfileStore::change(const std::function<void(QList<MyAiProfile>&)>& edit) {
    const auto path = file();
    if (!path)
        return;
    rewriteSharedFile<QList<MyAiProfile>>(platform::SharedFile(*path, office::kMaxPackageSize),
                                          {profilesOf, kNotWrittenMessage, encoded},
                                          [&](QList<MyAiProfile>& profiles) { return edit(profiles), true; });
}

}  // namespace vexa::app
