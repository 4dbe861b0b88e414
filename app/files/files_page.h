#pragma once

#include "app/files/files_page_state.h"
#include "app/ui/page_notice.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vexa::app {

// What the home shell hands the Files page, in its order.
struct FilesPageArgs {
    QString language;
    QString homePath;
    std::function<void(const QString& section)> onOpenHelp;  // passes "files"
};

// The page of files and folders (page 3): the project folder, five folder and five file
// shortcuts, and the save folders. Its state reads the shortcuts once, when the page is built.
class FilesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinCardWidth = 620;
    static constexpr int kMaxCardWidth = 860;

    // `seams` left empty take the real dialogs, the module's shell and the clipboard.
    explicit FilesPage(FilesPageArgs args, QWidget* parent = nullptr, FilesPageState::Seams seams = {});
    const FilesPageArgs& args() const { return m_args; }
    void setArgs(FilesPageArgs args);

    FilesPageState& state() { return *m_state; }
    // The transient notice line (hidden when there is none).
    QLabel* noticeLabel() const { return m_notice; }
    // The card width for the width available to the page.
    static int cardWidth(int available);

    static QString titleText(const QString& language);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();
    QWidget* renderProjectCard();
    QHBoxLayout* renderViewButtons();
    QWidget* renderViewCard();
    void renderSlots(QVBoxLayout* card, const QString& kind);
    void renderSaveFolders(QVBoxLayout* card);
    void showNotice(const QString& text, std::chrono::milliseconds duration);
    QString t(const char* english, const char* traditional, const char* simplified,
              const char* spanish) const;

    FilesPageArgs m_args;
    FilesPageState* m_state = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;  // everything under the description, rebuilt on each change
    PageNotice* m_notice = nullptr;
};

}  // namespace vexa::app
