#pragma once

#include <QString>
#include <QWidget>

namespace vexa::app {

struct VexaAiExtendedPageArgs {
    QString language;
};

// The Explore AI page (page 4).
class VexaAiExtendedPage : public QWidget {
    Q_OBJECT
public:
    explicit VexaAiExtendedPage(VexaAiExtendedPageArgs args, QWidget* parent = nullptr);
    const VexaAiExtendedPageArgs& args() const { return m_args; }
    void setArgs(VexaAiExtendedPageArgs args) { m_args = std::move(args); }

private:
    VexaAiExtendedPageArgs m_args;
};

}  // namespace vexa::app
