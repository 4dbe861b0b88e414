#pragma once

#include "engine/encodable_value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexa::engine {

// One method call as it crosses a channel.
struct MethodCall {
    QString method;
    EncodableValue arguments;
};

struct MethodError {
    QString code;
    QString message;
    EncodableValue details;
};

// What a caller gets back: a value, an error, or "not implemented" (no handler on the
// other side, or the handler does not know the method).
class MethodReply {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodReply success(EncodableValue value = {});
    static MethodReply error(QString code, QString message = {}, EncodableValue details = {});
    static MethodReply notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    bool isError() const { return m_kind == Kind::Error; }
    bool isNotImplemented() const { return m_kind == Kind::NotImplemented; }
    const EncodableValue& value() const { return m_value; }
    const MethodError& error() const { return m_error; }

private:
    Kind m_kind = Kind::NotImplemented;
    EncodableValue m_value;
    MethodError m_error;
};

// The standard method codec: values to bytes and back. Decoding never trusts its input:
// truncated, oversized or malformed bytes give an error, never a crash.
namespace codec {

QByteArray encodeValue(const EncodableValue& value);
std::optional<EncodableValue> decodeValue(const QByteArray& bytes, QString* error = nullptr);

QByteArray encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes, QString* error = nullptr);

// Reply envelopes. "Not implemented" travels as an empty message.
QByteArray encodeReply(const MethodReply& reply);
std::optional<MethodReply> decodeReply(const QByteArray& bytes, QString* error = nullptr);

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int kMaxDepth = 256;

}  // namespace codec
}  // namespace vexa::engine
