#pragma once
// The application object's frontmost state (the plug-ins' FrontmostMBS
// property): read it, or make the application the frontmost one.
#include <string>

namespace fw {

bool FrontmostMBS();
void setFrontmostMBS(bool front);

// The user's name: the short (login) name when shortName is true, else the
// long (real) name.
std::string CSCopyUserName(bool shortName);

} // namespace fw
