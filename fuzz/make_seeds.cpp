// Writes the seed inputs that our own writers make into fuzz/corpus/<target>/, so the
// fuzzers start from files VexaAI itself produces. Run by hand after a format change:
//   build-fuzz/fuzz/bin/fuzz_make_seeds fuzz/corpus

#include "app/kit/app_preferences.h"
#include "app/kit/ui_font_settings.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/my_ai_profile_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/shell/dos_batch_service.h"
#include "app/workspace/docx_document.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/prompt_file_service.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/vocabulary_index_file.h"
#include "app/writing/vsmart_input_service.h"
#include "engine/standard_codec.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/traffic_calls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <limits>

using namespace vexa;

namespace {

QString g_root;

void put(const QString& target, const QString& name, const QByteArray& content) {
    const QDir dir(QDir(g_root).filePath(target));
    QDir().mkpath(dir.path());
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return file.readAll();
}

// The files our stores write in a project, made in a private temporary home.
void projectFileSeeds() {
    const QString project = fuzz::prepareProject();
    platform::ManualClock clock;

    app::ExcelRepository bridge(clock);
    app::ConversationTurn first(QStringLiteral("Héllo <&> 世界"), QStringLiteral("ChatGPT"),
                                QStringLiteral("Hi"),
                                {.threadNumber = 1, .chatTag = QStringLiteral("greeting")});
    app::ConversationTurn second(QStringLiteral("Second\nline"), QStringLiteral("Claude"), QString(),
                                 {.threadNumber = 2});
    bridge_calls::saveSession(bridge, QStringLiteral("/home/u/a.txt\n/home/u/b.png"), QStringLiteral("s1"),
                              app::ExcelRepository::kSendToAiSource, {first, second});
    app::ConversationTurn note(QStringLiteral("A note"), QString(), QString(),
                               {.recordType = app::ConversationTurn::kNote});
    const QString bridgePath = bridge_calls::appendNewNote(bridge, QString(), note, QStringLiteral("s2"));
    put(QStringLiteral("bridge_rows"), QStringLiteral("ours_three_rows.xlsx"), contentOf(bridgePath));
    bridge_calls::saveAnswer(bridge, {.threadNumber = 1,
                                      .savedAt = clock.now(),
                                      .tag = QStringLiteral("greeting"),
                                      .provider = QStringLiteral("ChatGPT"),
                                      .text = QStringLiteral("Hello!\n  • <b>&</b> 世界"),
                                      .startedAt = clock.now().addSecs(2),
                                      .readAt = clock.now().addSecs(9)});
    bridge_calls::saveAnswer(
        bridge, {.threadNumber = 2, .provider = QStringLiteral("Claude"), .text = QStringLiteral("Two")});
    put(QStringLiteral("bridge_answers"), QStringLiteral("ours_two_answers.xlsx"), contentOf(bridgePath));

    app::AiProviderStore providers(clock);
    (void)providers.readAll();
    providers.recordMemory(QStringLiteral("ChatGPT"), QStringLiteral("auto-1"), QStringLiteral("firefox"),
                           QStringLiteral("2"), QStringLiteral("ChatGPT - Firefox"), QStringLiteral("12345"));
    put(QStringLiteral("provider_workbook"), QStringLiteral("ours_with_memory.xlsx"),
        contentOf(*providers.file()));

    app::MyAiProfileStore myAi;
    app::MyAiProfile profile = app::MyAiProfile::emptySlot(3);
    profile.aiName = QStringLiteral("Mistral");
    profile.company = QStringLiteral("Mistral AI");
    profile.recommendedUrl = QStringLiteral("https://chat.mistral.ai/");
    myAi.save(profile);
    put(QStringLiteral("my_ai_workbook"), QStringLiteral("ours_one_slot.xlsx"), contentOf(*myAi.file()));

    {
        app::CustomWordService words(clock);
        words.add(project, QStringLiteral("Kubernetes"));
        put(QStringLiteral("custom_words"), QStringLiteral("ours_seeded_and_added.xlsx"),
            contentOf(*words.ensureFile(project)));
    }

    const QString phrases = QDir(fuzz::prepareHome()).filePath(app::VSmartInputService::kFileName);
    app::VSmartInputService smart(phrases, clock);
    smart.learnPrompt(QStringLiteral("Please summarise the main points briefly"), QStringLiteral("English"));
    smart.learnPrompt(QStringLiteral("Resume los puntos principales"), QStringLiteral("Español"));
    put(QStringLiteral("phrase_workbook"), QStringLiteral("ours_two_languages.xlsx"), contentOf(phrases));

    app::TrafficRepository traffic(clock, nullptr);
    app::TrafficTestObservation observation;
    observation.runId = QStringLiteral("run-1");
    observation.cycleId = QStringLiteral("cycle-1");
    observation.scheduledTime = observation.cycleStart = observation.wakeRequested = clock.now();
    observation.provider = QStringLiteral("Gemini");
    observation.aiFound = clock.now().addMSecs(800);
    observation.test1Dispatch = clock.now().addSecs(2);
    observation.test1ResponseStart = clock.now().addSecs(4);
    observation.test1ResponseComplete = clock.now().addSecs(11);
    observation.test1Result = QStringLiteral("PASS");
    observation.outcome = QStringLiteral("Complete");
    traffic_calls::appendObservation(traffic, observation);
    app::TrafficRecord record;
    record.dispatchedAt = clock.now();
    record.provider = QStringLiteral("ChatGPT");
    record.promptCharacters = 42;
    record.totalDispatchMs = 1300;
    record.result = QStringLiteral("Delivered");
    put(QStringLiteral("traffic_workbook"), QStringLiteral("ours_observation_and_dispatch.xlsx"),
        contentOf(traffic_calls::append(traffic, record)));
    traffic_calls::appendEvent(traffic, {clock.now(), QStringLiteral("run-1"), QStringLiteral("cycle-1"),
                                         QStringLiteral("Gemini"), QStringLiteral("Wake"),
                                         QStringLiteral("OK"), QStringLiteral("found, \"tab 2\"")});
    traffic_calls::appendEvent(traffic, {clock.now(), QStringLiteral("run-1"), QString(), QString(),
                                         QStringLiteral("Cycle"), QStringLiteral("Done"), QString()});
    put(QStringLiteral("traffic_journal"), QStringLiteral("ours_two_events.csv"),
        contentOf(traffic.eventJournal()));

    put(QStringLiteral("prompt_file"), QStringLiteral("ours_standard.xlsx"),
        contentOf(app::PromptFileService().ensureStandardFile()));

    for (const int slot : {1, 3})
        put(QStringLiteral("dos_slots"), QStringLiteral("ours_template_%1.bat").arg(slot),
            app::DosBatchService::templateBytes(QStringLiteral("/home/user/Documents/Demo"), slot));
    put(QStringLiteral("dos_slots"), QStringLiteral("ours_example.bat"),
        app::DosBatchService::exampleBytes(QStringLiteral("/home/user")));
    // The slot-3 file of older versions, which a load renames.
    put(QStringLiteral("dos_slots"), QStringLiteral("older_backup_files.bat"),
        "@echo off\r\nREM Name: BackupFiles\r\nREM Function:\r\nREM WorkingDirectory:\r\n");
}

QByteArray bridgeLikeWorkbook() {
    office::Workbook workbook = office::Workbook::create();
    office::Sheet* sheet = workbook.sheetAt(0);
    sheet->setCell(0, 0, office::CellValue::text(QStringLiteral("Project Ä")));
    sheet->appendRow({office::CellValue::text(QStringLiteral("Thread")),
                      office::CellValue::text(QStringLiteral("Prompt")),
                      office::CellValue::text(QStringLiteral("Done"))});
    sheet->appendRow({office::CellValue::integer(1),
                      office::CellValue::text(QStringLiteral("Héllo 世界\n<&>")),
                      office::CellValue::boolean(true)});
    sheet->appendRow(
        {office::CellValue::number(2.5), office::CellValue::empty(), office::CellValue::boolean(false)});
    workbook.createSheet(QStringLiteral("Second")).setCell(3, 2, office::CellValue::integer(-7));
    return workbook.encode();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 64;
    }
    g_root = QString::fromLocal8Bit(argv[1]);

