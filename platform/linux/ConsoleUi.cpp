/*
 * Stands in for a screen: messages become console lines, and text is measured from its count and
 * the font's size alone.
 */
#include "platform/linux/ConsoleUi.h"

#include "platform/FixedTextMetrics.h"
#include "platform/PushButton.h"
#include "platform/Services.h"
#include "platform/Utf8.h"
#include "platform/Window.h"
#include "platform/linux/Spawn.h"

namespace fw::linux_backend {

void ConsoleUi::runModal(Window& window) {
    // The cancel handler may drop the last other reference, and the window is still read after it
    // returns.
    auto keep = window.shared_from_this();
    std::string line = "No window can be shown: \"" + window.Title() + "\" ends as cancelled";
    if (auto cancel = window.cancelButton()) line += " (\"" + cancel->Caption() + "\")";
    consoleLine(line);
    // A cancel button that takes no input is not pressed, so its handler never runs and the window
    // is only hidden below.
    if (auto cancel = window.cancelButton(); cancel && cancel->takesUserInput()) cancel->userClick();
    if (window.Visible() && !window.isClosed()) window.Hide();
}

void ConsoleUi::messageBox(const std::string& message) { consoleLine(message); }

bool ConsoleUi::showURL(const std::string& url) { return showURLWithXdgOpen(url); }

int ConsoleUi::textWidth(const Font& font, std::string_view text) { return fixedTextWidth(utf8::count(text), font.size); }

int ConsoleUi::lineHeight(const Font& font) { return fixedLineHeight(font.size); }

} // namespace fw::linux_backend
