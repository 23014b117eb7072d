#include "platform/EventLoop.h"
#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/UiBackend.h"

namespace fw {

void MsgBox(const std::string& message) {
    EventLoop::NestedScope modal;
    uiBackend().messageBox(message);
}

void Beep() { uiBackend().beep(); }

void ShowURL(const std::string& url) { uiBackend().showURL(url); }

} // namespace fw
