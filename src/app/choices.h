// What the windowed program's dialogs choose and hand to the commands: the part of the
// catalog they choose from, and each dialog's result.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CatalogEntry {
    std::string owner;
    std::string name;
    bool table = false;  // a user table's own entry (type 'U', index id 0 or 1)
};

// A datetime as the client library converts it: days since 1900-01-01 and the time
// of day in 300ths of a second.
struct DateValue {
    int32_t days = 0;
    int32_t time = 0;
};

struct CatalogView {
    std::vector<std::string> databases;  // the server's database list
    std::string database;                // the current database
    std::string pageObject;              // "owner.name" of the page on display's object ("" for none)
    int32_t pageNumber = 0;              // the page on display
    std::vector<CatalogEntry> objects;   // every catalog entry, in list order
    std::vector<std::string> users;      // names of the server's users
    // Lookups of the catalog and the client library.
    std::function<bool(const std::string&)> findUser;    // by name, case-sensitive
    std::function<bool(const std::string&)> findObject;  // a table, "name" or "owner.name"
    std::function<bool(const std::string&)> isDateText;  // converts to a datetime
    std::function<bool(const std::string&, DateValue&)> convertDate;
};

// Output kinds of the saves: 1 spreadsheet text, 2 bulk-copy text, 3 SQL; a recovered
// transaction is 3 SQL or 4 a report file.
enum SaveOutputKind { kSavePrn = 1, kSaveBcp = 2, kSaveSql = 3, kSaveReport = 4 };

struct RecoverChoice {
    int32_t page = 0;
    int32_t row = 0;
    int outputKind = kSaveSql;
    int redo = 0;
    std::string fileName;
};

enum class SaveMode { Save, SaveToEnd };

struct SaveChoice {
    int outputKind = kSaveSql;
    int redo = 0;
    bool insertStatements = false;  // SQL: insert (redo) or delete (undo) statements
    std::string fileName;
};

enum class ReportMode { Data = 0, Syslogs = 1 };
enum class ReportOutput { Screen, ReportFile, UndoSqlFile, RedoSqlFile };

// What OK of the Report dialog hands to the report pass.
struct ReportChoice {
    int transactionKind = 0;              // 0 committed user transactions, 1 all
    ReportOutput output = ReportOutput::Screen;
    int redo = 0;                         // the redo flag of the pass
    std::string fileName;                 // empty for the screen
    std::vector<std::string> userNames;   // empty: any user
    std::vector<std::string> objectNames; // empty: any table
    std::string startTime;                // empty: no bound
    std::string endTime;
    std::string objectNamesText;          // as shown beside "Object Name"
    std::string userNamesText;            // as shown beside "User Name"
};

// How a command that writes a file ended: its result (1 done, 0 failed, 3 stopped), the
// status-bar line that names the file and what it holds, and whether the file could not
// be opened at all (the dialog that chose it may then be shown again as it was).
struct CommandOutcome {
    Result result = kFailed;
    std::string statusLine;
    bool outputNotOpened = false;
};
