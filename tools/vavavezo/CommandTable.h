#pragma once
// The commands of the vavavezo tool. Each command lives in its own file and
// adds itself to the table at start-up with a static registration:
//   static const bool registered = vv::tool::RegisterCommand({"name", "usage", &Run, "what it does"});
#include <string>
#include <vector>

namespace vv::tool {

using TArguments = std::vector<std::string>;

struct TCommand {
    const char* Name;
    const char* Usage;                  // arguments after the name, for the help text
    int (*Run)(const TArguments& args); // the arguments after the command name; returns the exit status
    const char* Help = "";              // what the command does, for `vavavezo COMMAND --help`
};

bool RegisterCommand(const TCommand& command);
// The registered commands, sorted by name.
const std::vector<TCommand>& Commands();
// The registered command of that name, or none.
const TCommand* FindCommand(const std::string& name);
// Prints what is wrong with the command line and the command's usage on
// stderr; returns the status of a wrong command line, 2.
int UsageError(const std::string& name, const std::string& problem);

} // namespace vv::tool
