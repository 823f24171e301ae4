/*
 * Finds the shared test data folder and decides whether its absence skips or fails a test. The
 * folder is the environment variable when that is non-empty, and the build-time VV_SHARED_DIR
 * otherwise.
 */
#include "SharedData.h"

#include <cstdlib>

namespace vv::test {

namespace {

std::filesystem::path SharedDataRoot() {
    const char* chosen = std::getenv("VAVAVEZO_SHARED_DIR");
    return chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::path(VV_SHARED_DIR);
}

} // namespace

std::filesystem::path SharedDataPath(std::string_view relative) { return SharedDataRoot() / relative; }

std::string MissingSharedData(std::string_view relative) {
    const std::filesystem::path folder = SharedDataPath(relative);
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a failed check counts as a
    // missing folder.
    if (std::filesystem::is_directory(folder, error)) return {};
    return "shared test data not found: " + folder.string() +
           " (put the shared folder beside the repository, or set VAVAVEZO_SHARED_DIR to it)";
}

bool SharedDataRequired() {
    const char* required = std::getenv("VAVAVEZO_REQUIRE_SHARED_DATA");
    // Unset, empty or "0" mean the data are optional; any other value makes them required.
    return required && *required && std::string_view(required) != "0";
}

} // namespace vv::test
