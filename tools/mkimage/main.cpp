// tessarok-mkimage: writes synthetic server images, log dump files and their ground truth.
#include "config.h"
#include "generator.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// Runs the generator once from the command line and reports through the exit status. A help
// request wins over a parse error and returns 0, bad arguments return 2 with the usage text on
// stderr, and an exception while generating returns 1. On success the JSON summary goes to stdout
// as one line.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    mkimage::Config config;
    bool help = false;
    std::string error = mkimage::ParseArguments(args, config, help);
    if (help) {
        std::fputs(mkimage::UsageText().c_str(), stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "tessarok-mkimage: %s\n%s", error.c_str(), mkimage::UsageText().c_str());
        return 2;
    }
    try {
        nlohmann::json summary = mkimage::Generate(config);
        std::printf("%s\n", summary.dump().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessarok-mkimage: %s\n", e.what());
        return 1;
    }
    return 0;
}
