#pragma once
#include "platform/Control.h"

namespace fw {

// A static text, single- or multi-line.
class Label : public RectControl {
public:
    enum { AlignDefault = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };
    FW_PROPERTY(std::string, Text, "")
    FW_PROPERTY(bool, Multiline, false)
    FW_PROPERTY(int, TextAlign, AlignDefault)
    FW_PROPERTY(bool, Selectable, false)
};

} // namespace fw
