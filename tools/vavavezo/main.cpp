// vavavezo: the command-line companion of the GIF editor. It runs one
// command from the command table; failures print their message on stderr.
#include "CommandTable.h"

#include "platform/core/Exceptions.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void PrintUsage() {
    std::fprintf(stderr, "usage: vavavezo COMMAND ARGUMENTS\ncommands:\n");
    for (const vv::tool::TCommand& command : vv::tool::Commands())
        std::fprintf(stderr, "  vavavezo %s %s\n", command.Name, command.Usage);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage();
        return 2;
    }
    for (const vv::tool::TCommand& command : vv::tool::Commands()) {
        if (std::strcmp(command.Name, argv[1]) != 0) continue;
        try {
            return command.Run(vv::tool::TArguments(argv + 2, argv + argc));
        } catch (const vv::EAbort&) {
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vavavezo %s: %s\n", command.Name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "vavavezo: unknown command \"%s\"\n", argv[1]);
    PrintUsage();
    return 2;
}
