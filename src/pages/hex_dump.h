// Command 32783 (Ctrl+Shift+D): the raw bytes of the current page appended to a file.
#pragma once

#include <string>

// Opens path for appending (error 17 with "page.bin" when it cannot be opened), reads the
// current page ("Failed do_readpage" when that fails) and appends its 2048 bytes, then
// shows "wrote %0xh bytes to ./page.bin" with the number of bytes written. 1 when the
// whole page was written.
int HexDumpCurrentPage(const std::string& path = "page.bin");
