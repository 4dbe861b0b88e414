#include "app/kit/vexa_window_bounds.h"

#include <stdexcept>

namespace vexa::app {

namespace {

double coordinate(const engine::EncodableMap& map, const char* key) {
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end() || it->second.isNull())
        return 0;
    const engine::EncodableValue& value = it->second;
    if (const double* d = value.getIf<double>())
        return *d;
    if (const std::int32_t* i = value.getIf<std::int32_t>())
        return *i;
    if (const std::int64_t* l = value.getIf<std::int64_t>())
        return static_cast<double>(*l);
    throw std::invalid_argument(std::string("The window rectangle's ") + key +
                                " is not a number: " + value.debugString().toStdString());
}

}  // namespace

std::optional<VexaWindowBounds> VexaWindowBounds::fromMap(const engine::EncodableMap* map) {
    if (!map)
        return std::nullopt;
    const auto success = map->find(QStringLiteral("success"));
    const bool* flag = success == map->end() ? nullptr : success->second.getIf<bool>();
    if (!flag || !*flag)
        return std::nullopt;
    return VexaWindowBounds{coordinate(*map, "x"), coordinate(*map, "y"), coordinate(*map, "width"),
                            coordinate(*map, "height")};
}

}  // namespace vexa::app
