// The main() of a folder's test executable: `<exe> <test name> [Qt Test arguments]` runs that test.
#include "test_bundle.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace kelvanto::test {
namespace {
std::map<std::string, TestMain>& registry() {
    static std::map<std::string, TestMain> tests;
    return tests;
}
}  // namespace

bool registerTestMain(const char* source, TestMain main) {
    std::string name(source);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    return registry().emplace(name, main).second;
}
}  // namespace kelvanto::test

int main(int argc, char** argv) {
    const auto& tests = kelvanto::test::registry();
    if (argc >= 2) {
        const auto found = tests.find(argv[1]);
        if (found != tests.end()) {
            // The test sees its own name as the program name, as when it was an executable.
            argv[1] = argv[0];
            return found->second(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "usage: %s <test> [Qt Test arguments]\ntests:\n", argv[0]);
    for (const auto& [name, main] : tests) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}
