#pragma once
#include "platform/Control.h"

namespace fw {

// A disclosure triangle: closed (pointing right) or open. Action runs on
// every change of its state, from code as from a click.
class DisclosureTriangle : public RectControl {
public:
    enum { FacingRight = 0, FacingLeft = 1 };
    FW_PROPERTY(int, Facing, FacingRight)
    bool Value() const { return value_; }
    void setValue(bool open);

    virtual void Action() {
        if (onAction) onAction();
    }
    std::function<void()> onAction;

    void userClick() override;

private:
    bool value_ = false;
};

} // namespace fw
