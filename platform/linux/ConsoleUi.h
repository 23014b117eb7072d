#pragma once
// The user interface of programs without Qt (the engine): windows live in the
// model alone, with no peers and nothing on the screen. A modal run cannot be
// answered by anyone, so it writes one console line and ends as cancelled;
// notices go to the console; there is no tray.
#include "platform/UiBackend.h"

namespace fw::linux_backend {

class ConsoleUi : public UiBackend {
public:
    // Writes the console line, then presses the window's cancel button (the
    // window's own handler decides what cancelling means); a window that is
    // still up then, with no cancel button or one that left it open, is hidden.
    void runModal(Window& window) override;
    void messageBox(const std::string& message) override;
    void beep() override {}
    // xdg-open (showURLWithXdgOpen).
    bool showURL(const std::string& url) override;
    int textWidth(const Font& font, std::string_view text) override;
    int lineHeight(const Font& font) override;
    std::shared_ptr<Picture> colorIcon(int) override { return nullptr; }
    bool statusItemsAvailable() override { return false; }
};

} // namespace fw::linux_backend
