#pragma once
// The framework's loader of external functions: a function or data symbol of
// a library, resolved by name anew at every call (nothing is kept). The
// libraries are those the Core-Foundation layer serves ("Carbon.framework").
#include <string>

#include "platform/Exceptions.h"

namespace fw {

// The symbol's address; null when the library or the symbol is unknown.
void* ExternalSymbol(const char* library, const char* name) noexcept;

// The function of type F; FunctionNotFoundException naming the function and
// the library when it cannot be resolved.
template <class F>
F* ExternalFunction(const char* library, const char* name) {
    void* p = ExternalSymbol(library, name);
    if (!p) throw FunctionNotFoundException(std::string("Function ") + name + " not found in " + library);
    return reinterpret_cast<F*>(p);
}

} // namespace fw
