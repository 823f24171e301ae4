#include "CommandTable.h"

#include <algorithm>
#include <cstring>

namespace vv::tool {

namespace {

std::vector<TCommand>& Table() {
    static std::vector<TCommand> table;
    return table;
}

} // namespace

bool RegisterCommand(const TCommand& command) {
    auto& table = Table();
    table.insert(std::upper_bound(table.begin(), table.end(), command,
                                  [](const TCommand& a, const TCommand& b) { return std::strcmp(a.Name, b.Name) < 0; }),
                 command);
    return true;
}

const std::vector<TCommand>& Commands() { return Table(); }

} // namespace vv::tool
