// The T-SQL of the program's scripts in SQLite's words, so that SQLite can run them in
// place of a server: "..." strings to '...' (an empty "" to ' ', as the servers read it),
// + between literals to ||, 0x... to X'...', DB..TABLE to TABLE, insert and delete heads,
// begin, commit and rollback, and "go" lines to statement ends. Comments are kept as they
// are.
#pragma once

#include <string>

namespace report_e2e {

std::string SqliteScript(const std::string& tsql, const std::string& database);

}  // namespace report_e2e
