// The main of the GoogleTest binaries: the test environment first (the build tree's
// paths, a profile file inside the build tree, the offscreen platform), unless the
// caller set a variable already.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    for (const char* item : {TESSAROK_TEST_ENV_ITEMS}) {
        std::string s(item);
        std::size_t eq = s.find('=');
        if (eq != std::string::npos)
            ::setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 0);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
