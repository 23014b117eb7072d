#pragma once
#include "platform/CheckBox.h"

namespace fw {

// A disclosure triangle: its value is whether it is open (closed points right).
class DisclosureTriangle : public ToggleControl {
public:
    enum { FacingRight = 0, FacingLeft = 1 };
    FW_PROPERTY(int, Facing, FacingRight)
};

} // namespace fw
