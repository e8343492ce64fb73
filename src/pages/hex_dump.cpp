/*
 * Reads the current page afresh, from the open dump file or the server, and appends its raw bytes
 * to a file.
 */
#include "pages/hex_dump.h"

#include "pages/page.h"
#include "server/connection.h"
#include "base/errors.h"
#include "base/shared_block.h"
#include "base/ui.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// Closes the file on the early returns; the full path releases it first and closes it by hand to
// see the result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int HexDumpCurrentPage(const std::string& path)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "ab"));
    if (!out) {
        WarnFileNotOpened("page.bin", errno);
        return 0;
    }
    cPage& page = CurrentPage();
    const Result read = page.ReadPage(Connection(), SharedBlock().database.c_str(), SharedBlock().currentPage);
    if (read != kDone) {
        // A stopped read (Cancel or quitting) ends without a message.
        if (read == kFailed)
            CurrentUi().MessageBox("Failed do_readpage", "", MsgButtons::Ok, MsgIcon::None);
        return 0;
    }
    // Items of size 1 make the result a byte count, even after a short write.
    std::size_t written = std::fwrite(page.Buffer(), 1, kPageSize, out.get());
    // Bytes that never reach the file are not reported as written.
    if (std::fclose(out.release()) != 0)
        written = 0;
    char text[64];
    // The count is shown in hexadecimal: a whole page of 2048 bytes reads "800h".
    std::snprintf(text, sizeof text, "wrote %0xh bytes to ./page.bin", static_cast<unsigned>(written));
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, MsgIcon::None);
    return written == kPageSize ? 1 : 0;
}
