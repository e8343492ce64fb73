// How values, times and catalog entries appear in the ground truth (tools/mkimage/README.md).
#pragma once

#include "schema.h"
#include "server_time.h"
#include "values.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace mkimage {

nlohmann::json TimeJson(const ServerTime& t);
// One entry per column: column, type (as rendered), source_type (for dbconvert), null,
// hex (native bytes), text (readable); text and image values add content.
nlohmann::json ValuesJson(const TableDef& table, const std::vector<Value>& values);
nlohmann::json ColumnsJson(const TableDef& table);

}  // namespace mkimage
