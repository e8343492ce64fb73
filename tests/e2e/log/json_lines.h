// Reading the JSON Lines outputs in the tests: with nlohmann_json, with jq (a program
// of its own, so the lines are JSON to any reader) and with SQLite's JSON functions.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace report_e2e {

// Every line of the file, parsed (a line that is not JSON fails the test and is left out).
std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file);
// The number of values jq reads from the file (jq -c . FILE), or -1 when jq fails.
long JqLineCount(const std::filesystem::path& file);
// The same for a text, written to the file first.
long JqLineCount(const std::filesystem::path& file, const std::string& text);

// A time of the ground truth ({"days", "ticks"}) in milliseconds, with the milliseconds
// the client library cracks from the 1/300-second ticks.
int64_t Milliseconds(const nlohmann::json& time);

// The bytes of a hexadecimal text.
std::string Bytes(const std::string& hex);
// The JSON value the ground truth's value (of the column description) must be written as;
// for a char or varchar value the bytes, to compare with WrittenValue.
nlohmann::json ExpectedValue(const nlohmann::json& value, const nlohmann::json& column);
// A written value object's value: its "hex" bytes beside a string that is not UTF-8, else
// its "value".
nlohmann::json WrittenValue(const nlohmann::json& value);
// A name member: its text, or the bytes of its KEY_hex member.
std::string WrittenName(const nlohmann::json& object, const std::string& key);

// The lines of a file in an SQLite database of its own: table lines(line TEXT).
class SqliteLines {
public:
    explicit SqliteLines(const std::filesystem::path& file);
    ~SqliteLines();
    SqliteLines(const SqliteLines&) = delete;
    SqliteLines& operator=(const SqliteLines&) = delete;

    // A query of two columns (a key text and an integer) as a map.
    std::map<std::string, int64_t> Counts(const std::string& sql) const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace report_e2e
