#pragma once
#include "platform/TextField.h"

namespace fw {

// A multi-line text area. Return enters a carriage return.
class TextArea : public TextEdit {
public:
    FW_PROPERTY(bool, Multiline, true)
    FW_PROPERTY(bool, Styled, false)
    FW_PROPERTY(bool, ScrollbarVertical, true)
    FW_PROPERTY(bool, ScrollbarHorizontal, false)
    FW_PROPERTY(int, ScrollPosition, 0)

    bool multiline() const override { return Multiline(); }
};

} // namespace fw
