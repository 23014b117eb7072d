/*
 * Reads the system's wall clock once, at construction, and has the system backend format that
 * stored moment.
 */
#include "platform/Date.h"

#include "platform/Services.h"
#include "platform/SystemBackend.h"

namespace fw {

Date::Date() : unix_(systemBackend().wallClock()) {}

std::string Date::ShortTime() const { return systemBackend().shortTime(unix_); }

std::string Date::AbbreviatedDate() const { return systemBackend().abbreviatedDate(unix_); }

} // namespace fw
