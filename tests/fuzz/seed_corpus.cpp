// tessarok-fuzz-seeds: the seed inputs of the fuzz targets, taken from a generated
// server image and dump file, in the input layouts of the targets (see each target's
// file).
//
//   tessarok-fuzz-seeds --db DATABASE.db --kind K [--big] --display DIR --log DIR --rows DIR
//   tessarok-fuzz-seeds --dump FILE --kind K --out DIR
//   tessarok-fuzz-seeds --conversions DIR
//
// K is the server kind of the image (fuzz_session.h); --big says that its pages are
// big-endian.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kPageSize = 2048;

// The paths that are set decide which kind of seeds main writes; an empty string means that the
// option was not given.
struct Options {
    std::string db, dump, display, log, rows, out, conversions;
    int kind = 0;
    bool big = false;
};

// A row seed stores these fields in this order, six bytes a column, with the offset as two
// little-endian bytes.
struct Column {
    uint8_t type, length;
    int16_t offset;
    uint8_t prec, scale;
};

// Owns a read-only connection. It cannot be copied, because two owners would close the same handle
// twice.
class Db {
public:
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Calls row(statement) for every row of the query.
    template <typename Row>
    void Each(const char* sql, Row row)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot run ") + sql);
        // A blob pointer taken from the statement is valid only until the next step, so the
        // callback has to copy what it wants to keep.
        while (sqlite3_step(s) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
    }

private:
    sqlite3* db_ = nullptr;
};

// Creates the folder when it is missing and replaces a file of the same name, so seeds that must
// exist side by side need different names or folders.
void Write(const std::string& dir, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(dir);
    std::ofstream out(fs::path(dir) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + dir + "/" + name);
}

