#pragma once
// Values on the command line that several commands take.
#include "CommandTable.h"

#include <optional>
#include <string>
#include <vector>

namespace vv::tool {

// A whole decimal number from 0 to max, or nothing.
std::optional<long> NumberIn(const std::string& text, long max);
// The disposal method of a name: none (the frame stays), background or previous.
std::optional<int> DisposalNamed(const std::string& name);
inline constexpr const char* DisposalNames = "none|background|previous";
// Frame numbers as info and dump show them (from 0) of an animation of count
// frames, as "1-3,7": the frames sorted, each once. Nothing, with the
// problem told, when the text is not such a list or names a frame past the last.
std::optional<std::vector<int>> FramesIn(const std::string& text, int count, std::string& problem);
// Whether there are exactly count arguments, none looking like an option.
bool ArePlainArguments(const TArguments& args, std::size_t count);

} // namespace vv::tool
