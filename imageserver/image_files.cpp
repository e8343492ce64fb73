// Server-name resolution and the files of a server image.
#include "image_files.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace imageserver {

namespace {

// The error_code overloads make a missing or unreadable path count as false instead of throwing.
bool IsImageDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) && std::filesystem::is_regular_file(dir / "master.db", ec);
}

}  // namespace

std::optional<std::filesystem::path> ResolveServerName(std::string_view name, const char* imagePath,
                                                       const std::filesystem::path& installedImages) {
    // The length limit covers paths as well as bare names. An embedded NUL is refused because
    // system calls would cut the path there.
    if (name.empty() || name.size() > kMaxServerName || name.find('\0') != std::string_view::npos) return std::nullopt;
    // A name with a slash is used as a path only; if it is no image, the folders are not searched.
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::path dir{std::string(name)};
        if (IsImageDirectory(dir)) return dir;
        return std::nullopt;
    }
    // These would name the search folder itself or its parent rather than an entry in it.
    if (name == "." || name == "..") return std::nullopt;
    std::string_view folders = imagePath ? imagePath : "";
    // Takes one folder per round, and the first match wins. "/a::/b" gives "/a", an empty entry
    // and "/b". The empty one is skipped, since joining it would search the current directory.
    while (!folders.empty()) {
        size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        if (folder.empty()) continue;
        std::filesystem::path dir = std::filesystem::path(std::string(folder)) / std::string(name);
        if (IsImageDirectory(dir)) return dir;
    }
    // Empty when the library's own location is unknown; joining it would also search the current
    // directory.
    if (!installedImages.empty()) {
        std::filesystem::path dir = installedImages / std::string(name);
        if (IsImageDirectory(dir)) return dir;
    }
    return std::nullopt;
}

std::filesystem::path InstalledImagesDir() {
    Dl_info info{};
    // Looks up this function's own address to learn which file it was loaded from. For
    // /opt/x/lib/l.so the result is /opt/x/lib/../share/tessarok/images, with the ".." left in.
    if (dladdr(reinterpret_cast<void*>(&InstalledImagesDir), &info) == 0 || !info.dli_fname) return {};
    std::filesystem::path library(info.dli_fname);
    return library.parent_path() / ".." / "share" / "tessarok" / "images";
}

bool IsDatabaseName(std::string_view name) {
    if (name.empty() || name.size() > kMaxDatabaseName) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    // The ranges are spelled out so the locale has no say. With neither "/" nor "." allowed, a
    // name cannot lead out of the image directory.
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '@' || c == '#' || c == '$';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path DatabaseFile(const std::filesystem::path& image, std::string_view database) {
    return image / (std::string(database) + ".db");
}

}  // namespace imageserver
