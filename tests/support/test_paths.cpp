/*
 * Resolves the paths tests need, letting an environment variable override each value fixed at
 * build time, and makes temporary directories.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

std::string FromEnv(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v ? std::string(v) : fallback;
}

}  // namespace

std::string BinDir() { return FromEnv("TESSAROK_BIN_DIR", TESSAROK_BUILD_DIR "/bin"); }
std::string LibDir() { return FromEnv("TESSAROK_LIB_DIR", TESSAROK_BUILD_DIR "/lib"); }
std::string ImageDir()
{
    return FromEnv("TESSAROK_IMAGE_DIR", TESSAROK_BUILD_DIR "/share/tessarok/images");
}
std::string FreeTdsPath() { return FromEnv("TESSAROK_FREETDS", TESSAROK_FREETDS_PATH); }

std::string MakeTempDir(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp replaces the X characters inside the string itself, so afterwards pattern holds the
    // real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}