    put(QStringLiteral("xlsx_workbook"), QStringLiteral("ours_two_sheets.xlsx"), bridgeLikeWorkbook());
    office::Workbook empty = office::Workbook::create();
    put(QStringLiteral("xlsx_workbook"), QStringLiteral("ours_empty.xlsx"), empty.encode());

    const QDateTime created(QDate(2025, 3, 1), QTime(10, 15), Qt::UTC);
    put(QStringLiteral("zip_package"), QStringLiteral("ours_project_guide.docx"),
        app::ProjectGuideDocumentService().build(QStringLiteral("Demo"), QStringLiteral("/home/user/Demo")));
    app::DocxDocument document{QString()};
    document.addParagraph(QStringLiteral("Prompt: a & b < c"));
    document.addParagraph(QString());
    document.addParagraph(QStringLiteral("Response:\tline"));
    put(QStringLiteral("zip_package"), QStringLiteral("ours_session.docx"),
        document.package(QStringLiteral("Chat"), created));
    put(QStringLiteral("zip_package"), QStringLiteral("ours_workbook.xlsx"), bridgeLikeWorkbook());

    using engine::EncodableList;
    using engine::EncodableMap;
    using engine::EncodableValue;
    const EncodableValue nested = EncodableMap{
        {QStringLiteral("text"), EncodableValue(QStringLiteral("ü ✓"))},
        {QStringLiteral("flag"), EncodableValue(true)},
        {QStringLiteral("small"), EncodableValue(std::int32_t(-5))},
        {QStringLiteral("big"), EncodableValue(std::int64_t(1) << 40)},
        {QStringLiteral("real"), EncodableValue(0.25)},
        {QStringLiteral("bytes"), EncodableValue(QByteArray("\x00\x01\xff", 3))},
        {QStringLiteral("list"),
         EncodableValue(EncodableList{EncodableValue(), EncodableValue(QStringLiteral("x"))})},
        {QStringLiteral("ints"), EncodableValue(engine::Int32List{1, 2})},
        {QStringLiteral("longs"), EncodableValue(engine::Int64List{3})},
        {QStringLiteral("doubles"), EncodableValue(engine::Float64List{1.5})},
    };
    put(QStringLiteral("standard_codec"), QStringLiteral("value_map"), engine::codec::encodeValue(nested));
    put(QStringLiteral("standard_codec"), QStringLiteral("method_call"),
        engine::codec::encodeMethodCall({QStringLiteral("getBounds"), nested}));
    put(QStringLiteral("standard_codec"), QStringLiteral("reply_success"),
        engine::codec::encodeReply(engine::MethodReply::success(EncodableValue(QStringLiteral("ok")))));
    put(QStringLiteral("standard_codec"), QStringLiteral("reply_error"),
        engine::codec::encodeReply(engine::MethodReply::error(
            QStringLiteral("bad_arguments"), QStringLiteral("no map"), EncodableValue(std::int32_t(3)))));

