#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vexa::app {

// What the home shell hands the Files page, in its order.
struct FilesPageArgs {
    QString language;
    QString homePath;
    std::function<void(const QString& section)> onOpenHelp;  // passes "files"
};

// The page of files and folders (page 3). Until its own work lands: the help link.
class FilesPage : public QWidget {
    Q_OBJECT
public:
    explicit FilesPage(FilesPageArgs args, QWidget* parent = nullptr);
    const FilesPageArgs& args() const { return m_args; }
    void setArgs(FilesPageArgs args) { m_args = std::move(args); }

private:
    FilesPageArgs m_args;
};

}  // namespace vexa::app
