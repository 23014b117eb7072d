#pragma once
// The framework's asynchronous keyboard queries: the state of the keys at the
// moment of the call, whatever the event queue holds.
namespace fw {

struct Keyboard {
    static bool AsyncShiftKey();
    // The Command key; on Linux the Control key stands in for it.
    static bool AsyncCommandKey();
    // By macOS virtual key code: 0x39 Caps Lock (reads as down while it is on),
    // 0x2F the period key, 0x38/0x3C Shift, 0x37/0x36 Command. Other codes read as up.
    static bool AsyncKeyDown(int keyCode);
};

} // namespace fw
