#pragma once
// The commands of the vavavezo tool. Each command lives in its own file and
// adds itself to the table at start-up with a static registration:
//   static const bool registered = vv::tool::RegisterCommand({"name", "usage", &Run});
#include <string>
#include <vector>

namespace vv::tool {

using TArguments = std::vector<std::string>;

struct TCommand {
    const char* Name;
    const char* Usage;                  // arguments after the name, for the help text
    int (*Run)(const TArguments& args); // the arguments after the command name; returns the exit status
};

bool RegisterCommand(const TCommand& command);
// The registered commands, sorted by name.
const std::vector<TCommand>& Commands();

} // namespace vv::tool
