// Rows of generated server images decoded from their pages and compared with the ground
// truth: every data row of every table (the sample schema has every datatype in fixed and
// variable columns, bit columns sharing bytes, text pointers, a fixed part past the first
// 256-byte block) and the row images inside insert and delete log records, for Sybase and
// Microsoft servers of several versions in both byte orders. The expected texts are
// FreeTDS's conversions of the native bytes the generator put in.
#include "pages/byte_order.h"
#include "pages/page.h"
#include "rows/column_loader.h"
#include "rows/page_listing.h"
#include "rows/row_decoder.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "support/freetds_text.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/test_state.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sys/wait.h>

namespace {

using nlohmann::json;

// Runs the program's own page reader, column loader and row decoder in this process and checks
// what they yield against a generated image's truth file. SetUp builds the image, points the
// environment at it and connects; the tests then read a page into the shared CurrentPage, load the
// table's columns and decode or list the rows. Expected works out the text a truth value should
// show, going through the FreeTDS helpers for most types. The connection, page and catalog are
// shared state, so a page must be read before its slots are decoded.
struct ImageKind {
    const char* name;
    std::vector<std::string> options;
    bool microsoft;
};

// GoogleTest finds this overload by the argument's namespace and prints the name instead of the
// struct's raw bytes.
void PrintTo(const ImageKind& kind, std::ostream* os) { *os << kind.name; }

const std::vector<ImageKind>& ImageKinds()
{
    // The flag must agree with the --vendor option beside it: SetUp picks the client library by
    // the flag, then asserts that the connected server matches it.
    static const std::vector<ImageKind> kinds = {
        {"Sybase1100Big", {"--vendor", "sybase", "--version", "1100", "--byte-order", "big"}, false},
        {"Sybase1000Little", {"--vendor", "sybase", "--version", "1000", "--byte-order", "little"}, false},
        {"Sybase492Big", {"--vendor", "sybase", "--version", "492", "--byte-order", "big"}, false},
        {"Microsoft600Little", {"--vendor", "microsoft", "--version", "600", "--byte-order", "little"}, true},
        {"Microsoft421Big", {"--vendor", "microsoft", "--version", "421", "--byte-order", "big"}, true},
    };
    return kinds;
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    // Inside single quotes the shell has no escape, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Two digits make a byte, so 0aff gives 10 and 255. The bound i + 1 drops an odd digit at the
    // end, and an empty string gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string WithoutCommas(std::string s)
{
    std::erase(s, ',');
    return s;
}

std::string Converted(int type, const std::vector<uint8_t>& bytes)
{
    std::optional<std::string> text = FreeTdsText(type, bytes);
    // Throwing makes the test fail; an empty text here could pass for a null column.
    if (!text)
        throw std::runtime_error("FreeTDS cannot convert a generated value of type " + std::to_string(type));
    return *text;
}

// What a column shows for a value of the ground truth: the library's text of its native
// bytes, with the program's rules on top (fixed char loses trailing white space but keeps
// one character, numbers lose commas, text and image pointers are marked, a bit is 1 or 0).
std::string Expected(const json& value, bool variable)
{
    // A null shows as empty text, which differs from an empty char value: that one shows as a
    // single space below.
    if (value["null"].get<bool>())
        return "";
    const std::vector<uint8_t> bytes = FromHex(value["hex"].get<std::string>());
    const int type = value["type"].get<int>();
    // The column's type picks the display rule, while source_type tells the converter how to read
    // the bytes.
    const int source = value["source_type"].get<int>();
    switch (type) {
    case 50:
        return bytes.at(0) ? "1" : "0";
    case 34:
    case 35:
        // The pointer's bytes are converted as a type 56 integer, so a pointer to page 1234 in a
        // type 35 column gives "1234 :text ptr".
        return Converted(56, bytes) + (type == 35 ? " :text ptr" : " :image ptr");
    case 47:
        if (!variable) {
            std::string s(bytes.begin(), bytes.end());
            // The text ends at the first NUL byte, if there is one, before white space is trimmed.
            s = s.substr(0, s.find('\0'));
            // Stopping at one character keeps a blank value visible: "ab  " becomes "ab", but
            // three spaces become one.
            while (s.size() > 1 && std::string(" \t\n\v\f\r").find(s.back()) != std::string::npos)
                s.pop_back();
            return s.empty() ? " " : s;
        } else {
            // A variable column keeps its trailing white space as the library gives it; only an
            // empty result is replaced by a space.
            const std::string s = Converted(source, bytes);
            return s.empty() ? " " : s;
        }
    case 106:
    case 108: {
        // The first two bytes go to the converter as arguments of their own, and only the rest are
        // passed as the number's bytes.
        std::optional<std::string> text =
            FreeTdsNumericText(source, bytes.at(0), bytes.at(1), std::vector<uint8_t>(bytes.begin() + 2, bytes.end()));
        if (!text)
            throw std::runtime_error("FreeTDS cannot convert a generated numeric value");
        return WithoutCommas(*text);
    }
    case 48:
        // Commas are removed only for a variable column; a fixed one is compared with the
        // library's text unchanged.
        return variable ? WithoutCommas(Converted(source, bytes)) : Converted(source, bytes);
    case 52:
    case 56:
    case 59:
    case 62:
    case 60:
    case 122:
        return WithoutCommas(Converted(source, bytes));
    default:
        return Converted(source, bytes);
    }
}

// An environment variable set for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // An empty optional means the variable was not set, so it is removed again rather than
        // left as an empty string.
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    // A copy would restore the variable a second time, perhaps after someone else had set it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// CoreTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one. SetUp runs for each test, so no two tests share an
// image.
class GroundTruthRowsTest : public CoreTest, public ::testing::WithParamInterface<ImageKind> {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        const std::string image = (dir_.path() / "rowsimg").string();
        const std::string truthFile = (dir_.path() / "truth.json").string();
        // The fixed seed keeps the generated rows the same from run to run, and the paths are
        // quoted because std::system hands the line to a shell.
        std::string command = Quote(BinDir() + "/tessarok-mkimage") + " --out " + Quote(image) + " --truth " +
                              Quote(truthFile) + " --seed 11 --transactions 40 --system 0.1";
        for (const std::string& o : GetParam().options)
            command += " " + Quote(o);
        command += " >/dev/null";
        const int rc = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so it has to be unpacked. A
        // failure here ends SetUp before the truth file is parsed, and GoogleTest then skips the
        // test body.
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
        std::ifstream in(truthFile);
        truth_ = json::parse(in);

        // The variable and the library preference are set before Connect. The variable holds the
        // directory, and "rowsimg" below is the image's name in it.
        imagePath_.emplace("TESSAROK_IMAGE_PATH", dir_.path().string());
        if (GetParam().microsoft)
            PreferMicrosoftLibrary();
        const std::string database = truth_["database"]["name"].get<std::string>();
        ASSERT_TRUE(FillSharedBlock("rowsimg", "sa", database, ""));
        ASSERT_EQ(Connect(), 1);
        // These checks tie the session to the truth file: with another library, version or byte
        // order, later mismatches would say little about the decoder.
        ASSERT_EQ(MicrosoftLibrary(), GetParam().microsoft);
        ASSERT_EQ(ServerIsMicrosoft(), GetParam().microsoft);
        ASSERT_EQ(SharedBlock().serverVersion, truth_["server"]["version"].get<int>());
        ASSERT_EQ(BigEndianPages(), truth_["server"]["byte_order"] == "big");
    }

    cDbObject& Table(int32_t id)
    {
        // The reference points at the catalog's own entry, not a copy.
        cDbObject* object = DbObjects().FindById(id, 0);
        if (!object)
            throw std::runtime_error("no catalog entry for table " + std::to_string(id));
        return *object;
    }

    // The ground truth's columns of a table by name: whether each is variable.
    std::map<std::string, bool> VariableColumns(int32_t id) const
    {
        // An unknown table id leaves the map empty, and the callers' at() then throws instead of
        // taking a column for fixed.
        std::map<std::string, bool> variable;
        for (const json& object : truth_["catalog"])
            if (object["id"].get<int32_t>() == id)
                for (const json& c : object["columns"])
                    variable[c["name"].get<std::string>()] = c["variable"].get<bool>();
        return variable;
    }

    // Compares the decoded columns with a row of values.
    void ExpectValues(const cColumnArray& columns, const json& values, int32_t table, const std::string& where)
    {
        const std::map<std::string, bool> variable = VariableColumns(table);
        // Equal sizes make values[i] below valid. A failed ASSERT returns from this helper only,
        // so the caller goes on with its next row.
        ASSERT_EQ(columns.size(), values.size()) << where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const json& v = values[i];
            const std::string name = v["column"].get<std::string>();
            // Columns are paired by position, so a wrong name ends the row: the values after it
            // would be compared with the wrong columns.
            ASSERT_EQ(columns[i].name, name) << where;
            EXPECT_EQ(columns[i].value, Expected(v, variable.at(name)))
                << where << " column " << name << " type " << v["type"] << " hex " << v["hex"];
        }
    }

