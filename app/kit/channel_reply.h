#pragma once

#include "engine/method_channel.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace vexa::app {

// Calls `method` on the runner's end of `channel` and awaits the reply. A missing
// channel answers as a runner without a handler. Never throws.
QCoro::Task<engine::MethodReply> callRunner(engine::MethodChannel* channel, QString method,
                                            engine::EncodableValue arguments = {});

// One runner reply sorted the way the channel clients read it.
class RunnerReply {
public:
    enum class Kind {
        Map,             // a map came back
        NoValue,         // the runner answered with nothing
        MissingHandler,  // no handler for the channel or the method
        Failure,         // an error reply, or a reply that is not a map
    };

    // `method` and `channel` only name the call in the failure texts.
    RunnerReply(const engine::MethodReply& reply, const QString& method, const QString& channel);

    Kind kind() const { return m_kind; }
    bool isMap() const { return m_kind == Kind::Map; }
    const engine::EncodableMap& map() const { return m_map; }
    // Why the call failed (Failure and MissingHandler); the error's message, else its code.
    const QString& failureText() const { return m_failure; }

    // The value under `key`, null when there is no map or no such key.
    const engine::EncodableValue* value(const QString& key) const;
    // Only the boolean true counts: an integer 1 or the text "true" does not.
    bool isTrue(const QString& key) const;
    // The value as text (see valueText); empty when absent.
    QString text(const QString& key) const;

private:
    Kind m_kind;
    engine::EncodableMap m_map;
    QString m_failure;
};

// An integer as the standard codec sends it: 32 bits when it fits, else 64.
engine::EncodableValue integerValue(qint64 value);

// A flag as the runner reads it: the integer 1 or 0, never a boolean.
inline engine::EncodableValue flagValue(bool value) { return std::int32_t{value ? 1 : 0}; }

// A reply value as text: strings as they are, integers in decimal, reals in their shortest
// form ("2.0", "0.5"), booleans as "true"/"false", null or absent as empty text.
QString valueText(const engine::EncodableValue* value);

}  // namespace vexa::app
