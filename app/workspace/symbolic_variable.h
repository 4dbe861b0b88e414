#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vexa::app {

// A named path that a prompt can use as "&name" (see SymbolicVariableStore::expand).
struct SymbolicVariable {
    static inline const QString kFile = QStringLiteral("file");      // a file
    static inline const QString kBrowse = QStringLiteral("browse");  // a folder to browse
    static inline const QString kSave = QStringLiteral("save");      // a folder to save into

    QString name{};  // compared without regard to case
    QString path{};  // inserted exactly as stored
    QString kind{};  // kFile, kBrowse or kSave

    // The members "name", "path" and "kind". A JSON object has no member order; the store
    // writes the file itself so the order stays name, path, kind.
    QJsonObject toJson() const {
        return QJsonObject{
            {QStringLiteral("name"), name}, {QStringLiteral("path"), path}, {QStringLiteral("kind"), kind}};
    }
    // Missing (or null) name and path read as empty. Files of an older form have no "kind":
    // those take "browse" when "isDirectory" is true and "file" otherwise.
    static SymbolicVariable fromJson(const QJsonObject& json) {
        const QJsonValue kindValue = json.value(QStringLiteral("kind"));
        QString kindText;
        if (kindValue.isUndefined() || kindValue.isNull())
            kindText = json.value(QStringLiteral("isDirectory")).toBool() ? kBrowse : kFile;
        else
            kindText = kindValue.toString();
        return {json.value(QStringLiteral("name")).toString(), json.value(QStringLiteral("path")).toString(),
                kindText};
    }

    bool operator==(const SymbolicVariable&) const = default;
};

}  // namespace vexa::app
