// The programs of the report tests: tessarok-mkimage writes a server image and its
// ground truth, tessarok-report runs on it.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace report_e2e {

// A server the generator writes images of.
struct Server {
    const char* name;
    const char* vendor;
    const char* version;
    const char* order;
};
inline void PrintTo(const Server& s, std::ostream* out)
{
    *out << s.name;
}
// Its options for tessarok-mkimage.
std::vector<std::string> ServerOptions(const Server& s);
std::string ServerName(const ::testing::TestParamInfo<Server>& info);

struct RunResult {
    int status = -1;
    std::string out, err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs BinDir()/program with the arguments and the variables set; standard input from
// `input`.
RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
              const Environment& env = {});

// A generated image in a directory of its own, with its ground truth.
struct GeneratedImage {
    GeneratedImage() : dir("tessarok-report-e2e") {}
    TempDir dir;
    std::filesystem::path image;  // the image directory (the server name)
    nlohmann::json truth;
    std::string database;
    bool microsoft = false;

    // tessarok-report -S image -U sa -D database [--vendor microsoft] args..., the image
    // found by its name through $TESSAROK_IMAGE_PATH (server names are 30 characters).
    // `extra` adds variables (the image server's fault settings, the library slots).
    RunResult Report(const std::vector<std::string>& args, const Environment& extra = {}) const;
    // The same arguments and variables, for a run of its own.
    std::vector<std::string> ReportArguments(const std::vector<std::string>& args) const;
    Environment ReportEnvironment(const Environment& extra = {}) const;
    std::filesystem::path File(const std::string& name) const { return dir.path() / name; }
};

// tessarok-mkimage --out DIR/image --truth DIR/truth.json with the options; false (with
// the reason in the test's failure) when it fails.
bool Generate(GeneratedImage& image, const std::vector<std::string>& options);

std::string Slurp(const std::filesystem::path& path);

// Where two texts first differ, with the lines around it: empty when they are equal.
std::string FirstDifference(const std::string& got, const std::string& expected);

}  // namespace report_e2e
