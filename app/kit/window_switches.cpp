#include "app/kit/window_switches.h"

namespace vexa::app {

WindowSwitches parseWindowSwitches(const QStringList& arguments) {
    std::optional<int> page;
    bool pageSeen = false;
    bool toolbox = false;
    std::optional<QString> child;
    for (const QString& argument : arguments) {
        if (!pageSeen && argument.startsWith(kContentPageSwitch)) {
            pageSeen = true;
            bool ok = false;
            const int value = argument.mid(kContentPageSwitch.size()).toInt(&ok);
            if (ok)
                page = value;
        }
        if (argument == kOpenToolboxSwitch)
            toolbox = true;
        if (!child && argument.startsWith(kToolboxChildSwitch))
            child = argument.mid(kToolboxChildSwitch.size()).trimmed().toLower();
    }
    WindowSwitches switches;
    switches.contentPage = page.value_or(0);
    switches.isChildWindow = page.has_value() || toolbox || child.has_value();
    switches.openToolbox = toolbox;
    switches.toolboxChild = child;
    return switches;
}

}  // namespace vexa::app
