#pragma once
// The framework's exception classes. Handlers let them pass to the event loop,
// which writes one console line and goes on.
#include <stdexcept>
#include <string>

namespace fw {

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& message = "", int errorNumber = 0)
        : std::runtime_error(message), ErrorNumber(errorNumber) {}
    virtual const char* kind() const noexcept { return "RuntimeException"; }
    std::string Message() const { return what(); }
    int ErrorNumber;
};

#define FW_EXCEPTION(Name)                                                   \
    class Name : public RuntimeException {                                   \
    public:                                                                  \
        using RuntimeException::RuntimeException;                            \
        const char* kind() const noexcept override { return #Name; }         \
    };

FW_EXCEPTION(NilObjectException)
FW_EXCEPTION(OutOfBoundsException)
FW_EXCEPTION(TypeMismatchException)
FW_EXCEPTION(UnsupportedOperationException)
FW_EXCEPTION(FunctionNotFoundException)
FW_EXCEPTION(KeyNotFoundException)
FW_EXCEPTION(IOException)
FW_EXCEPTION(KeychainException)
FW_EXCEPTION(ShellNotAvailableException)
#undef FW_EXCEPTION

// A fault of a test's own set-up (a modal question nobody answers, an answer
// that fits no button). Never caught by the event loop: the test fails loudly
// where it stands instead of blocking or logging a line.
class HarnessFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace fw
