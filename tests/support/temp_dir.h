// A fresh directory under the system's temporary folder (or under `base`), removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string_view>

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "tessarok-test", const std::filesystem::path& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
