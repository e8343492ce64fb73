/*
 * Builds the JSON values the ground truth calls for, brings written values to the same form, and
 * reads output back through three separate parsers: nlohmann, jq and SQLite. ExpectedValue and
 * WrittenValue meet on raw bytes for strings, so text that is not UTF-8 can be compared too. Lines
 * that do not parse are recorded as test failures in ReadJsonLines and SqliteLines, and reading
 * goes on, while JqLineCount answers -1.
 */
#include "e2e/log/json_lines.h"

#include "e2e/log/expected_report.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace report_e2e {

using nlohmann::json;

std::string Bytes(const std::string& hex)
{
    std::string out;
    for (const uint8_t b : FromHex(hex))
        out += static_cast<char>(b);
    return out;
}

// The JSON value the ground truth's value must be written as.
nlohmann::json ExpectedValue(const json& v, const json& column)
{
    if (v["null"].get<bool>())
        return nullptr;
    const int type = v["type"].get<int>();
    const std::vector<uint8_t> hex = FromHex(v["hex"].get<std::string>());
    const std::string text = v["text"].get<std::string>();
    switch (type) {
    case 48:
    case 52:
    case 56:
    case 38: return std::stoll(text);
    // Any nonzero byte counts as 1; at() throws if the value has no bytes.
    case 50: return hex.at(0) != 0 ? 1 : 0;
    case 59: {
        uint32_t bits = 0;
        std::memcpy(&bits, hex.data(), 4);
        // Widening to double is exact, so the expected number is the float's own value: 0.1f
        // becomes about 0.100000001490116, not 0.1.
        return static_cast<double>(std::bit_cast<float>(bits));
    }
    case 62: {
        uint64_t bits = 0;
        std::memcpy(&bits, hex.data(), 8);
        return std::bit_cast<double>(bits);
    }
    case 60:
    case 122:
    case 106:
    // Kept as a JSON string, so no digits are lost to a double.
    case 108: return text;
    case 58:
    case 61: {
        std::string iso = text;
        // Index 10 is the separator after a ten-character date: "2001-02-03 04:05" of type 58
        // becomes "2001-02-03T04:05:00.000".
        iso[10] = 'T';
        return type == 58 ? iso + ":00.000" : iso;  // the ground truth's smalldatetime has minutes
    }
    case 45: return "0x" + v["hex"].get<std::string>();
    case 34:
    case 35: return json{{"text_page", std::stoll(text)}};
    case 47: {
        std::string bytes = Bytes(v["hex"].get<std::string>());
        if (!column["variable"].get<bool>()) {
            // Padding of a fixed-length column is dropped, but one character stays: "ab  " gives
            // "ab" and three blanks give one.
            while (bytes.size() > 1 && bytes.back() == ' ')
                bytes.pop_back();
        }
        return bytes;  // compared with the value's bytes (its "hex" when not UTF-8)
    }
    // An unhandled type yields a text naming it, so a failed comparison shows the number.
    default: return "type " + std::to_string(type);
    }
}

// The bytes of a string value as written: the text, or the "hex" beside it.
nlohmann::json WrittenValue(const json& value)
{
    // substr(2) drops the "0x". The result may not be valid UTF-8, and nlohmann's dump() throws on
    // such a string by default.
    if (value.contains("hex"))
        return Bytes(value["hex"].get<std::string>().substr(2));
    return value["value"];
}

// A name member: its text, or the bytes of its KEY_hex member.
std::string WrittenName(const json& object, const std::string& key)
{
    if (object.contains(key + "_hex"))
        return Bytes(object[key + "_hex"].get<std::string>().substr(2));
    return object[key].get<std::string>();
}


std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file)
{
    std::vector<nlohmann::json> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception& e) {
            // The bad line is left out of the result, so later lines move up one index.
            ADD_FAILURE() << "not JSON: " << e.what() << "\n" << line.substr(0, 300);
        }
    }
    return lines;
}

long JqLineCount(const std::filesystem::path& file)
{
    // The path is the test's own temporary file: no quote in it.
    const std::string command = "jq -c . '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long lines = 0;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, pipe))
        if (std::strchr(buffer, '\n'))
            ++lines;
    // If jq fails, the lines it printed before the error do not count.
    return ::pclose(pipe) == 0 ? lines : -1;
}

long JqLineCount(const std::filesystem::path& file, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before jq
    // opens the file.
    std::ofstream(file, std::ios::binary) << text;
    return JqLineCount(file);
}

int64_t Milliseconds(const nlohmann::json& time)
{
    const int64_t days = time["days"].get<int64_t>(), ticks = time["ticks"].get<int64_t>();
    // A tick is 1/300 second, rounded to the nearest millisecond: 301 ticks give 1000 + (1000 +
    // 150) / 300 = 1003.
    return days * 86400000 + ticks / 300 * 1000 + (ticks % 300 * 1000 + 150) / 300;
}

SqliteLines::SqliteLines(const std::filesystem::path& file)
{
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "CREATE TABLE lines(line TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // json() raises an error on malformed text, so each insert also checks that SQLite accepts the
    // line.
    EXPECT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO lines VALUES (json(?))", -1, &insert, nullptr), SQLITE_OK);
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        sqlite3_bind_text(insert, 1, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db_) << "\n" << line.substr(0, 300);
        // The statement must be reset before the next line can be bound, after a failed step too.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

SqliteLines::~SqliteLines()
{
    sqlite3_close(db_);
}

// The query's first column is the key and its second the number. Rows with a NULL key are dropped,
// and for a repeated key the last row wins.
std::map<std::string, int64_t> SqliteLines::Counts(const std::string& sql) const
{
    std::map<std::string, int64_t> out;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db_) << "\n" << sql;
        return out;
    }
    while (sqlite3_step(query) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        if (key)
            out[key] = sqlite3_column_int64(query, 1);
    }
    sqlite3_finalize(query);
    return out;
}

}  // namespace report_e2e
