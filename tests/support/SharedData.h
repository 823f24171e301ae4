#pragma once
// The shared test data (the GIF conformance files, reproducers of faults)
// lives outside the repository: in the folder `shared` beside the checkout,
// or where VAVAVEZO_SHARED_DIR points (in the environment, or at configure
// time as a CMake cache variable). A clone standing alone has none: the tests
// that need it skip and name the folder they looked for. Where the data must
// be there (VAVAVEZO_REQUIRE_SHARED_DATA set, as the test script does when it
// finds the folder) a missing folder fails those tests instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vv::test {

// The path `relative` inside the shared data, whether it exists or not.
std::filesystem::path SharedDataPath(std::string_view relative);
// Empty when the folder `relative` of the shared data exists; otherwise the
// message of the test that cannot run without it.
std::string MissingSharedData(std::string_view relative);
bool SharedDataRequired();

} // namespace vv::test

// Ends the running test when the folder `relative` of the shared data is
// missing: skipped, or failed where the data are required.
#define VV_NEED_SHARED_DATA(relative)                                                                                  \
    do {                                                                                                               \
        const std::string vvMissingSharedData = ::vv::test::MissingSharedData(relative);                               \
        if (vvMissingSharedData.empty()) break;                                                                        \
        if (::vv::test::SharedDataRequired()) GTEST_FAIL() << vvMissingSharedData;                                     \
        GTEST_SKIP() << vvMissingSharedData;                                                                           \
    } while (false)
