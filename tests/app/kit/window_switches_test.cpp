#include "app/kit/window_switches.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vexa::app;

namespace {

struct SwitchCase {
    const char* name;
    QStringList arguments;
    int page;
    bool child;
    bool toolbox;
    std::optional<QString> app;
};

}  // namespace

TEST(WindowSwitches, ReadsTheFirstOccurrenceAndIgnoresEverythingElse) {
    const QString page = kContentPageSwitch;
    const QString app = kToolboxChildSwitch;
    const SwitchCase cases[] = {
        {"no arguments: the launcher", {}, 0, false, false, std::nullopt},
        {"page window 3", {page + "3"}, 3, true, false, std::nullopt},
        {"unparsable page counts as absent", {page + "x"}, 0, false, false, std::nullopt},
        {"empty page counts as absent", {page}, 0, false, false, std::nullopt},
        {"first page switch wins", {page + "2", page + "5"}, 2, true, false, std::nullopt},
        {"first page switch wins even unparsed", {page + "x", page + "5"}, 0, false, false, std::nullopt},
        {"page not clamped here", {page + "9"}, 9, true, false, std::nullopt},
        {"negative page", {page + "-1"}, -1, true, false, std::nullopt},
        {"toolbox window", {kOpenToolboxSwitch}, 0, true, true, std::nullopt},
        {"toolbox switch must match exactly",
         {kOpenToolboxSwitch + "=1", "--VEXA-OPEN-TOOLBOX"},
         0,
         false,
         false,
         std::nullopt},
        {"toolbox app trimmed and lower-cased",
         {app + "  VDraft "},
         0,
         true,
         false,
         QStringLiteral("vdraft")},
        {"empty toolbox app id is still a child", {app}, 0, true, false, QString()},
        {"first toolbox app wins", {app + "dos", app + "vmarkup"}, 0, true, false, QStringLiteral("dos")},
        {"parent pid and strays ignored",
         {"--vexa-parent-pid=42", "stray", page + "1"},
         1,
         true,
         false,
         std::nullopt},
        {"switch must start the argument", {"x" + page + "3"}, 0, false, false, std::nullopt},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowSwitches s = parseWindowSwitches(c.arguments);
        EXPECT_EQ(s.contentPage, c.page);
        EXPECT_EQ(s.isChildWindow, c.child);
        EXPECT_EQ(s.openToolbox, c.toolbox);
        EXPECT_EQ(s.toolboxChild, c.app);
    }
}
