// An anonymous temporary file for the writers under test, and what was written into it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace rows_test {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<std::FILE, FileCloser>;

inline TempFile MakeTempFile() { return TempFile(std::tmpfile()); }

// Everything written so far.
inline std::string Contents(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

}  // namespace rows_test
