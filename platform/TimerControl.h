#pragma once
// A timer placed on a window: the framework's timer as a control, so that it
// stops when its window closes and keeps the window alive while it acts.
#include "platform/Control.h"
#include "platform/Timer.h"

namespace fw {

class TimerControl : public Control, public Timer {
public:
    void Action() override;
    void windowClosing() override { setMode(ModeOff); }
};

} // namespace fw
