/*
 * Fetches the version file, compares its number with the running one and tells the user the
 * outcome in a dialog. The menu handler at the end starts Run with the file's address and the
 * program's own number. The number alone decides whether there is an update; the version text is
 * only for display.
 */
#include "app/UpdateCheck.h"

#include "app/App.h"
#include "platform/HTTPSocket.h"
#include "platform/MsgBox.h"
#include "platform/Text.h"
#include "windows/OptionDialog.h"

namespace UpdateCheck {

std::string VersionFileAddress() { return std::string(VELLORAN_UPDATE_HOST) + "/versioning/velloranVersion.txt"; }

// Each dot needs a digit before it and the text must end in a digit: "1.1.12" passes, while "1..2"
// fails at the second dot, and "1." and the empty text fail at the end.
bool IsPlainVersion(const std::string& text) {
    bool digitBefore = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

void Run(const std::string& address, int32_t runningVersion) {
    fw::HTTPSocket socket;
    socket.setYield(true);
    const std::string reply = socket.Get(address, 10);
    // An empty reply or some other page does not split into three fields, so a failed fetch and a
    // wrong file end in the same message.
    if (fw::CountFields(reply, "#") != 3 || !fw::EqualsCI(fw::NthField(reply, "#", 1), "velloranVersion")) {
        fw::MsgBox("An error occurred.  Try again later.");
        return;
    }
    // The server's text reaches the user only as a plain version.
    const std::string shown = fw::NthField(reply, "#", 2);
    const bool showVersion = IsPlainVersion(shown);
    // A line end after the number does no harm; a number beyond 32 bits
    // counts as the largest (or smallest) there is.
    if (runningVersion < fw::ValInt32(fw::NthField(reply, "#", 3))) {
        const std::string answer = OptionDialog::Instance()->Ask(
            "An update for Velloran is available" + (showVersion ? " (" + shown + ")" : std::string()), "Note",
            "D:Get Update|C:Cancel", "", false);
        if (fw::EqualsCI(answer, "Get Update")) fw::ShowURL(VELLORAN_PRODUCT_PAGE);
    } else {
        fw::MsgBox("You are using the current version of Velloran" + (showVersion ? " (" + shown + ")" : std::string()) +
                   ".");
    }
}

} // namespace UpdateCheck

bool App::_HelpCheckforUpdate_Action() {
    UpdateCheck::Run(UpdateCheck::VersionFileAddress(), version);
    return false;
}
