#pragma once
#include "platform/Control.h"

namespace fw {

// A control with an on/off value that a click flips. Action runs whenever the
// value changes, from code as from a click.
class ToggleControl : public RectControl {
public:
    bool Value() const { return value_; }
    void setValue(bool on);

    virtual void Action() {
        if (onAction) onAction();
    }
    std::function<void()> onAction;

    void userClick() override;

private:
    bool value_ = false;
};

// A check box: its value is whether it is checked.
class CheckBox : public ToggleControl {
public:
    FW_PROPERTY(std::string, Caption, "")
};

} // namespace fw
