#pragma once
// Text encodings. Texts are bytes; defining an encoding changes none of them.
#include <string>

namespace fw {

class TextEncoding {
public:
    explicit TextEncoding(std::string internetName) : name_(std::move(internetName)) {}
    std::string InternetName() const { return name_; }
    bool operator==(const TextEncoding& o) const { return name_ == o.name_; }

private:
    std::string name_;
};

namespace Encodings {
inline TextEncoding UTF8() { return TextEncoding("UTF-8"); }
// The system's default encoding on Linux: UTF-8.
inline TextEncoding SystemDefault() { return UTF8(); }
} // namespace Encodings

inline std::string DefineEncoding(std::string bytes, const TextEncoding&) { return bytes; }

} // namespace fw
