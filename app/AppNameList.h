#pragma once
// What the application and the engine share about the lists of applications:
// one place, so that both decide alike who is listed.
//
// An AppNameList is a text of application names, each followed by "<|>"
// ("Safari<|>Mail<|>"). A name is listed only as a whole entry: "Mail" is not
// in "Mailplane<|>", so an application nobody configured is never stopped or
// left alone because its name happens to be part of another.
#include <string>
#include <vector>

namespace AppNameList {

inline constexpr const char* kSeparator = "<|>";

// Whether name equals, ignoring letter case, a non-empty entry of list (the
// text after the last separator counts as an entry too, so "Notes" without its
// separator still names Notes). An empty name, or one holding the separator,
// is in no list.
bool Contains(const std::string& list, const std::string& name);

// The list without every entry equal to name (ignoring letter case); the
// other entries keep their order and separators.
std::string Remove(const std::string& list, const std::string& name);

// The list with name and its separator added at the end. A last entry
// stored without its separator gets one first, so that it keeps its name.
std::string Append(const std::string& list, const std::string& name);

// The non-empty entries of the list, in order (the last one too when it has
// no separator): every name the list holds.
std::vector<std::string> Entries(const std::string& list);

} // namespace AppNameList
