// Reading a SQLite file of a server image in tests: the rows of a query as texts, and the
// pages table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Every row of the query, each column as text ("NULL" for NULL). Throws on a file that
// cannot be opened or a query that does not prepare.
std::vector<std::vector<std::string>> QueryRows(const std::filesystem::path& dbFile, const std::string& sql);

// pageno -> data of every row of the pages table.
std::map<int32_t, std::vector<uint8_t>> ReadImagePages(const std::filesystem::path& dbFile);
