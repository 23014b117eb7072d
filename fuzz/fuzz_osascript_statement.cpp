// The osascript stand-in's statement, as it arrives in argv (up to a NUL).
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosttools/OsascriptStatement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    osascript::parseStatement(all.substr(0, all.find('\0')));
    return 0;
}
