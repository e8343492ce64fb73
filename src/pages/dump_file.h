// A log dump file open for reading, the page index over it, and log-file mode.
//
// Dump file layout as the program reads it:
//
//   BYTES                          CONTENTS
//   0 .. H-1                       header of the dump, not interpreted
//   H + 2048k .. H + 2048k + 2047  page k of the dump (pages are found by thispage)
//
// H is 2048 below server version 600, 2130 at 600 and 14336 above.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

class cDumpFile {
public:
    // Opens the file for binary reading; IsOpen tells whether that worked.
    explicit cDumpFile(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

    // The stdio calls, each on the open file.
    bool Seek(int64_t offset);  // from the start
    int64_t Tell();
    std::size_t Read(uint8_t* buffer, std::size_t count);
    void ClearError();
    int64_t Size();  // -1 when unknown

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

// The page index: page number to byte offset in the open file.
using cPageIndex = std::unordered_map<int32_t, int64_t>;

struct LogFileState {
    bool mode = false;                  // log-file mode: reads try the file first
    std::unique_ptr<cDumpFile> file;    // open while log-file mode is on
    cPageIndex index;
    int64_t firstPageOffset = 2048;     // H, set when a database is opened
    int32_t savedFirstLogPage = -1;     // the page slots before the file was opened
    int32_t savedLastLogPage = -1;
    std::string label;                  // status-bar label of the file (30 characters)
};

LogFileState& LogFile();
bool LogFileMode();
cPageIndex& PageIndex();

// H for a server version: 2048 below 600, 2130 at 600, 14336 above.
int64_t FirstPageOffsetForVersion(int32_t version);