// The bytes are widened to uint32_t before the shift, since a high byte of 0x80 or more would not
// fit an int when shifted by 24. Bytes 00 00 00 08 give 8 when big is set and 134217728 when it is
// not.
int32_t Int4(const uint8_t* p, bool big)
{
    return big ? static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : static_cast<int32_t>(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
int16_t Int2(const uint8_t* p, bool big)
{
    // The cast to 16 bits brings back the sign: FF FE read as big-endian is 65534 as an int and
    // becomes -2.
    return static_cast<int16_t>(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}
// Little-endian whatever the server kind, because the row target reads its own header fields that
// way; only the row's bytes follow the page order. A value of -2 is written as FE FF.
void PutLittle2(Bytes& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Reads all pages and column descriptions into memory first, then walks the pages once. Each page
// gives a display seed; a log page also gives log seeds, and a data page of a table with known
// columns gives a seed for each row it can locate.
void ImageSeeds(const Options& o)
{
    Db db(o.db);
    std::map<int32_t, Bytes> pages;
    db.Each("select pageno, data from pages order by pageno", [&](sqlite3_stmt* s) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 1));
        // Only full pages are kept, since the code below reads at fixed offsets and up to byte
        // 2047 without checking the size again.
        if (sqlite3_column_bytes(s, 1) == kPageSize)
            pages[sqlite3_column_int(s, 0)] = Bytes(p, p + kPageSize);
    });
    std::map<int32_t, std::vector<Column>> columns;
    // The order by colid matters: the descriptions are appended as they come, and a row seed hands
    // them to the decoder in that order.
    db.Each("select id, type, length, offset, prec, scale from syscolumns order by id, colid",
            [&](sqlite3_stmt* s) {
                columns[sqlite3_column_int(s, 0)].push_back(
                    {static_cast<uint8_t>(sqlite3_column_int(s, 1)), static_cast<uint8_t>(sqlite3_column_int(s, 2)),
                     static_cast<int16_t>(sqlite3_column_int(s, 3)), static_cast<uint8_t>(sqlite3_column_int(s, 4)),
                     static_cast<uint8_t>(sqlite3_column_int(s, 5))});
            });
    // The first data page of the first user table: what the insind records of the log
    // seeds read.
    Bytes dataPage;
    db.Each("select i.first from sysobjects o join sysindexes i on i.id = o.id "
            "where o.type = 'U ' and i.indid in (0, 1) order by o.id limit 1",
            [&](sqlite3_stmt* s) {
                // When the page is not in the image, dataPage stays empty; the log seeds then end
                // after the log page and their target sets no fallback page.
                if (auto it = pages.find(sqlite3_column_int(s, 0)); it != pages.end())
                    dataPage = it->second;
            });

    // Cut to three bits, so that the kind cannot spill into the report choice held in bits 3 to 7
    // of the same byte.
    const auto kind = static_cast<uint8_t>(o.kind & 7);
    int rowSeeds = 0;
    for (const auto& [number, page] : pages) {
        const std::string name = "kind" + std::to_string(kind) + "-page-" + std::to_string(number);
        // The braces make a vector of one byte with the value kind; parentheses would make kind
        // zero bytes.
        Bytes display{kind};
        display.insert(display.end(), page.begin(), page.end());
        Write(o.display, name, display);

        const int32_t objid = Int4(page.data() + 12, o.big);
        if (objid == 8) {
            // Every output, with the record handler and with the filtered listing.
            const uint8_t choices[] = {0x00, 0x28, 0x70, 0xF8};
            // With these values bits 3 and 4 give 0, 1, 2 and 3: the screen, the report file, the
            // undo script and the redo script. The last two also carry 0x40, the filtered listing.
            for (uint8_t choice : choices) {
                Bytes log{static_cast<uint8_t>(kind | choice)};
                log.insert(log.end(), page.begin(), page.end());
                log.insert(log.end(), dataPage.begin(), dataPage.end());
                Write(o.log, name + "-" + std::to_string(choice), log);
            }
            continue;
        }
        const auto table = columns.find(objid);
        // Without column descriptions there is nothing to put in front of a row, so such a page
        // gives its display seed only.
        if (page[23] != 0 || objid < 100 || table == columns.end())
            continue;
        const int16_t rows = Int2(page.data() + 20, o.big);
        const int16_t minlen = Int2(page.data() + 30, o.big);
        for (int n = 0; n < rows && n < 64; ++n) {
            // The slot table grows down from the end of the page, two bytes a slot: slot 0 lies at
            // 2046, slot 1 at 2044.
            const int slot = kPageSize - 2 - 2 * n;
            if (slot < 32)
                break;
            const int offset = Int2(page.data() + slot, o.big);
            // A row cannot start inside the first 32 bytes or past the page. The slot is skipped
            // without ending the loop, since later slots may still lead to rows.
            if (offset < 32 || offset >= kPageSize)
                continue;
            // The layout has to match row_fuzz.cpp byte for byte. For two columns it is 2 bytes,
            // 12 of descriptions, 2 for minlen and 1 for the columns asked for, so the row starts
            // at byte 17.
            Bytes row{kind, static_cast<uint8_t>(table->second.size())};
            for (const Column& c : table->second) {
                row.insert(row.end(), {c.type, c.length});
                PutLittle2(row, c.offset);
                row.insert(row.end(), {c.prec, c.scale});
            }
            PutLittle2(row, minlen);
            row.push_back(static_cast<uint8_t>(table->second.size()));
            // Copied to the end of the page, not to the end of the row, because the row's length
            // is not worked out here and the target expects the rest of the page.
            row.insert(row.end(), page.begin() + offset, page.end());
            Write(o.rows, name + "-row-" + std::to_string(n), row);
            ++rowSeeds;
        }
    }
    std::cout << o.db << ": " << pages.size() << " pages, " << rowSeeds << " rows\n";
}

void DumpSeed(const Options& o)
{
    std::ifstream in(o.dump, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the fail bit set without end-of-file, and that is the
    // state caught here.
    if (!in.eof() && !in)
        throw std::runtime_error("cannot read " + o.dump);
    // The record handler to a report of every transaction, the filtered listing on the
    // screen, and the filtered listing with "View filtered log" into a report.
    const uint8_t choices[] = {0x28, 0x40, 0xE8};
    for (uint8_t choice : choices) {
        Bytes seed{static_cast<uint8_t>((o.kind & 7) | choice)};
        seed.insert(seed.end(), file.begin(), file.end());
        // The choice is written in decimal, so 0xE8 ends the name with -232. The kind is not part
        // of the name: the same dump for another kind needs its own folder.
        Write(o.out, fs::path(o.dump).stem().string() + "-" + std::to_string(choice), seed);
    }
}

// One value of each datatype of the conversion target (conversion_fuzz.cpp), in its
// order of types, with target length -1 and -2.
void ConversionSeeds(const Options& o)
{
    const std::vector<Bytes> values = {
        {200},                                           // tinyint
        {1},                                             // bit
        {0x39, 0xcf},                                    // smallint
        {0x00, 0x00, 0x00, 0x80},                        // int
        {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x80},  // money
        {0x10, 0x27, 0x00, 0x00},                        // smallmoney
        {0xa0, 0x8c, 0x00, 0x00, 0x00, 0x2e, 0xf8, 0x00},  // datetime
        {0xa0, 0x8c, 0xd0, 0x02},                        // smalldatetime
        {12, 2, 1, 0, 0, 0, 0, 0x30, 0x39},              // decimal
        {38, 4, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
        {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xd5, 0x3f},  // float
        {0xab, 0xaa, 0xaa, 0x3e},                        // real
        {'a', 'b', 0, 'c', ' ', ' '},                    // char
        {'x', '\t', ' '},                                // varchar
        {0xde, 0xad, 0x00, 0xef},                        // binary
        {},                                              // varbinary: the null value
    };
    // The position in the list is the type byte of the seed, so an entry put in the middle would
    // shift the type of all that follow.
    for (std::size_t type = 0; type < values.size(); ++type) {
        for (uint8_t target : {0, 1}) {
            const Bytes& v = values[type];
            Bytes seed{static_cast<uint8_t>(type), target};
            // The length goes before the value, so the empty last entry still gives a complete
            // seed of four bytes: type, target and a length of 0.
            PutLittle2(seed, static_cast<int16_t>(v.size()));
            seed.insert(seed.end(), v.begin(), v.end());
            Write(o.conversions, "type-" + std::to_string(type) + "-" + std::to_string(target), seed);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and moves it on, so that the loop does not take the value for
        // the next option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--db") o.db = value();
        else if (a == "--dump") o.dump = value();
        else if (a == "--kind") o.kind = std::stoi(value());
        else if (a == "--big") o.big = true;
        else if (a == "--display") o.display = value();
        else if (a == "--log") o.log = value();
        else if (a == "--rows") o.rows = value();
        else if (a == "--out") o.out = value();
        else if (a == "--conversions") o.conversions = value();
        else {
            std::cerr << "tessarok-fuzz-seeds: unknown argument " << a << "\n";
            return 2;
        }
    }
    try {
        // The first complete set of options wins and one run does one job: with both an image and
        // a dump given in full, only the image seeds are written.
        if (!o.db.empty() && !o.display.empty() && !o.log.empty() && !o.rows.empty())
            ImageSeeds(o);
        else if (!o.dump.empty() && !o.out.empty())
            DumpSeed(o);
        else if (!o.conversions.empty())
            ConversionSeeds(o);
        else {
            std::cerr << "tessarok-fuzz-seeds: --db with --display, --log and --rows, --dump with --out, or "
                         "--conversions\n";
            return 2;
        }
    } catch (const std::exception& e) {
        // Status 1 means that the work failed, 2 that the arguments were wrong. Seeds written
        // before the failure stay in place.
        std::cerr << "tessarok-fuzz-seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