    platform::PreferenceMap preferences{
        {QStringLiteral("ui\\theme"), platform::PreferenceValue(QStringLiteral("dark"))},
        {QStringLiteral("share/enabled"), platform::PreferenceValue(true)},
        {QStringLiteral("count:big"), platform::PreferenceValue(qint64(9007199254740993))},
        {QStringLiteral("scale.x"), platform::PreferenceValue(20.0)},
        {QStringLiteral("nan"), platform::PreferenceValue(std::numeric_limits<double>::quiet_NaN())},
        {QStringLiteral("list"),
         platform::PreferenceValue(QStringList{QStringLiteral("a"), QStringLiteral("b")})},
    };
    put(QStringLiteral("preference_store"), QStringLiteral("ours_all_types.json"),
        platform::PreferenceStore::serialize(preferences));
    put(QStringLiteral("preference_store"), QStringLiteral("ours_empty.json"),
        platform::PreferenceStore::serialize({}));

    for (const double scale : {1.0, 0.85, 1.2})
        put(QStringLiteral("ui_font_scale"), QStringLiteral("ours_%1").arg(scale),
            app::UiFontSettings::formatScale(scale).toUtf8());
    int n = 0;
    for (const char* language : {"English", "Español", "العربية"})
        put(QStringLiteral("ui_language"), QStringLiteral("ours_%1").arg(++n), language);
    for (const char* caret : {"0", "12", "-3"})
        put(QStringLiteral("recovery_caret"), QStringLiteral("ours_%1").arg(QLatin1String(caret)), caret);

    {
        // A stamped draft's record as a save over an older one leaves it, beside the text the
        // recovery_stamp target writes; and the bare stamp of older versions.
        fuzz::prepareHome();
        platform::ManualClock clock(created);
        const QString key = QStringLiteral("fuzz-stamped");
        const qint64 stamp = created.toMSecsSinceEpoch();
        app::RecoveryStore::writeTextIfNewer(key, QStringLiteral("older"), 2, stamp - 1000, clock);
        app::RecoveryStore::writeTextIfNewer(key, QStringLiteral("draft"), 1, stamp, clock);
        const QString text = app::RecoveryStore::textFile(key);
        put(QStringLiteral("recovery_stamp"), QStringLiteral("ours_record"),
            contentOf(text.left(text.size() - 4) + QStringLiteral(".stamp.txt")));
        put(QStringLiteral("recovery_stamp"), QStringLiteral("older_bare_stamp"),
            QByteArray::number(stamp) + '\n');
    }

