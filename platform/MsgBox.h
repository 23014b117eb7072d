#pragma once
// The framework's plain notices and system services of the user interface.
#include <string>

namespace fw {

// A modal notice with one OK button.
void MsgBox(const std::string& message);
// The system alert sound.
void Beep();
// Opens the URL with the desktop's handler for its scheme; tells the user in
// a notice when none took it.
void ShowURL(const std::string& url);

} // namespace fw
