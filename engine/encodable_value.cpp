#include "engine/encodable_value.h"

#include <QStringList>

namespace vexa::engine {

const EncodableValue* EncodableValue::find(const QString& key) const {
    const EncodableMap* map = asMap();
    if (!map)
        return nullptr;
    auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

namespace {
template <typename List> QString numberListString(const List& list) {
    QStringList parts;
    for (auto v : list)
        parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}
}  // namespace

QString EncodableValue::debugString() const {
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(bool v) const { return v ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(std::int32_t v) const { return QString::number(v); }
        QString operator()(std::int64_t v) const { return QString::number(v) + QLatin1Char('L'); }
        QString operator()(double v) const { return QString::number(v, 'g', 17); }
        QString operator()(const QString& v) const { return QLatin1Char('"') + v + QLatin1Char('"'); }
        QString operator()(const QByteArray& v) const { return QStringLiteral("bytes(%1)").arg(v.size()); }
        QString operator()(const EncodableList& v) const {
            QStringList parts;
            for (const auto& item : v)
                parts << item.debugString();
            return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
        }
        QString operator()(const EncodableMap& v) const {
            QStringList parts;
            for (const auto& [key, item] : v)
                parts << key + QLatin1String(": ") + item.debugString();
            return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
        }
        QString operator()(const Int32List& v) const { return numberListString(v); }
        QString operator()(const Int64List& v) const { return numberListString(v); }
        QString operator()(const Float64List& v) const { return numberListString(v); }
    };
    return std::visit(Visitor{}, static_cast<const EncodableVariant&>(*this));
}

bool operator==(const EncodableValue& a, const EncodableValue& b) {
    return static_cast<const EncodableVariant&>(a) == static_cast<const EncodableVariant&>(b);
}

}  // namespace vexa::engine
