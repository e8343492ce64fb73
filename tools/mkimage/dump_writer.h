// A transaction-log dump file:
//
//   bytes                      contents
//   0 .. H-1                   header: a line naming the dump, then filler bytes
//   H + 2048k .. H + 2048k+2047 page k: a whole 2048-byte page (log pages, older copies of
//                              them, and other pages when asked for)
//   end                        optionally a partial page: the first bytes of a page
//
// H is 2048 for servers below version 600, 2130 at 600 and 14336 above. Readers find pages
// by their page numbers, so the pages may come in any order; of two copies of a page the
// one with the later timestamp counts.
#pragma once

#include "page_image.h"
#include "rng.h"
#include "table_store.h"
#include "truth_writer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mkimage {

int DumpHeaderSize(int serverVersion);

struct DumpOptions {
    std::string path;              // empty: no dump
    int fromIndex = 0;             // first page of the log chain (0-based) that goes in
    int toIndex = -1;              // last one; -1: to the end
    bool shuffled = false;
    int shuffleWindow = 256;       // pages mixed at a time
    int copies = 0;                // older copies per log page
    int copyEvery = 1;             // ... for every n-th page of the chain
    int partialBytes = 0;          // a partial page at the end (1 .. 2047)
    bool mixed = false;            // data, text, index and allocation pages go in too
};

class DumpWriter {
public:
    DumpWriter(const DumpOptions& options, int serverVersion, const std::string& label, Rng rng, TruthWriter& truth);
    ~DumpWriter();
    DumpWriter(const DumpWriter&) = delete;
    DumpWriter& operator=(const DumpWriter&) = delete;

    bool enabled() const { return file_ != nullptr; }
    bool InRange(int chainIndex) const;
    int CopiesFor(int chainIndex) const;
    void AddLogPage(const PageImage& page, int chainIndex, bool final);
    void AddOtherPage(const PageImage& page, PageKind kind);
    // Writes what is still buffered and the partial page; returns the dump's summary.
    nlohmann::json Finish(const PageImage* lastLogPage);
    int entriesSection() const { return entries_; }

private:
    struct Pending {
        PageImage page;
        PageKind kind;
        int chainIndex;
        bool older;
    };
    void Queue(Pending p);
    void Flush();
    void Write(const Pending& p);

    DumpOptions opt_;
    int headerSize_;
    std::vector<char> ioBuffer_;
    std::FILE* file_ = nullptr;
    Rng rng_;
    TruthWriter& truth_;
    int entries_ = -1;
    std::vector<Pending> buffer_;
    int64_t offset_ = 0;
    int64_t pages_ = 0;
    int64_t olderCopies_ = 0;
    int32_t firstLogInFile_ = -1;
};

}  // namespace mkimage
