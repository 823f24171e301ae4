/*
 * Parses the command-line values that several commands share: bounded decimal numbers, disposal
 * names and frame lists. FramesIn builds each list item on NumberIn. Bad text gives an empty
 * optional instead of throwing.
 */
#include "CommandArguments.h"

#include "codec/GifImage.h"

#include <algorithm>
#include <cstdlib>

namespace vv::tool {

std::optional<long> NumberIn(const std::string& text, long max) {
    // Only one to nine digits pass, so strtol cannot overflow a long, and signs, spaces and an
    // empty text are refused; "007" gives 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > max) return {};
    return value;
}

std::optional<int> DisposalNamed(const std::string& name) {
    if (name == "none") return umLeave;
    if (name == "background") return umRestoreBackground;
    if (name == "previous") return umRestorePrevious;
    return {};
}

std::optional<std::vector<int>> FramesIn(const std::string& text, int count, std::string& problem) {
    std::vector<int> frames;
    std::size_t start = 0;
    for (;;) {
        // When there is no further comma, find gives npos and min turns it into the text size,
        // which marks the last item.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const auto first = NumberIn(item.substr(0, dash), 65535);
        const auto last = dash == std::string::npos ? first : NumberIn(item.substr(dash + 1), 65535);
        // "3-1" fails here, as do "5-" and the empty item in "1,,2".
        if (!first || !last || *last < *first) {
            problem = "\"" + text + "\" is not a list of frame numbers like 1-3,7";
            return {};
        }
        if (*last >= count) {
            problem =
                "there is no frame " + std::to_string(*last) + ": the frames are 0 to " + std::to_string(count - 1);
            return {};
        }
        for (long frame = *first; frame <= *last; ++frame) frames.push_back(static_cast<int>(frame));
        if (comma == text.size()) break;
        start = comma + 1;
    }
    // For example, "7,1-3,2" becomes 1,2,3,7.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

bool ArePlainArguments(const TArguments& args, std::size_t count) {
    return args.size() == count &&
           std::all_of(args.begin(), args.end(), [](const std::string& arg) { return !arg.empty() && arg[0] != '-'; });
}

} // namespace vv::tool
