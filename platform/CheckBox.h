#pragma once
#include "platform/Control.h"

namespace fw {

// A check box. Action runs whenever its value changes, from code as from a click.
class CheckBox : public RectControl {
public:
    FW_PROPERTY(std::string, Caption, "")
    bool Value() const { return value_; }
    void setValue(bool checked);

    virtual void Action() {
        if (onAction) onAction();
    }
    std::function<void()> onAction;

    void userClick() override;

private:
    bool value_ = false;
};

} // namespace fw
