#include "app/workspace/symbolic_variable_store.h"

#include "app/kit/json_text.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/whole_file_rewrite.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vexa::app {

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isWordChar(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

// An absent or null member counts as absent.
bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// Why the decoded document is not a list of variables; empty when it is one.
QString shapeProblem(const QJsonDocument& document) {
    if (!document.isArray())
        return QStringLiteral("it does not hold a list of variables");
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString entry = QStringLiteral("entry %1").arg(i + 1);
        if (!array.at(i).isObject())
            return entry + QStringLiteral(" is not a variable");
        const QJsonObject object = array.at(i).toObject();
        for (const char* member : {"name", "path", "kind"}) {
            const QJsonValue value = object.value(QLatin1String(member));
            if (!isAbsent(value) && !value.isString())
                return QStringLiteral("%1 has a \"%2\" that is not text").arg(entry, QLatin1String(member));
        }
        const QJsonValue isDirectory = object.value(QLatin1String("isDirectory"));
        if (!isAbsent(isDirectory) && !isDirectory.isBool())
            return entry + QStringLiteral(" has an \"isDirectory\" that is not true or false");
    }
    return {};
}

QString problemSentence(const QString& path, const QString& reason) {
    return QStringLiteral(
               "The symbolic variables file %1 could not be read: %2. It is left as it is; repair or "
               "replace it to save the variables again.")
        .arg(QDir::toNativeSeparators(path), reason);
}

// One window's change from `base` to `wanted`, made onto the file as it is now: as it stands when
// nobody else changed it, else only what this window removed goes and what it added comes after.
QList<SymbolicVariable> merged(QList<SymbolicVariable> now, const QList<SymbolicVariable>& base,
                               const QList<SymbolicVariable>& wanted) {
    if (now == base)
        return wanted;
    for (const SymbolicVariable& variable : base)
        if (!wanted.contains(variable))
            now.removeOne(variable);
    for (const SymbolicVariable& variable : wanted)
        if (!base.contains(variable) && !now.contains(variable))
            now.append(variable);
    return now;
}

const QString kKeptKind = QStringLiteral("symbolic-variables");

QString notSavedMessage(const QString& path) {
    return QStringLiteral("%1 could not be read, so the symbolic variables were not saved; the file was left "
                          "unchanged. Repair or replace it to save them again.")
        .arg(QDir::toNativeSeparators(path));
}

}  // namespace

QString SymbolicVariableStore::path() {
    const QString folder = QDir(platform::StandardFolders::documents()).filePath(QStringLiteral("VexaAI"));
    return QDir(folder).filePath(kFileName);
}

namespace {

SymbolicVariableStore::Contents decode(const platform::FileContent& input, const QString& path) {
    if (input.status == platform::FileContent::Status::Missing)
        return {};
    if (!input.ok())
        return {{}, problemSentence(path, input.reason)};
    QByteArray bytes = input.bytes;

    // Editors on other systems like to add a byte-order mark; it is not part of the JSON.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // An empty file holds nothing that could be lost.
    if (bytes.trimmed().isEmpty())
        return {};

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {{},
                problemSentence(path, QStringLiteral("it is not valid JSON (%1 at byte %2)")
                                          .arg(error.errorString())
                                          .arg(error.offset))};
    if (const QString problem = shapeProblem(document); !problem.isEmpty())
        return {{}, problemSentence(path, problem)};

    SymbolicVariableStore::Contents contents;
    for (const QJsonValue& value : document.array()) {
        SymbolicVariable variable = SymbolicVariable::fromJson(value.toObject());
        if (!variable.name.isEmpty() && !variable.path.isEmpty())
            contents.variables.append(variable);
    }
    return contents;
}

// A file this program cannot read may hold the user's only copy of their variables.
WholeFileFormat<QList<SymbolicVariable>> formatOf(const QString& path) {
    const auto readable = [path](const platform::FileContent& input) {
        SymbolicVariableStore::Contents now = decode(input, path);
        return now.problem.isEmpty() ? std::optional(now.variables) : std::nullopt;
    };
    return {readable, notSavedMessage(path), SymbolicVariableStore::encode};
}

// A kept edit: the list it was made from and the new one, in the file's own form, parted by a NUL
// (as it stands escaped in the file's text).
void applyEdit(const QString& path, QList<SymbolicVariable>& list, const QByteArray& kept) {
    const auto listOf = [&path](const QByteArray& bytes) {
        return decode({platform::FileContent::Status::Ok, bytes, {}}, path).variables;
    };
    const qsizetype cut = kept.indexOf('\0');
    list = merged(list, listOf(kept.left(cut)), listOf(kept.mid(cut + 1)));
}

}  // namespace

// Any window that reads the variables writes the edits another window kept behind a lock now free.
const bool SymbolicVariableStore::kKeptWriterRegistered =
    registerKeptMerge(kKeptKind, kMaxFileSize, [](const QString& path) {
        return keptRewrite<QList<SymbolicVariable>>(
            formatOf(path),
            [path](QList<SymbolicVariable>& list, const QByteArray& kept) { applyEdit(path, list, kept); });
    });

SymbolicVariableStore::Contents SymbolicVariableStore::inspect() const {
    const platform::SharedFile shared = file();
    const QString path = shared.path();
    Contents contents = *sharedFileCache<Contents>(path).get(
        shared, [&](const platform::FileContent& input) { return decode(input, path); });
    m_seen->setBase(contents.variables);
    return contents;
}

void SymbolicVariableStore::writeAll(const QList<SymbolicVariable>& variables) const {
    platform::SharedFile shared = file();
    const QString path = shared.path();
    // The change: the list it was made from and the new one (applyEdit).
    const QByteArray change = encode(m_seen->baseNow()) + '\0' + encode(variables);
    rewriteSharedFileKeeping<QList<SymbolicVariable>>(
        shared, kKeptKind, change, formatOf(path),
        [path](QList<SymbolicVariable>& list, const QByteArray& kept) { applyEdit(path, list, kept); });
    m_seen->setBase(variables);
}

QByteArray SymbolicVariableStore::encode(const QList<SymbolicVariable>& variables) {
    if (variables.isEmpty())
        return QByteArrayLiteral("[]");
    QString out = QStringLiteral("[\n");
    for (qsizetype i = 0; i < variables.size(); ++i) {
        const SymbolicVariable& v = variables.at(i);
        out += QStringLiteral("  {\n    \"name\": ");
        out += jsonText(v.name);
        out += QStringLiteral(",\n    \"path\": ");
        out += jsonText(v.path);
        out += QStringLiteral(",\n    \"kind\": ");
        out += jsonText(v.kind);
        out += i + 1 < variables.size() ? QStringLiteral("\n  },\n") : QStringLiteral("\n  }\n");
    }
    out += u']';
    return out.toUtf8();
}

QString SymbolicVariableStore::expand(const QString& text, const QList<SymbolicVariable>& variables) {
    QHash<QString, QString> paths;
    for (const SymbolicVariable& variable : variables)
        paths.insert(variable.name.toLower(), variable.path);
    if (paths.isEmpty())
        return text;

    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'&' || i + 1 >= text.size() || !isAsciiLetter(text.at(i + 1))) {
            result += text.at(i++);
            continue;
        }
        qsizetype end = i + 2;
        while (end < text.size() && isWordChar(text.at(end)))
            ++end;
        const QString word = text.mid(i + 1, end - i - 1);
        const auto found = paths.constFind(word.toLower());
        result += found != paths.constEnd() ? *found : text.mid(i, end - i);
        i = end;
    }
    return result;
}

}  // namespace vexa::app
