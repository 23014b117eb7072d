#pragma once
// How the wrappers reach the Core-Foundation layer and keep what they compute
// once. Nothing here takes a lock: the layer runs on the main thread.
#include <string>

#include "platform/ExternalFunction.h"
#include "platform/cf/CoreFoundation.h"

namespace CoreFoundation {

// The library the functions called by name live in.
inline const char* const kCarbonFramework = "Carbon.framework";

// A layer function resolved by name at this call, typed as its declaration;
// FunctionNotFoundException naming it and the library when it is missing.
#define CF_BY_NAME(function) (::fw::ExternalFunction<decltype(::function)>(::CoreFoundation::kCarbonFramework, #function))

// A value computed on first use and kept for the rest of the run. The flag
// is set before the computation, so a first failure (an exception, a nil)
// stays: the computation is never retried.
template <class T>
class OnceValue {
public:
    template <class Compute>
    const T& get(Compute compute) {
        if (!made_) {
            made_ = true;
            value_ = compute();
        }
        return value_;
    }

private:
    bool made_ = false;
    T value_{};
};

// A value read from one of the layer's constants: kept once it is found; a
// lookup that finds nothing (or fails) is tried again at the next use.
template <class T>
class FoundValue {
public:
    template <class Compute, class Found>
    const T& get(Compute compute, Found found) {
        if (!made_) {
            value_ = compute();
            made_ = found(value_);
        }
        return value_;
    }

private:
    bool made_ = false;
    T value_{};
};

} // namespace CoreFoundation
