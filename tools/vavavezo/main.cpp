// vavavezo: the command-line companion of the GIF editor. It runs one
// command from the command table; failures print their message on stderr.
#include "CommandTable.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// The list goes to stdout when help is asked for, and to stderr after a usage error.
void PrintCommands(std::FILE* out) {
    std::fprintf(out, "usage: vavavezo COMMAND ARGUMENTS\n"
                      "       vavavezo COMMAND --help\n"
                      "commands:\n");
    for (const vv::tool::TCommand& command : vv::tool::Commands())
        std::fprintf(out, "  vavavezo %s %s\n", command.Name, command.Usage);
}

void PrintHelp(const vv::tool::TCommand& command) {
    std::printf("usage: vavavezo %s %s\n", command.Name, command.Usage);
    // Help is tested by its first character, so a command with empty help text prints only the
    // usage line. Help must not be null.
    if (*command.Help) std::printf("\n%s\n", command.Help);
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

} // namespace

// Exit codes: 0 after help or success, 1 for a failed command, 2 for a usage error.
int main(int argc, char** argv) {
    if (argc < 2) {
        PrintCommands(stderr);
        return 2;
    }
    // Only the arguments after the command name are passed on to the command.
    const vv::tool::TArguments args(argv + 2, argv + argc);
    if (IsHelp(argv[1])) {
        PrintCommands(stdout);
        return 0;
    }
    const vv::tool::TCommand* command = vv::tool::FindCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "vavavezo: unknown command \"%s\"\n", argv[1]);
        PrintCommands(stderr);
        return 2;
    }
    // --help or -h anywhere wins, even where it would be an option's value. "set a.gif b.gif
    // --comment -h" prints help and does not run.
    if (std::any_of(args.begin(), args.end(), IsHelp)) {
        PrintHelp(*command);
        return 0;
    }
    try {
        return command->Run(args);
    } catch (const vv::EAbort&) {
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vavavezo %s: %s\n", command->Name, e.what());
        return 1;
    }
}
