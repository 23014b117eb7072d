/*
 * Passes each symbol lookup straight on to the Core Foundation layer.
 */
#include "platform/ExternalFunction.h"

#include "platform/cf/CoreFoundation.h"

namespace fw {

void* ExternalSymbol(const char* library, const char* name) noexcept {
    return FWCFLookupSymbol(library, name);
}

} // namespace fw
