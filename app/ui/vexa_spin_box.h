#pragma once

#include <QSpinBox>

namespace vexa::app {

// A spin box whose step arrows show in every appearance. The theme's style sheet gives the box its
// frame and the two step buttons their place; a styled spin box gets no arrows from the style, so
// they are drawn here in the text colour (greyed at the end of the range).
class VexaSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vexa::app
