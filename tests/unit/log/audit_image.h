// A small server image for the report pass, with log pages that the tests lay out byte
// by byte, and a connection to it through the image server library of the server's
// flavour.
//
// Logins sa (suid 1), alice (10), bob (11), all with the empty password. Database
// "audit", 1024 pages:
//   sysobjects 1 'S '      sysindexes (1, 0, first 24), minlen 6, columns id int @2, name varchar @-1
//   syslogs    8 'S '      sysindexes (8, 0, first 500)
//   orders  2001 'U ' dbo  sysindexes (2001, 0, first 600), minlen 12
//                          columns id int @2, code char(6) @6, note varchar(20) @-1
//   items   2002 'U ' alice sysindexes (2002, 1, first 620), minlen 4
//                          columns qty smallint @2, data varbinary(4) @-1
// The key that row records carry for a table is its OAM page (Sybase from 4.8 on:
// sysindexes.doampg, here 30, 510, 610, 630) or its id (Microsoft).
#pragma once

#include "support/log_page_writer.h"
#include "support/sqlite_image.h"
#include "unit/log/report_test_support.h"

#include <optional>
#include <ostream>
#include <vector>

namespace report_test {

struct ServerKind {
    const char* name;
    bool microsoft;
    int32_t version;
    bool big;
};

inline void PrintTo(const ServerKind& s, std::ostream* out)
{
    *out << s.name;
}

inline constexpr int32_t kOrders = 2001;
inline constexpr int32_t kItems = 2002;
inline constexpr int32_t kSysobjects = 1;
inline constexpr int32_t kLogFirst = 500;
inline constexpr int32_t kOrdersDataPage = 600;

// The row images of the two tables, laid out as the servers store them.
std::vector<uint8_t> OrdersRow(bool big, int32_t id, const std::string& code, const std::optional<std::string>& note);
std::vector<uint8_t> ItemsRow(bool big, int16_t qty, const std::vector<uint8_t>& data);
// An orders row whose row length (2000) is beyond what a row can be: it does not decode.
std::vector<uint8_t> BadOrdersRow(bool big);

// A transaction id: the page and slot of its beginxact record.
struct XactId {
    int32_t page;
    int16_t row;
};

class AuditImageTest : public CoreTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    AuditImageTest();
    void SetUp() override;
    void TearDown() override;

    const ServerKind& Server() const { return GetParam(); }
    bool Big() const { return Server().big; }
    int32_t Key(int32_t id) const;

    // The log: pages linked in the order they are made (page numbers may go down).
    LogPageWriter& NewPage(int32_t number);
    LogPageWriter& Last() { return pages_.back(); }

    // Records on the last page (Change gives the record's offset).
    XactId Begin(int16_t suid, int32_t days, int32_t ticks, const std::string& name);
    int Change(uint8_t type, XactId x, int32_t table, const std::vector<uint8_t>& row);
    void Insind(XactId x, int32_t dataPage, int16_t dataRow);
    void End(XactId x, int32_t days, int32_t ticks, int16_t outcome);
    void Proc(XactId x, const std::string& procedure);
    // A data page of orders holding the rows in slots 0, 1, ...
    void OrdersPage(int32_t number, const std::vector<std::vector<uint8_t>>& rows);
    // A data page of any table: its links, its minlen and the rows in slots 0, 1, ...
    // (an empty row leaves its slot empty).
    void TablePage(int32_t number, int32_t objid, int16_t minlen, int32_t next, int32_t prev,
                   const std::vector<std::vector<uint8_t>>& rows);
    // Any page into the image, in place of the page stored under its number.
    void PutPage(int32_t number, const PageBuilder& page);

    // Writes the pages into the image and connects as sa. False when that fails.
    bool Open();
    // Puts a page in place of the one stored under its number while connected: the
    // connection is closed for the change and made again. False when that fails.
    bool ReplacePage(int32_t number, const PageBuilder& page);
    // Closes the connection that Open made.
    void CloseConnection();
    // A dump file of the log pages made so far, in the order they were made, after the
    // server's dump header: its path (in the test's folder).
    std::string WriteLogDump() const;

    TempDir dir_{"tessarok-audit"};
    std::optional<ServerImageBuilder> image_;
    std::vector<LogPageWriter> pages_;
    std::vector<int32_t> numbers_;
    ScopedEnv imagePath_;
    ScopedEnv sybaseSlot_{"TESSAROK_SYBDB", std::nullopt};
    ScopedEnv microsoftSlot_{"TESSAROK_NTWDB", std::nullopt};
};

std::string ServerName(const ::testing::TestParamInfo<ServerKind>& info);

// A date of January 1997 as a report writes it: the library's text on a Sybase server,
// the program's own on a Microsoft server.
std::string ReportDate(const ServerKind& server, int h, int m, int s, int ms, int32_t day = kJan2nd1997);

inline const ServerKind kServerKinds[] = {
    {"Sybase1000Big", false, 1000, true},
    {"Sybase1100Little", false, 1100, false},
    {"Microsoft421Big", true, 421, true},
    {"Microsoft600Little", true, 600, false},
};

}  // namespace report_test
