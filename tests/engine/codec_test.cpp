#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <limits>

using namespace vexa::engine;

namespace {

EncodableValue nestedSample() {
    EncodableMap inner{{QStringLiteral("x"), std::int32_t{-7}},
                       {QStringLiteral("y"), EncodableList{EncodableValue(), true, false, 2.5}}};
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    return EncodableMap{
        {QStringLiteral("big"), std::int64_t{std::numeric_limits<std::int64_t>::min()}},
        {QStringLiteral("max"), std::int64_t{std::numeric_limits<std::int64_t>::max()}},
        {QStringLiteral("handle"), std::int64_t{4294967296LL}},
        {QStringLiteral("unicode"), QStringLiteral(u"日本語 עברית 🙂 \u0000 tail")},
        {QStringLiteral("键"), QStringLiteral("value")},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("inner"), inner},
        {QStringLiteral("deep"), EncodableList{EncodableList{EncodableList{inner}}}},
        {QStringLiteral("i32"), Int32List{1, -2, 3}},
        {QStringLiteral("i64"), Int64List{std::numeric_limits<std::int64_t>::max()}},
        {QStringLiteral("f64"), Float64List{0.5, -1e300}},
        {QStringLiteral("long"), QString(300, QChar(u'é'))},
    };
}

}  // namespace

TEST(Codec, RoundTripsEveryKindNested) {
    const EncodableValue sample = nestedSample();
    const QByteArray bytes = codec::encodeValue(sample);
    QString error;
    auto decoded = codec::decodeValue(bytes, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, sample) << decoded->debugString().toStdString();
    // 64-bit integers keep their kind; an int32 never widens on the way.
    EXPECT_TRUE(decoded->find(QStringLiteral("handle"))->getIf<std::int64_t>());
    EXPECT_TRUE(decoded->find(QStringLiteral("inner"))->find(QStringLiteral("x"))->getIf<std::int32_t>());
}

TEST(Codec, MethodCallAndRepliesRoundTrip) {
    const MethodCall call{QStringLiteral("getBounds"), nestedSample()};
    auto decoded = codec::decodeMethodCall(codec::encodeMethodCall(call));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method, call.method);
    EXPECT_EQ(decoded->arguments, call.arguments);

    auto ok = codec::decodeReply(codec::encodeReply(MethodReply::success(EncodableValue(true))));
    ASSERT_TRUE(ok && ok->isSuccess());
    EXPECT_EQ(ok->value(), EncodableValue(true));

    auto err = codec::decodeReply(codec::encodeReply(
        MethodReply::error(QStringLiteral("bad_arguments"), QStringLiteral("msg"), EncodableValue(5))));
    ASSERT_TRUE(err && err->isError());
    EXPECT_EQ(err->error().code, QStringLiteral("bad_arguments"));
    EXPECT_EQ(err->error().message, QStringLiteral("msg"));
    EXPECT_EQ(err->error().details, EncodableValue(5));

    auto none = codec::decodeReply(codec::encodeReply(MethodReply::notImplemented()));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isNotImplemented());
}

TEST(Codec, MalformedInputGivesErrorNotCrash) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown tag", QByteArray("\x05", 1)},
        {"truncated int64", QByteArray("\x04\x01\x02", 3)},
        {"string longer than message", QByteArray("\x07\x10"
                                                  "abc",
                                                  5)},
        {"huge 32-bit length", QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)},
        {"map key not a string", QByteArray("\x0d\x01\x03\x01\x00\x00\x00\x00", 8)},
        {"trailing bytes", QByteArray("\x00\x00", 2)},
        {"float list length overflow", QByteArray("\x0b\xfe\xff\xff", 4)},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(codec::decodeValue(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }

    // Nesting beyond the limit is refused rather than recursing without bound.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\x00');
    EXPECT_FALSE(codec::decodeValue(deep));

    // Every truncation and single-byte corruption of a real message is handled.
    const QByteArray good = codec::encodeMethodCall({QStringLiteral("m"), nestedSample()});
    for (qsizetype n = 0; n < good.size(); n += 97)
        EXPECT_FALSE(codec::decodeMethodCall(good.left(n)));
    QRandomGenerator rng(1234);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bad = good;
        bad[rng.bounded(int(bad.size()))] = static_cast<char>(rng.bounded(256));
        (void)codec::decodeMethodCall(bad);
        (void)codec::decodeReply(bad);
    }
    EXPECT_FALSE(codec::decodeReply(QByteArray("\x07", 1)));
    EXPECT_FALSE(codec::decodeReply(QByteArray("\x01\x03\x00\x00\x00\x00\x00\x00", 8)));
}
