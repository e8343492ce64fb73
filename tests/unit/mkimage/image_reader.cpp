/*
 * Runs the generator in-process and decodes what it wrote, from whole files down to single column
 * values. Generate returns the ground truth after the image and truth files are on disk;
 * ReadHeader and SlotOffset then take a 2048-byte page apart, SplitRow cuts a row into stored
 * values by the catalog's columns, and NativeHexOfStored turns each value into the hex form the
 * truth uses. No state is shared, so the caller passes the byte order to each of these steps.
 */
#include "image_reader.h"

#include "mkimage/config.h"
#include "mkimage/generator.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace mkimage_test {

// Arguments the parser rejects become an exception with its message, before anything is generated.
nlohmann::json Generate(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--out", Path(dir, "img"), "--truth", Path(dir, "truth.json")});
    mkimage::Config config;
    bool help = false;
    std::string error = mkimage::ParseArguments(args, config, help);
    if (!error.empty()) throw std::runtime_error(error);
    mkimage::Generate(config);
    std::ifstream in(Path(dir, "truth.json"));
    return nlohmann::json::parse(in);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t U32(const uint8_t* p, bool big) {
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

uint16_t U16(const uint8_t* p, bool big) {
    return static_cast<uint16_t>(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}

std::string HexOf(const uint8_t* p, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

Header ReadHeader(const Bytes& p, bool big) {
    Header h;
    h.thispage = I32(&p[0], big);
    h.nextpage = I32(&p[4], big);
    h.prevpage = I32(&p[8], big);
    h.objid = I32(&p[12], big);
    // The high 16 bits stand at offset 24, apart from the low 32 at 16: a high part of 1 and a low
    // part of 5 give 4294967301.
    h.timestamp = (uint64_t(U16(&p[24], big)) << 32) | U32(&p[16], big);
    h.nextrno = I16(&p[20], big);
    h.level = p[22];
    h.indid = p[23];
    h.freeoff = U16(&p[26], big);
    h.status = U16(&p[28], big);
    h.minlen = U16(&p[30], big);
    return h;
}

// The offsets lie backwards from the page's end: row 0 at byte 2046, row 1 at 2044.
int SlotOffset(const Bytes& page, int n, bool big) { return U16(&page[static_cast<size_t>(2046 - 2 * n)], big); }

std::vector<std::optional<Bytes>> SplitRow(const uint8_t* row, int minlen, const nlohmann::json& columns, bool big) {
    // Variable columns: n at byte 0; the row length at minlen; the offset table backwards
    // from the last byte, low 8 bits only, rebuilt from the 256-byte block where the
    // variable data begins.
    const int n = row[0];
    std::vector<int> starts;
    if (n > 0) {
        const int length = U16(row + minlen, big);
        int base = (minlen + 2) & ~0xFF;
        for (int k = 0; k <= n; ++k) {
            int start = base + row[length - 1 - k];
            // A smaller start than the one before means the low byte wrapped. With minlen 250 the
            // base is 0 and the data starts at 252; a next entry of 10 becomes 266. One wrap per
            // entry is found, so a value must be shorter than 256 bytes.
            if (k > 0 && start < starts.back()) {
                base += 256;
                start += 256;
            }
            starts.push_back(start);
        }
    }
    std::vector<std::optional<Bytes>> out;
    int bits = 0;
    for (const auto& c : columns) {
        const int offset = c["offset"];
        const int length = c["length"];
        if (offset > 0) {
            if (c["type"] == 50) {
                // Bit columns are counted over the whole row, so the ninth takes bit 0 again, of
                // the byte its own offset names.
                out.push_back(Bytes{static_cast<uint8_t>((row[offset] >> (bits++ % 8)) & 1)});
            } else {
                out.push_back(Bytes(row + offset, row + offset + length));
            }
            continue;
        }
        const int k = -offset;
        // A column past the row's count or of zero width is NULL; with n = 2 a column at offset -3
        // is past the count.
        if (k > n || starts[static_cast<size_t>(k)] == starts[static_cast<size_t>(k - 1)]) {
            out.push_back(std::nullopt);
            continue;
        }
        out.push_back(Bytes(row + starts[static_cast<size_t>(k - 1)], row + starts[static_cast<size_t>(k)]));
    }
    return out;
}

std::string NativeHexOfStored(const nlohmann::json& c, const Bytes& s, bool big) {
    const int type = c["rendered_type"];
    auto swapped = [&](size_t from, size_t width) {
        Bytes part(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + width));
        if (big) std::reverse(part.begin(), part.end());
        return HexOf(part);
    };
    switch (type) {
    case 52: case 56: case 59: case 62: case 122:  // whole value in the server's order
        return swapped(0, s.size());
    case 58: return swapped(0, 2) + swapped(2, 2);  // smalldatetime: days, minutes
    case 60: case 61: return swapped(0, 4) + swapped(4, 4);  // money halves; datetime days, ticks
    case 34: case 35: return swapped(0, 4);  // text pointer: the first text page
    case 106: case 108: {  // precision, scale, then the stored sign and magnitude
        // These two bytes come from the catalog entry, not from the stored value: precision 12 and
        // scale 2 put 0c02 in front.
        uint8_t ps[2] = {static_cast<uint8_t>(int(c["prec"])), static_cast<uint8_t>(int(c["scale"]))};
        return HexOf(ps, 2) + HexOf(s);
    }
    default: return HexOf(s);  // char, binary, tinyint, bit
    }
}

const nlohmann::json& CatalogEntry(const nlohmann::json& truth, int32_t id) {
    for (const auto& o : truth["catalog"])
        if (o["id"] == id) return o;
    throw std::runtime_error("no catalog entry " + std::to_string(id));
}

}  // namespace mkimage_test