    // Members are destroyed in reverse order, so the environment variable is restored before the
    // directory object goes.
    TempDir dir_{"tessarok-rows-e2e"};
    std::optional<ScopedEnvironment> imagePath_;
    json truth_;
};

TEST_P(GroundTruthRowsTest, EveryDataRowOfEveryTable)
{
    int rows = 0;
    for (const json& entry : truth_["data_rows"]) {
        const int32_t pageNumber = entry["page"].get<int32_t>();
        const int32_t table = entry["table_id"].get<int32_t>();
        cPage& page = CurrentPage();
        ASSERT_EQ(page.ReadPage(Connection(), SharedBlock().database.c_str(), pageNumber), 1) << pageNumber;
        cColumnArray columns;
        const int count = LoadColumns(Connection(), Table(table), &columns);
        std::map<int, const json*> bySlot;
        // The pointers lead into truth_, which must stay unchanged while the map is in use.
        for (const json& row : entry["rows"])
            bySlot[row["slot"].get<int>()] = &row["values"];
        // Walking the page's slots rather than the truth's rows also catches a row decoded from a
        // slot that should be empty.
        for (int slot = 0; slot < page.nextrno(); ++slot) {
            const std::string where = entry["table"].get<std::string>() + " page " + std::to_string(pageNumber) +
                                      " slot " + std::to_string(slot);
            const int decoded = DecodePageRow(count, columns, page, slot, 0);
            auto it = bySlot.find(slot);
            if (it == bySlot.end()) {
                EXPECT_EQ(decoded, 0) << where << ": an empty slot";
                continue;
            }
            ASSERT_EQ(decoded, 1) << where;
            ExpectValues(columns, *it->second, table, where);
            ++rows;
        }
    }
    // Without a lower bound, a truth file with hardly any rows would let the test pass after
    // comparing next to nothing.
    EXPECT_GT(rows, 100);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_P(GroundTruthRowsTest, RowImagesOfInsertAndDeleteRecords)
{
    int images = 0;
    for (const json& xact : truth_["transactions"]) {
        for (const json& change : xact["changes"]) {
            const int type = change["record_type"].get<int>();
            if (type != 4 && type != 5)
                continue;  // an insind record carries no image
            const int32_t table = change["table_id"].get<int32_t>();
            cDbObject& object = Table(table);
            cColumnArray columns;
            const int count = LoadColumns(Connection(), object, &columns);
            cPage& page = CurrentPage();
            const int32_t logPage = change["log_page"].get<int32_t>();
            const int slot = change["log_slot"].get<int>();
            ASSERT_EQ(page.ReadPage(Connection(), SharedBlock().database.c_str(), logPage), 1);
            const std::string where = change["table"].get<std::string>() + " log page " + std::to_string(logPage) +
                                      " slot " + std::to_string(slot);
            // The slot holds a log record with the row image inside it, so the table's
            // minRowLength is passed where the data page test passes 0.
            ASSERT_EQ(DecodePageRow(count, columns, page, slot, object.minRowLength), 1) << where;
            ExpectValues(columns, change["values"], table, where);
            ++images;
        }
    }
    EXPECT_GT(images, 20);
}

// A data page saved as bulk-copy text: one line per row the page holds, in slot order,
// the values as they are.
TEST_P(GroundTruthRowsTest, DataPagesSavedAsBulkCopyText)
{
    int pages = 0;
    for (const json& entry : truth_["data_rows"]) {
        if (entry["system"].get<bool>() || entry["rows"].empty())
            continue;
        const int32_t table = entry["table_id"].get<int32_t>();
        cPage& page = CurrentPage();
        ASSERT_EQ(page.ReadPage(Connection(), SharedBlock().database.c_str(), entry["page"].get<int32_t>()), 1);
        const std::map<std::string, bool> variable = VariableColumns(table);
        // The map sorts the lines by slot, whatever order the truth file lists the rows in.
        std::map<int, std::string> lines;
        for (const json& row : entry["rows"]) {
            std::string line;
            const json& values = row["values"];
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Tabs go between values and not after the last, so 1, null and x give 1, two tabs
                // and x.
                if (i > 0)
                    line += '\t';
                line += Expected(values[i], variable.at(values[i]["column"].get<std::string>()));
            }
            lines[row["slot"].get<int>()] = line + "\n";
        }
        std::string expected;
        for (const auto& [slot, line] : lines)
            expected += line;

        // The temporary file vanishes when closed, and the unique_ptr closes it even if the ASSERT
        // below returns early.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(ListPageRows(Connection(), file.get(), kOutputBulkCopy, DbObjects(), page, DisplayColumns()));
        // C streams need a flush or a reposition between writing and reading, and the rewind also
        // takes reading back to the first byte.
        std::fflush(file.get());
        std::rewind(file.get());
        std::string written;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
            written.append(buffer, n);
        EXPECT_EQ(written, expected) << entry["table"] << " page " << entry["page"];
        ++pages;
    }
    EXPECT_GT(pages, 3);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Servers, GroundTruthRowsTest, ::testing::ValuesIn(ImageKinds()),
                         [](const ::testing::TestParamInfo<ImageKind>& info) { return info.param.name; });

}  // namespace
