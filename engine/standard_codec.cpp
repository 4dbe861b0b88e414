#include "engine/standard_codec.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vexa::engine {

MethodReply MethodReply::success(EncodableValue value) {
    MethodReply r;
    r.m_kind = Kind::Success;
    r.m_value = std::move(value);
    return r;
}

MethodReply MethodReply::error(QString code, QString message, EncodableValue details) {
    MethodReply r;
    r.m_kind = Kind::Error;
    r.m_error = MethodError{std::move(code), std::move(message), std::move(details)};
    return r;
}

MethodReply MethodReply::notImplemented() { return MethodReply{}; }

namespace codec {
namespace {

enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kByteList = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
};

enum EnvelopeTag : quint8 { kEnvelopeSuccess = 0, kEnvelopeError = 1 };

class Writer {
public:
    QByteArray out;

    void byte(quint8 b) { out.append(static_cast<char>(b)); }

    template <typename T> void raw(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // Little-endian on the wire; both sides run on the same machine, but keep it explicit.
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            std::reverse(buf, buf + sizeof(T));
        out.append(buf, sizeof(T));
    }

    void size(qsizetype n) {
        if (n < 254) {
            byte(static_cast<quint8>(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(static_cast<quint16>(n));
        } else {
            byte(255);
            raw(static_cast<quint32>(n));
        }
    }

    void string(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        size(utf8.size());
        out.append(utf8);
    }

    template <typename List> void numberList(quint8 tag, const List& list) {
        byte(tag);
        size(static_cast<qsizetype>(list.size()));
        for (auto v : list)
            raw(v);
    }

    void value(const EncodableValue& v) {
        struct Visitor {
            Writer& w;
            void operator()(std::monostate) const { w.byte(kNull); }
            void operator()(bool b) const { w.byte(b ? kTrue : kFalse); }
            void operator()(std::int32_t i) const {
                w.byte(kInt32);
                w.raw(i);
            }
            void operator()(std::int64_t i) const {
                w.byte(kInt64);
                w.raw(i);
            }
            void operator()(double d) const {
                w.byte(kFloat64);
                w.raw(d);
            }
            void operator()(const QString& s) const {
                w.byte(kString);
                w.string(s);
            }
            void operator()(const QByteArray& bytes) const {
                w.byte(kByteList);
                w.size(bytes.size());
                w.out.append(bytes);
            }
            void operator()(const EncodableList& list) const {
                w.byte(kList);
                w.size(static_cast<qsizetype>(list.size()));
                for (const auto& item : list)
                    w.value(item);
            }
            void operator()(const EncodableMap& map) const {
                w.byte(kMap);
                w.size(static_cast<qsizetype>(map.size()));
                for (const auto& [key, item] : map) {
                    w.byte(kString);
                    w.string(key);
                    w.value(item);
                }
            }
            void operator()(const Int32List& l) const { w.numberList(kInt32List, l); }
            void operator()(const Int64List& l) const { w.numberList(kInt64List, l); }
            void operator()(const Float64List& l) const { w.numberList(kFloat64List, l); }
        };
        std::visit(Visitor{*this}, static_cast<const EncodableVariant&>(v));
    }
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    bool atEnd() const { return m_pos == m_size; }
    qsizetype remaining() const { return m_size - m_pos; }

    bool fail(const QString& why) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at byte %2").arg(why).arg(m_pos);
        return false;
    }

    bool byte(quint8& b) {
        if (remaining() < 1)
            return fail(QStringLiteral("Truncated message"));
        b = static_cast<quint8>(m_data[m_pos++]);
        return true;
    }

    template <typename T> bool raw(T& v) {
        if (remaining() < static_cast<qsizetype>(sizeof(T)))
            return fail(QStringLiteral("Truncated message"));
        char buf[sizeof(T)];
        std::memcpy(buf, m_data + m_pos, sizeof(T));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            std::reverse(buf, buf + sizeof(T));
        std::memcpy(&v, buf, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }

    // A count of items, each at least `minItemBytes` long: a count the remaining bytes
    // cannot hold is refused before anything is allocated for it.
    bool size(qsizetype& n, qsizetype minItemBytes) {
        quint8 first = 0;
        if (!byte(first))
            return false;
        if (first < 254) {
            n = first;
        } else if (first == 254) {
            quint16 v = 0;
            if (!raw(v))
                return false;
            n = v;
        } else {
            quint32 v = 0;
            if (!raw(v))
                return false;
            n = static_cast<qsizetype>(v);
        }
        if (minItemBytes > 0 && n > remaining() / minItemBytes)
            return fail(QStringLiteral("Length %1 exceeds the message").arg(n));
        return true;
    }

    bool string(QString& s) {
        qsizetype n = 0;
        if (!size(n, 1))
            return false;
        s = QString::fromUtf8(m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    template <typename List> bool numberList(List& list) {
        qsizetype n = 0;
        if (!size(n, sizeof(typename List::value_type)))
            return false;
        list.resize(static_cast<size_t>(n));
        for (auto& v : list)
            if (!raw(v))
                return false;
        return true;
    }

    bool value(EncodableValue& v, int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("Nesting too deep"));
        quint8 tag = 0;
        if (!byte(tag))
            return false;
        switch (tag) {
        case kNull:
            v = EncodableValue();
            return true;
        case kTrue:
            v = true;
            return true;
        case kFalse:
            v = false;
            return true;
        case kInt32: {
            std::int32_t i = 0;
            if (!raw(i))
                return false;
            v = i;
            return true;
        }
        case kInt64: {
            std::int64_t i = 0;
            if (!raw(i))
                return false;
            v = i;
            return true;
        }
        case kFloat64: {
            double d = 0;
            if (!raw(d))
                return false;
            v = d;
            return true;
        }
        case kString: {
            QString s;
            if (!string(s))
                return false;
            v = std::move(s);
            return true;
        }
        case kByteList: {
            qsizetype n = 0;
            if (!size(n, 1))
                return false;
            v = QByteArray(m_data + m_pos, n);
            m_pos += n;
            return true;
        }
        case kInt32List: {
            Int32List l;
            if (!numberList(l))
                return false;
            v = std::move(l);
            return true;
        }
        case kInt64List: {
            Int64List l;
            if (!numberList(l))
                return false;
            v = std::move(l);
            return true;
        }
        case kFloat64List: {
            Float64List l;
            if (!numberList(l))
                return false;
            v = std::move(l);
            return true;
        }
        case kList: {
            qsizetype n = 0;
            if (!size(n, 1))
                return false;
            EncodableList list;
            list.reserve(static_cast<size_t>(n));
            for (qsizetype i = 0; i < n; ++i) {
                EncodableValue item;
                if (!value(item, depth + 1))
                    return false;
                list.push_back(std::move(item));
            }
            v = std::move(list);
            return true;
        }
        case kMap: {
            qsizetype n = 0;
            if (!size(n, 2))
                return false;
            EncodableMap map;
            for (qsizetype i = 0; i < n; ++i) {
                quint8 keyTag = 0;
                if (!byte(keyTag))
                    return false;
                if (keyTag != kString)
                    return fail(QStringLiteral("Map key is not a string"));
                QString key;
                if (!string(key))
                    return false;
                EncodableValue item;
                if (!value(item, depth + 1))
                    return false;
                map.insert_or_assign(std::move(key), std::move(item));
            }
            v = std::move(map);
            return true;
        }
        default:
            return fail(QStringLiteral("Unknown value type %1").arg(tag));
        }
    }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QString m_error;
};

template <typename T> std::optional<T> finish(Reader& r, T&& result, QString* error) {
    if (!r.failed() && !r.atEnd())
        r.fail(QStringLiteral("Trailing bytes"));
    if (r.failed()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return std::forward<T>(result);
}

}  // namespace

QByteArray encodeValue(const EncodableValue& value) {
    Writer w;
    w.value(value);
    return w.out;
}

std::optional<EncodableValue> decodeValue(const QByteArray& bytes, QString* error) {
    Reader r(bytes);
    EncodableValue v;
    r.value(v, 0);
    return finish(r, std::move(v), error);
}

QByteArray encodeMethodCall(const MethodCall& call) {
    Writer w;
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return w.out;
}

std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes, QString* error) {
    Reader r(bytes);
    EncodableValue method;
    MethodCall call;
    if (r.value(method, 0)) {
        if (const QString* name = method.asString())
            call.method = *name;
        else
            r.fail(QStringLiteral("Method name is not a string"));
    }
    if (!r.failed())
        r.value(call.arguments, 0);
    return finish(r, std::move(call), error);
}

QByteArray encodeReply(const MethodReply& reply) {
    Writer w;
    switch (reply.kind()) {
    case MethodReply::Kind::NotImplemented:
        break;
    case MethodReply::Kind::Success:
        w.byte(kEnvelopeSuccess);
        w.value(reply.value());
        break;
    case MethodReply::Kind::Error:
        w.byte(kEnvelopeError);
        w.value(EncodableValue(reply.error().code));
        w.value(reply.error().message.isNull() ? EncodableValue() : EncodableValue(reply.error().message));
        w.value(reply.error().details);
        break;
    }
    return w.out;
}

std::optional<MethodReply> decodeReply(const QByteArray& bytes, QString* error) {
    if (bytes.isEmpty())
        return MethodReply::notImplemented();
    Reader r(bytes);
    quint8 tag = 0;
    std::optional<MethodReply> reply;
    if (r.byte(tag)) {
        if (tag == kEnvelopeSuccess) {
            EncodableValue v;
            if (r.value(v, 0))
                reply = MethodReply::success(std::move(v));
        } else if (tag == kEnvelopeError) {
            EncodableValue code, message, details;
            if (r.value(code, 0) && r.value(message, 0) && r.value(details, 0)) {
                if (!code.asString())
                    r.fail(QStringLiteral("Error code is not a string"));
                else if (!message.isNull() && !message.asString())
                    r.fail(QStringLiteral("Error message is not a string"));
                else
                    reply = MethodReply::error(*code.asString(),
                                               message.isNull() ? QString() : *message.asString(),
                                               std::move(details));
            }
        } else {
            r.fail(QStringLiteral("Unknown reply envelope %1").arg(tag));
        }
    }
    if (!reply && !r.failed())
        r.fail(QStringLiteral("Malformed reply"));
    return finish(r, std::move(reply), error).value_or(std::nullopt);
}

}  // namespace codec
}  // namespace vexa::engine
