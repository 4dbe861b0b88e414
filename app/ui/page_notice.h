#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>

namespace vexa::app {

// A page's transient notice: one line under the page's column, hidden again after its time.
class PageNotice final : public QLabel {
public:
    PageNotice(const QString& objectName, QWidget* parent);

    void showFor(const QString& text, std::chrono::milliseconds duration);
    // The notice's colours follow the page's appearance.
    void applyTheme();

private:
    QTimer m_timer;
};

}  // namespace vexa::app
