#pragma once
// A folder of its own under /tmp for a test, removed with everything in it
// when the test ends.
#include <cstdlib>
#include <filesystem>

namespace vv::test {

struct TTempDir {
    std::filesystem::path path;
    TTempDir() {
        char pattern[] = "/tmp/vv-test-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TTempDir() { std::filesystem::remove_all(path); }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
};

} // namespace vv::test
