// What a save of table data must write, built from the generator's ground truth: the
// rows its data pages hold at the end, page by page in the order a save walks them
// (partition by partition, each chain from its first page), in each layout. Values are
// the client library's texts of the ground truth's own bytes (ExpectedReport).
#pragma once

#include "e2e/log/expected_report.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace report_e2e {

enum class SaveLayout { Prn, Bcp, Delete, Insert };

class ExpectedSaves {
public:
    ExpectedSaves(const nlohmann::json& truth, const ExpectedReport& expected);

    // The data pages of a table in the order a save walks them.
    std::vector<const nlohmann::json*> Pages(const std::string& table) const;
    // A row of a data page as the expectations read a change.
    static nlohmann::json DataRow(const nlohmann::json& page, const nlohmann::json& row);
    // The rows of a data page in slot order.
    std::vector<nlohmann::json> Rows(const nlohmann::json& page) const;

    // One row, one page, or a table's whole chain in a layout.
    std::string Row(const nlohmann::json& row, SaveLayout layout) const;
    std::string Page(const nlohmann::json& page, SaveLayout layout) const;
    std::string Table(const std::string& table, SaveLayout layout) const;

private:
    const nlohmann::json& truth_;
    const ExpectedReport& expected_;
    std::string database_;
};

std::string Join(const std::vector<std::string>& items, const std::string& separator);

}  // namespace report_e2e
