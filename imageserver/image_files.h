// Where a server image lives. A server name is either a path to an image directory
// (it holds a "/") or a bare name, looked up as a directory of that name in each folder
// of $TESSAROK_IMAGE_PATH (colon-separated) and then among the images installed with the
// program: <directory of this library>/../share/tessarok/images/<name>. A directory
// counts as an image when it holds master.db.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace imageserver {

inline constexpr size_t kMaxServerName = 30;  // the longest server name a client holds
inline constexpr size_t kMaxDatabaseName = 30;

// The image directory for a server name, or nothing. imagePath is the value of
// $TESSAROK_IMAGE_PATH (null when unset); installedImages the installed images' folder.
std::optional<std::filesystem::path> ResolveServerName(std::string_view name, const char* imagePath,
                                                       const std::filesystem::path& installedImages);

// <directory of the library file holding this code>/../share/tessarok/images (dladdr).
std::filesystem::path InstalledImagesDir();

// A database name that can name a file of the image: 1 to 30 characters of letters,
// digits and _ @ # $, not starting with a digit.
bool IsDatabaseName(std::string_view name);

// The SQLite file of a database (IsDatabaseName must hold).
std::filesystem::path DatabaseFile(const std::filesystem::path& image, std::string_view database);

}  // namespace imageserver
