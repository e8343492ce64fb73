// The page layer's share of the program-wide state: the byte order of the pages, the
// current page, log-file mode with its dump file and page index, and the reader of the
// pages the server supplies.
#pragma once

#include <memory>

class PageServerReader;

// A fresh share, as at the start of the program.
void ResetPagesState();

// The reader ServerPageReader hands out (empty until the first read asks for one).
std::unique_ptr<PageServerReader>& PageReaderSlot();
