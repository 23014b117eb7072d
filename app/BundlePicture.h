#pragma once
// The pictures of the application bundle (Velloran128, makerlogo, ...): each
// is read from the bundle's resources folder ("<name>.png") on first use and
// then shared by every window that shows it, so a change made to it (such as
// its transparency) holds wherever it is drawn.
#include <memory>
#include <string>

#include "platform/Picture.h"

// The picture of that name; null when the bundle holds no such PNG (asked
// again at the next use).
std::shared_ptr<fw::Picture> BundlePicture(const std::string& name);
