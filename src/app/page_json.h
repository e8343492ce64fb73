// The display of one page as a JSON object (tessarok-report --page N --format json):
// the header fields and the page's object, then by kind the log records (as the
// syslogs listing's objects), the rows of a data page (every row slot that holds a row,
// its values typed as in rows/json_values.h; a row that does not decode keeps its
// other values beside the errors), the index id and level of an index page, the bytes
// of a text or image page, or the extents of an allocation page.
#pragma once

#include <cstdint>
#include <string>

// Reads page n (the current page becomes n) and appends its object and a line end to
// out. 1 written; 0 when the page cannot be read ("Failed to read page %ld").
int AppendPageJson(int32_t n, std::string& out);
