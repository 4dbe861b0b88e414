// Writes the seed inputs that our own writers make into fuzz/corpus/<target>/, so the
// fuzzers start from files VexaAI itself produces. Run by hand after a format change:
//   build-fuzz/fuzz/bin/fuzz_make_seeds fuzz/corpus

#include "app/workspace/docx_document.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/kit/ui_font_settings.h"
#include "engine/standard_codec.h"
#include "office/xlsx_workbook.h"
#include "platform/preference_store.h"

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

    put(QStringLiteral("symbolic_variables"), QStringLiteral("ours_list.json"),
        app::SymbolicVariableStore::encode(
            {{QStringLiteral("docs"), QStringLiteral("/home/u/Documents"), app::SymbolicVariable::kBrowse},
             {QStringLiteral("Report_1"), QStringLiteral("/tmp/\"r\".txt"), app::SymbolicVariable::kFile}}));
    put(QStringLiteral("symbolic_variables"), QStringLiteral("older_form.json"),
        R"([{"name": "out", "path": "/srv", "isDirectory": true}, {"name": "x", "path": null}])");
    return 0;
}
