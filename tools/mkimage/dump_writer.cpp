/*
 * Writes a dump as a header, a run of whole pages and an optional partial tail, and notes each
 * page in the ground truth. Pages come in through AddLogPage and AddOtherPage, pass through Queue,
 * which may hold them back for shuffling, and reach the file in Write, which also keeps the offset
 * and the counters. Finish has to be called once at the end, as it empties the buffer. With no
 * path there is no file, and the calls do nothing.
 */
#include "dump_writer.h"

#include <cstring>
#include <stdexcept>

namespace mkimage {

int DumpHeaderSize(int v) { return v < 600 ? 2048 : v == 600 ? 2130 : 14336; }

DumpWriter::DumpWriter(const DumpOptions& options, int serverVersion, const std::string& label, Rng rng,
                       TruthWriter& truth)
    : opt_(options), headerSize_(DumpHeaderSize(serverVersion)), rng_(rng), truth_(truth) {
    if (opt_.path.empty()) return;
    file_ = std::fopen(opt_.path.c_str(), "wb");
    if (!file_) throw std::runtime_error("cannot create the dump file " + opt_.path);
    ioBuffer_.resize(1 << 20);
    // setvbuf has to come before the first write. The buffer is a member because the stream uses
    // it until fclose.
    std::setvbuf(file_, ioBuffer_.data(), _IOFBF, ioBuffer_.size());
    entries_ = truth_.AddSection();
    std::vector<uint8_t> header(static_cast<size_t>(headerSize_));
    for (auto& b : header) b = static_cast<uint8_t>(rng_.Below(256));
    std::string line = "TESSAROK-MKIMAGE TRANSACTION LOG DUMP " + label + " VERSION " + std::to_string(serverVersion) + "\n";
    std::memcpy(header.data(), line.data(), std::min(line.size(), header.size()));
    std::fwrite(header.data(), 1, header.size(), file_);
    offset_ = headerSize_;
}

DumpWriter::~DumpWriter() {
    if (file_) std::fclose(file_);
}

bool DumpWriter::InRange(int i) const { return i >= opt_.fromIndex && (opt_.toIndex < 0 || i <= opt_.toIndex); }

int DumpWriter::CopiesFor(int i) const {
    if (!file_ || opt_.copies <= 0 || !InRange(i)) return 0;
    // The chain index itself is tested, not the distance from fromIndex: with copyEvery 3 and
    // fromIndex 4 the first page with copies is 6. The max avoids a division by zero.
    return i % std::max(1, opt_.copyEvery) == 0 ? opt_.copies : 0;
}

void DumpWriter::AddLogPage(const PageImage& page, int chainIndex, bool final) {
    if (!file_ || !InRange(chainIndex)) return;
    Queue({page, PageKind::Log, chainIndex, !final});
}

void DumpWriter::AddOtherPage(const PageImage& page, PageKind kind) {
    if (!file_ || !opt_.mixed) return;
    Queue({page, kind, -1, false});
}

void DumpWriter::Queue(Pending p) {
    if (!opt_.shuffled) {
        Write(p);
        return;
    }
    buffer_.push_back(std::move(p));
    // Pages mix only within one window: with 256, the first 256 queued pages never trade places
    // with later ones.
    if (static_cast<int>(buffer_.size()) >= std::max(1, opt_.shuffleWindow)) Flush();
}

void DumpWriter::Flush() {
    rng_.Shuffle(buffer_);
    for (const Pending& p : buffer_) Write(p);
    buffer_.clear();
}

void DumpWriter::Write(const Pending& p) {
    if (std::fwrite(p.page.data(), 1, kPageSize, file_) != static_cast<size_t>(kPageSize))
        throw std::runtime_error("cannot write the dump file " + opt_.path);
    // First in file order, so after shuffling it need not be the first of the chain; an older copy
    // counts too.
    if (p.kind == PageKind::Log && firstLogInFile_ < 0) firstLogInFile_ = p.page.ThisPage();
    if (truth_.enabled()) {
        // The offset is that of the page's first byte, so it is recorded before it advances. With
        // a 2130-byte header the third page is at 2130 + 2 * 2048 = 6226.
        nlohmann::json e = {{"offset", offset_},
                            {"page", p.page.ThisPage()},
                            {"objid", p.page.ObjId()},
                            {"kind", PageKindName(p.kind)},
                            {"timestamp", p.page.Timestamp()},
                            {"older_copy", p.older}};
        if (p.kind == PageKind::Log) e["chain_index"] = p.chainIndex;
        truth_.Append(entries_, e);
    }
    offset_ += kPageSize;
    ++pages_;
    if (p.older) ++olderCopies_;
}

nlohmann::json DumpWriter::Finish(const PageImage* lastLogPage) {
    if (!file_) return nullptr;
    Flush();
    // The tail stays shorter than a page: 5000 becomes 2047, and a negative value becomes 0.
    int partial = std::min(std::max(opt_.partialBytes, 0), kPageSize - 1);
    if (partial > 0) {
        PageImage filler;
        const uint8_t* src = lastLogPage ? lastLogPage->data() : filler.data();
        std::fwrite(src, 1, static_cast<size_t>(partial), file_);
    }
    // The error flag is sticky, so it also covers the header and the tail, whose fwrite results
    // are not looked at. It must be read before fclose ends the stream; fclose itself can fail
    // while writing out the buffer.
    bool failed = std::ferror(file_) != 0;
    if (std::fclose(file_) != 0 || failed) {
        // Cleared before the throw so that the destructor does not close the stream again.
        file_ = nullptr;
        throw std::runtime_error("cannot write the dump file " + opt_.path);
    }
    file_ = nullptr;
    return {{"file", opt_.path},
            {"header_size", headerSize_},
            {"pages", pages_},
            {"older_copies", olderCopies_},
            {"partial_tail_bytes", partial},
            {"size", offset_ + partial},
            {"order", opt_.shuffled ? "shuffled" : "in order"},
            {"mixed", opt_.mixed},
            {"log_from_index", opt_.fromIndex},
            {"log_to_index", opt_.toIndex},
            {"first_log_page_in_file", firstLogInFile_}};
}

}  // namespace mkimage
