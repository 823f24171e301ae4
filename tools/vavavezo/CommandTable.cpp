/*
 * Keeps the command table sorted by name as each file's static registration adds to it, and looks
 * commands up for dispatch and usage messages.
 */
#include "CommandTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vv::tool {

namespace {

std::vector<TCommand>& Table() {
    // A function-local static is built on first use, so it exists whatever order the other files'
    // static initialisers run in.
    static std::vector<TCommand> table;
    return table;
}

} // namespace

bool RegisterCommand(const TCommand& command) {
    auto& table = Table();
    // upper_bound puts a repeated name after the earlier one. FindCommand scans from the front, so
    // the first registration of a name wins.
    table.insert(std::upper_bound(table.begin(), table.end(), command,
                                  [](const TCommand& a, const TCommand& b) { return std::strcmp(a.Name, b.Name) < 0; }),
                 command);
    return true;
}

const std::vector<TCommand>& Commands() { return Table(); }

const TCommand* FindCommand(const std::string& name) {
    for (const TCommand& command : Table())
        if (name == command.Name) return &command;
    return nullptr;
}

int UsageError(const std::string& name, const std::string& problem) {
    std::fprintf(stderr, "vavavezo %s: %s\n", name.c_str(), problem.c_str());
    if (const TCommand* command = FindCommand(name))
        std::fprintf(stderr, "usage: vavavezo %s %s\n", command->Name, command->Usage);
    return 2;
}

} // namespace vv::tool
