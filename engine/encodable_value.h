#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace vexa::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<QString, EncodableValue>;
using Int32List = std::vector<std::int32_t>;
using Int64List = std::vector<std::int64_t>;
using Float64List = std::vector<double>;

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString, QByteArray, EncodableList,
                 EncodableMap, Int32List, Int64List, Float64List>;

// One value of the standard method codec. Every value crossing a method channel is
// one of these, copied whole: neither side keeps a reference to the other's data.
class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;

    EncodableValue() = default;
    // A string literal is text, never a bool.
    EncodableValue(const char* utf8) : EncodableVariant(QString::fromUtf8(utf8)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    template <typename T> const T* getIf() const {
        return std::get_if<T>(static_cast<const EncodableVariant*>(this));
    }
    template <typename T> T* getIf() { return std::get_if<T>(static_cast<EncodableVariant*>(this)); }

    const EncodableMap* asMap() const { return getIf<EncodableMap>(); }
    const EncodableList* asList() const { return getIf<EncodableList>(); }
    const QString* asString() const { return getIf<QString>(); }

    // Looks a key up when this value is a map; null otherwise.
    const EncodableValue* find(const QString& key) const;

    // A short description for logs and test failures.
    QString debugString() const;
};

bool operator==(const EncodableValue& a, const EncodableValue& b);
inline bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }

}  // namespace vexa::engine