    put(QStringLiteral("symbolic_variables"), QStringLiteral("ours_list.json"),
        app::SymbolicVariableStore::encode(
            {{QStringLiteral("docs"), QStringLiteral("/home/u/Documents"), app::SymbolicVariable::kBrowse},
             {QStringLiteral("Report_1"), QStringLiteral("/tmp/\"r\".txt"), app::SymbolicVariable::kFile}}));
    put(QStringLiteral("symbolic_variables"), QStringLiteral("older_form.json"),
        R"([{"name": "out", "path": "/srv", "isDirectory": true}, {"name": "x", "path": null}])");

    QStringList records;
    for (const app::ScheduledShare& entry :
         {app::ScheduledShare{QStringLiteral("0b6f3c1e-6a8e-4c5e-9d55-2f6f1f0a7b11"),
                              QStringLiteral("Stand-up: 50% done & ✓"), created, QStringLiteral("Weekdays"),
                              true},
          app::ScheduledShare{QStringLiteral("9a1d2e3f-0000-4000-8000-000000000001"),
                              QStringLiteral("line\nbreak"), created.addDays(-40000),
                              QStringLiteral("Every 15 Minutes"), false}})
        records.append(app::ScheduledShareService::encodeRecord(entry));
    put(QStringLiteral("scheduled_shares"), QStringLiteral("ours_two_records"),
        records.join(QLatin1Char('\n')).toUtf8());
    put(QStringLiteral("reminder_leases"), QStringLiteral("ours_two_leases.json"),
        app::ScheduledShareService::encodeLeases(
            {{QStringLiteral("0b6f3c1e-6a8e-4c5e-9d55-2f6f1f0a7b11"), created.toMSecsSinceEpoch(),
              app::ReminderHolder{4242, QStringLiteral("8c1f0e7a-boot"), 123456},
              created.toMSecsSinceEpoch() + 5},
             {QStringLiteral("second"), -1, app::ReminderHolder{7, QString(), std::nullopt}, 0}}));

    // The index copy of the workbook the vocabulary_index target names.
    put(QStringLiteral("vocabulary_index"), QStringLiteral("ours_three_words.index"),
        app::VocabularyIndexFile::encode(
            QStringLiteral("/fuzz/Custom_Words.xlsx"),
            app::FileStamp{.device = 1, .inode = 77, .size = 4096, .modifiedNs = 1700000000123456789},
            {{QStringLiteral("kube"), QStringLiteral("Kubernetes"), 0.5, 1.0},
             {QStringLiteral("naïve"), QStringLiteral("naïve"), 0.25, 0.0},
             {QStringLiteral("世界"), QStringLiteral("世界"), 1e-9, 3.5}}));

    const EncodableValue activation = EncodableMap{
        {QStringLiteral("success"), EncodableValue(true)},
        {QStringLiteral("selectedTitle"), EncodableValue(QStringLiteral("ChatGPT — Firefox"))},
        {QStringLiteral("browser"), EncodableValue(QStringLiteral("firefox"))},
        {QStringLiteral("windowHandle"), EncodableValue(std::int64_t(1) << 33)},
        {QStringLiteral("selectedTabIndex"), EncodableValue(std::int32_t(2))},
        {QStringLiteral("logs"),
         EncodableValue(EncodableList{
             EncodableValue(EncodableMap{{QStringLiteral("step"), EncodableValue(QStringLiteral("Find"))},
                                         {QStringLiteral("result"), EncodableValue(1.5)}}),
             EncodableValue(QStringLiteral("not a map"))})},
    };
    put(QStringLiteral("channel_reply"), QStringLiteral("activation"),
        engine::codec::encodeReply(engine::MethodReply::success(activation)));
    const EncodableValue bounds = EncodableMap{{QStringLiteral("success"), EncodableValue(true)},
                                               {QStringLiteral("x"), EncodableValue(std::int32_t(-8))},
                                               {QStringLiteral("y"), EncodableValue(0.5)},
                                               {QStringLiteral("width"), EncodableValue(std::int64_t(1920))},
                                               {QStringLiteral("height"), EncodableValue()}};
    put(QStringLiteral("channel_reply"), QStringLiteral("bounds"),
        engine::codec::encodeReply(engine::MethodReply::success(bounds)));
    put(QStringLiteral("channel_reply"), QStringLiteral("error"),
        engine::codec::encodeReply(engine::MethodReply::error(QStringLiteral("ACTIVATION_FAILED"),
                                                              QStringLiteral("Window vanished\n  at step 3"),
                                                              EncodableValue())));
    put(QStringLiteral("channel_reply"), QStringLiteral("no_value"),
        engine::codec::encodeReply(engine::MethodReply::success(EncodableValue())));

    projectFileSeeds();
    return 0;
}
