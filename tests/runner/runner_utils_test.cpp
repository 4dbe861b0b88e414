#include "runner/runner_utils.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;

TEST(RunnerArgs, NumberArgReadsOnlyNumbers) {
    const EncodableMap args{
        {"bool", true}, {"int", std::int32_t{1}},  {"big", std::int64_t{4294967296LL}}, {"double", 2.5},
        {"text", "7"},  {"null", EncodableValue()}};
    struct Case {
        const char* key;
        double expected;
    } cases[] = {{"bool", -1}, {"int", 1.0}, {"big", 4294967296.0}, {"double", 2.5},
                 {"text", -1}, {"null", -1}, {"missing", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(NumberArg(&args, QString::fromLatin1(c.key), -1), c.expected) << c.key;
    EXPECT_EQ(NumberArg(nullptr, QStringLiteral("int"), 9), 9);
}

TEST(RunnerArgs, HandleStringAndListArgs) {
    const EncodableMap args{{"h32", std::int32_t{-5}},
                            {"h64", std::int64_t{1} << 40},
                            {"hd", 3.0},
                            {"s", "ChatGPT"},
                            {"n", std::int32_t{3}},
                            {"patterns", EncodableList{"", std::int32_t{5}, "ChatGPT"}}};
    EXPECT_EQ(HandleArg(&args, QStringLiteral("h32")), std::optional<std::int64_t>(-5));
    EXPECT_EQ(HandleArg(&args, QStringLiteral("h64")), std::optional<std::int64_t>(std::int64_t{1} << 40));
    EXPECT_FALSE(HandleArg(&args, QStringLiteral("hd")));
    EXPECT_FALSE(HandleArg(nullptr, QStringLiteral("h32")));

    EXPECT_EQ(StringArg(&args, QStringLiteral("s")), QStringLiteral("ChatGPT"));
    EXPECT_EQ(StringArg(&args, QStringLiteral("n")), QString());
    EXPECT_EQ(StringArg(nullptr, QStringLiteral("s")), QString());

    EXPECT_EQ(StringListArg(&args), QStringList{QStringLiteral("ChatGPT")});
    const EncodableMap notList{{"patterns", "ChatGPT"}};
    EXPECT_TRUE(StringListArg(&notList).isEmpty());
    EXPECT_TRUE(StringListArg(nullptr).isEmpty());
}

TEST(RunnerText, LowerCaseContainsAndConversions) {
    EXPECT_FALSE(ContainsNoCase(QStringLiteral("Search Tabs"), QString()));
    EXPECT_TRUE(ContainsNoCase(QStringLiteral("Search Tabs"), QStringLiteral("search tabs")));
    EXPECT_EQ(ToLowerWide(QStringLiteral(u"ÉA")), QStringLiteral(u"Éa"));

    const std::string withNul("before\0after", 12);
    EXPECT_EQ(Utf8ToWide(withNul).size(), 12);
    EXPECT_EQ(Utf8ToWideUntilNul(withNul), QStringLiteral("before"));
    EXPECT_EQ(WideToUtf8(Utf8ToWide(withNul)), withNul);
    EXPECT_EQ(Utf8ToWide(std::string("bad \xff byte")), QStringLiteral(u"bad \uFFFD byte"));
    EXPECT_EQ(Utf8ToWide(std::string()), QString());
}

TEST(RunnerCommandLine, ArgumentsAndOffScreenSwitches) {
    const char* argv[] = {"/usr/bin/vexa_ai", "--vexa-content-page=3", "caf\xc3\xa9", "bad\xff"};
    EXPECT_EQ(ReadCommandLineUtf8(4, argv),
              (QStringList{QStringLiteral("--vexa-content-page=3"), QStringLiteral(u"café"), QString()}));
    EXPECT_EQ(Utf16ArgToUtf8(QByteArray(40000, 'a')).size(), 32767);

    struct Case {
        const char* arg;
        bool offScreen;
    } cases[] = {{"--vexa-content-page=", true},        {"--vexa-content-page=7", true},
                 {"--vexa-content-page", false},        {"--vexa-open-toolbox", true},
                 {"--VEXA-OPEN-TOOLBOX", false},        {"--vexa-open-toolbox=1", false},
                 {"--vexa-toolbox-child=vdraft", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StartsOffScreen({QStringLiteral("x"), QString::fromLatin1(c.arg)}), c.offScreen) << c.arg;
    EXPECT_FALSE(StartsOffScreen({}));
}

TEST(RunnerCommandLine, TheWindowGeometryAStarterAsksFor) {
    struct Case {
        const char* arg;
        std::optional<QRect> expected;
    } cases[] = {{"--vexa-window-geometry=38,104,1280,720", QRect(38, 104, 1280, 720)},
                 {"--vexa-window-geometry=-1600,-20,800,600", QRect(-1600, -20, 800, 600)},
                 {"--vexa-window-geometry=38,104,1280", std::nullopt},
                 {"--vexa-window-geometry=38,104,1280,720,1", std::nullopt},
                 {"--vexa-window-geometry=38,104,0,720", std::nullopt},
                 {"--vexa-window-geometry=38,104,1280,x", std::nullopt},
                 {"--vexa-window-geometry=38,104,1280,99999999", std::nullopt},
                 {"--VEXA-WINDOW-GEOMETRY=38,104,1280,720", std::nullopt},
                 {"--vexa-content-page=3", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(RequestedWindowGeometry({QStringLiteral("x"), QString::fromLatin1(c.arg)}), c.expected) << c.arg;
}

namespace {
// A counted object standing in for the accessibility layer's reference-counted objects.
struct Counted {
    int refs = 1;
    int releases = 0;
};
struct CountedTraits {
    static void addRef(Counted* c) { ++c->refs; }
    static void release(Counted* c) {
        --c->refs;
        ++c->releases;
    }
};
using Ref = ComRef<Counted, CountedTraits>;
}  // namespace

TEST(RunnerComRef, OwnsExactlyOneReference) {
    Counted a, b;
    {
        Ref ra(&a);
        ra = ra;  // self-assignment keeps the count
        EXPECT_EQ(a.refs, 1);
        Ref copy;
        copy = ra;
        EXPECT_EQ(a.refs, 2);
        Ref rb(&b);
        copy = rb;  // drops a, takes b
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 2);
        Counted** slot = rb.Reset();
        EXPECT_EQ(*slot, nullptr);
        EXPECT_EQ(b.refs, 1);
    }
    EXPECT_EQ(a.refs, 0);
    EXPECT_EQ(b.refs, 0);
}
