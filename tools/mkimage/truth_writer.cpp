/*
 * Streams JSON array elements into temporary files and later joins them with in-memory members
 * into one document. Sections are added first, then filled in any order, and Write copies them to
 * where the node tree refers to them. With an empty path the calls do nothing beyond handing out
 * section numbers.
 */
#include "truth_writer.h"

#include <stdexcept>

namespace mkimage {

namespace {
// Names and texts that are not UTF-8 (a server holds bytes) are written with U+FFFD in
// their text; the exact bytes are in their "_hex" members.
std::string Text(const nlohmann::json& j) {
    // The default error handler would throw on bytes that are not UTF-8. An indent of -1 puts the
    // element on one line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

TruthWriter::TruthWriter(std::string path) : path_(std::move(path)) {}

// The writer owns the files, and closing one made by tmpfile also deletes it.
TruthWriter::~TruthWriter() {
    for (auto& s : sections_)
        if (s.file) std::fclose(s.file);
}

int TruthWriter::AddSection() {
    Stream s;
    if (enabled()) {
        s.file = std::tmpfile();
        if (!s.file) throw std::runtime_error("cannot make a temporary file for the ground truth");
    }
    // Added even when disabled, with a null file, so callers get the same section numbers either
    // way.
    sections_.push_back(s);
    return static_cast<int>(sections_.size()) - 1;
}

void TruthWriter::Append(int section, const nlohmann::json& element) {
    if (!enabled()) return;
    Stream& s = sections_[static_cast<size_t>(section)];
    std::string text = Text(element);
    // The separator goes before every element but the first, so no comma trails at the end: the
    // count is 0 only for the first one.
    if (s.count++) std::fputs(",\n", s.file);
    std::fwrite(text.data(), 1, text.size(), s.file);
}

void TruthWriter::AppendNumber(int section, int64_t value) {
    if (!enabled()) return;
    Stream& s = sections_[static_cast<size_t>(section)];
    std::fprintf(s.file, s.count++ ? ",%lld" : "%lld", static_cast<long long>(value));
}

// The object flag is tested first, then the section number, and only then is the value used. An
// empty section comes out as an empty array.
void TruthWriter::WriteNodes(std::FILE* out, const std::vector<Node>& nodes, int depth) {
    std::string indent(static_cast<size_t>(2 * depth), ' ');
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        std::fprintf(out, "%s%s: ", indent.c_str(), Text(nlohmann::json(n.key)).c_str());
        if (n.object) {
            std::fputs("{\n", out);
            WriteNodes(out, n.children, depth + 1);
            std::fprintf(out, "%s}", indent.c_str());
        } else if (n.section >= 0) {
            Stream& s = sections_[static_cast<size_t>(n.section)];
            std::fputs("[\n", out);
            // Goes back to the start and also allows the switch from writing to reading, which C
            // requires a positioning call for.
            std::rewind(s.file);
            char buf[1 << 16];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, s.file)) > 0) std::fwrite(buf, 1, got, out);
            std::fprintf(out, "\n%s]", indent.c_str());
        } else {
            std::string text = Text(n.value);
            std::fwrite(text.data(), 1, text.size(), out);
        }
        std::fputs(i + 1 < nodes.size() ? ",\n" : "\n", out);
    }
}

void TruthWriter::Write(const std::vector<Node>& members) {
    if (!enabled()) return;
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write the ground truth to " + path_);
    std::fputs("{\n", out);
    WriteNodes(out, members, 1);
    std::fputs("}\n", out);
    // Read before fclose, after which the stream may not be used. fclose can fail too, when it
    // flushes the last buffered bytes, so both results count.
    bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) throw std::runtime_error("cannot write the ground truth to " + path_);
}

}  // namespace mkimage
