#pragma once
#include "platform/Control.h"

namespace fw {

// A push button. The default button is pressed by Return (and Enter), the
// cancel button by Escape; one button may hold both roles.
class PushButton : public RectControl {
public:
    FW_PROPERTY(std::string, Caption, "")
    FW_PROPERTY(bool, Default, false)
    FW_PROPERTY(bool, Cancel, false)

    // Presses the button from code: runs Action exactly as a click does.
    void Push() { Action(); }

    virtual void Action() {
        if (onAction) onAction();
    }
    std::function<void()> onAction;

    void userClick() override;
};

} // namespace fw
