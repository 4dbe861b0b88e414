#include "app/kit/channel_reply.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vexa::app {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodChannel;
using engine::MethodReply;

namespace {

// Starts the call from a plain function: g++ 12 mishandles temporaries with destructors
// inside co_await expressions, so the coroutine only awaits a named task.
QCoro::Task<MethodReply> startCall(MethodChannel& channel, const QString& method,
                                   const EncodableValue& arguments) {
    return channel.invokeMethod(method, arguments);
}

}  // namespace

QCoro::Task<MethodReply> callRunner(MethodChannel* channel, QString method, EncodableValue arguments) {
    if (!channel)
        co_return MethodReply::notImplemented();
    QCoro::Task<MethodReply> pending = startCall(*channel, method, arguments);
    MethodReply reply = co_await pending;
    co_return reply;
}

RunnerReply::RunnerReply(const MethodReply& reply, const QString& method, const QString& channel) {
    if (reply.isNotImplemented()) {
        m_kind = Kind::MissingHandler;
        m_failure =
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel);
    } else if (reply.isError()) {
        m_kind = Kind::Failure;
        m_failure = reply.error().message.isEmpty() ? reply.error().code : reply.error().message;
    } else if (reply.value().isNull()) {
        m_kind = Kind::NoValue;
    } else if (const EncodableMap* map = reply.value().asMap()) {
        m_kind = Kind::Map;
        m_map = *map;
    } else {
        m_kind = Kind::Failure;
        m_failure = QStringLiteral("Unexpected reply to %1: expected a map, got %2")
                        .arg(method, reply.value().debugString());
    }
}

const EncodableValue* RunnerReply::value(const QString& key) const {
    const auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
}

bool RunnerReply::isTrue(const QString& key) const {
    const EncodableValue* v = value(key);
    const bool* flag = v ? v->getIf<bool>() : nullptr;
    return flag && *flag;
}

QString RunnerReply::text(const QString& key) const { return valueText(value(key)); }

EncodableValue integerValue(qint64 value) {
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(value);
    return static_cast<std::int64_t>(value);
}

QString valueText(const EncodableValue* value) {
    if (!value || value->isNull())
        return {};
    if (const QString* s = value->asString())
        return *s;
    if (const bool* b = value->getIf<bool>())
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    if (const std::int32_t* i = value->getIf<std::int32_t>())
        return QString::number(*i);
    if (const std::int64_t* l = value->getIf<std::int64_t>())
        return QString::number(*l);
    if (const double* d = value->getIf<double>()) {
        // Whole reals keep their ".0" so they never read back as integers.
        if (std::isfinite(*d) && *d == std::trunc(*d) && std::abs(*d) < 1e15)
            return QString::number(static_cast<qint64>(*d)) + QStringLiteral(".0");
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    }
    return value->debugString();
}

}  // namespace vexa::app
