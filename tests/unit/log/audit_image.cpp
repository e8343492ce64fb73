/*
 * Builds a small server image on disk for the audit report tests and connects the program to it.
 * SetUp inserts the catalog; a test then starts log pages with NewPage and adds records to the
 * last one. The pages stay in pages_, with their numbers in step in numbers_, until Open writes
 * them into the image and connects, so records belong after a NewPage and before Open. The row
 * functions give the bytes that go into log records and onto data pages. WriteLogDump puts the
 * same log pages into a plain file instead.
 */
#include "unit/log/audit_image.h"

#include "log/log_record.h"
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "base/profile.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>

namespace report_test {

namespace {

constexpr const char* kSybaseVersion = "SQL Server/11.0.3/P/Sun_svr4/OS 5.5/1/OPT/Thu Dec 11 1997";
constexpr const char* kMicrosoftVersion = "Microsoft SQL Server  6.00 - 6.00.121 (Intel X86)";

// Stores the low width bytes of v in the server's byte order: 2000 (0x07D0) in two bytes becomes
// 07 D0 when big is true and D0 07 when it is false. The row must already reach at + width.
void Put(std::vector<uint8_t>& row, std::size_t at, uint64_t v, int width, bool big)
{
    for (int i = 0; i < width; ++i)
        row[at + static_cast<std::size_t>(big ? width - 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A row with a fixed part of minlen bytes and at most one variable column.
std::vector<uint8_t> RowWithVariable(std::vector<uint8_t> fixed, const std::optional<std::vector<uint8_t>>& var,
                                     bool big)
{
    if (!var)
        return fixed;
    const std::size_t minlen = fixed.size();
    // The two bytes after the fixed part hold the row length. For orders (12 fixed bytes) with the
    // note "note", start is 14 and length is 14 + 4 + 2 = 20; byte 18 then holds the end, 18, and
    // byte 19 the start, 14.
    const std::size_t start = minlen + 2;
    const std::size_t length = start + var->size() + 2;  // the offset table: start and end
    std::vector<uint8_t> row(length, 0);
    std::copy(fixed.begin(), fixed.end(), row.begin());
    row[0] = 1;
    Put(row, minlen, length, 2, big);
    std::copy(var->begin(), var->end(), row.begin() + static_cast<std::ptrdiff_t>(start));
    // Each offset takes one byte, so the column has to end below offset 256.
    row[length - 1] = static_cast<uint8_t>(start);
    row[length - 2] = static_cast<uint8_t>(start + var->size());
    return row;
}

}  // namespace

std::vector<uint8_t> OrdersRow(bool big, int32_t id, const std::string& code, const std::optional<std::string>& note)
{
    std::vector<uint8_t> fixed(12, 0);
    Put(fixed, 2, static_cast<uint32_t>(id), 4, big);
    // The code fills its six bytes whatever its length: a short one is padded with spaces, a long
    // one is cut.
    for (std::size_t i = 0; i < 6; ++i)
        fixed[6 + i] = i < code.size() ? static_cast<uint8_t>(code[i]) : ' ';
    // An empty note differs from none: "" gives a variable column of length zero and a row of 16
    // bytes, std::nullopt the bare 12 bytes.
    std::optional<std::vector<uint8_t>> var;
    if (note)
        var.emplace(note->begin(), note->end());
    return RowWithVariable(fixed, var, big);
}

std::vector<uint8_t> ItemsRow(bool big, int16_t qty, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> fixed(4, 0);
    Put(fixed, 2, static_cast<uint16_t>(qty), 2, big);
    return RowWithVariable(fixed, data.empty() ? std::nullopt : std::optional(data), big);
}

std::vector<uint8_t> BadOrdersRow(bool big)
{
    std::vector<uint8_t> row = OrdersRow(big, 66, "bad", "note");
    // Offset 12 holds the row length only because a note was given; without one the row would end
    // there. The vector itself keeps its 20 bytes.
    Put(row, 12, 2000, 2, big);
    return row;
}

// dir_ is declared before imagePath_, so the folder's path can be read here; the order of the two
// members matters.
AuditImageTest::AuditImageTest() : imagePath_("TESSAROK_IMAGE_PATH", dir_.path().string()) {}

void AuditImageTest::SetUp()
{
    CoreTest::SetUp();
    const ServerKind& s = Server();
    image_.emplace(dir_.path() / "srv");
    ServerImageBuilder& image = *image_;
    image.SetServer(s.microsoft ? kMicrosoftVersion : kSybaseVersion, std::string("1997-01-02 18:00:00"));
    image.Insert("master", "sysconfigures", {"Upgrade version", s.version});
    image.AddLogin(1, "sa", "", true);
    image.AddLogin(10, "alice", "", true);
    image.AddLogin(11, "bob", "", true);
    image.AddDatabase("audit", 4, {1024});
    image.Insert("audit", "sysusers", {1, 1, "dbo"});
    image.Insert("audit", "sysusers", {10, 3, "alice"});
    image.Insert("audit", "sysusers", {11, 4, "bob"});
    image.Insert("audit", "sysobjects", {kSysobjects, 1, "sysobjects", "S "});
    image.Insert("audit", "sysobjects", {8, 1, "syslogs", "S "});
    image.Insert("audit", "sysobjects", {kOrders, 1, "orders", "U "});
    image.Insert("audit", "sysobjects", {kItems, 3, "items", "U "});
    // For sysobjects, orders and items the sixth value is the page that Key returns on a Sybase
    // server, so the two have to change together.
    image.Insert("audit", "sysindexes", {kSysobjects, 0, "sysobjects", 24, 24, 30, 31, 6});
    image.Insert("audit", "sysindexes", {8, 0, "syslogs", kLogFirst, kLogFirst, 510, 511, 0});
    image.Insert("audit", "sysindexes", {kOrders, 0, "orders", kOrdersDataPage, 0, 610, 611, 12});
    image.Insert("audit", "sysindexes", {kItems, 1, "items", 620, 621, 630, 631, 4});
    // The sixth value is the column's offset in the row and must agree with OrdersRow and
    // ItemsRow; -1 marks the variable column.
    const std::vector<std::vector<SqlArg>> columns = {
        {kSysobjects, 1, "id", 56, 4, 2, 0, 0}, {kSysobjects, 2, "name", 39, 30, -1, 0, 0},
        {kOrders, 1, "id", 56, 4, 2, 0, 0},     {kOrders, 2, "code", 47, 6, 6, 0, 0},
        {kOrders, 3, "note", 39, 20, -1, 0, 0}, {kItems, 1, "qty", 52, 2, 2, 0, 0},
        {kItems, 2, "data", 37, 4, -1, 0, 0},
    };
    for (const auto& row : columns)
        image.Insert("audit", "syscolumns", row);
    if (s.microsoft)
        CurrentProfile().WriteString("DBMS", "Vendor", "Microsoft");
}

void AuditImageTest::CloseConnection()
{
    // The image server keeps its database files open until the connection is closed.
    DBPROCESS* connection = Connection();
    if (connection && Binding().handle) {
        if (auto close = reinterpret_cast<int (*)(DBPROCESS*)>(dlsym(Binding().handle.get(), "dbclose")))
            close(connection);
    }
    // The pointer is dropped even when dbclose was not found, so that no later step uses the old
    // connection.
    ServerConnection().connection = nullptr;
}

void AuditImageTest::TearDown()
{
    CloseConnection();
    CoreTest::TearDown();
}

int32_t AuditImageTest::Key(int32_t id) const
{
    if (Server().microsoft)
        return id;
    switch (id) {
    case kSysobjects: return 30;
    case kOrders: return 610;
    case kItems: return 630;
    default: return id;
    }
}

LogPageWriter& AuditImageTest::NewPage(int32_t number)
{
    // Links the new page both ways: after NewPage(500), NewPage(501) writes 501 as the next page
    // into page 500 and passes 500 as the previous page of 501. A reference from an earlier call
    // may dangle once pages_ grows.
    int32_t prev = 0;
    if (!pages_.empty()) {
        pages_.back().page.Put4(4, static_cast<uint32_t>(number));
        prev = numbers_.back();
    }
    pages_.emplace_back(Big(), number, 0, prev);
    numbers_.push_back(number);
    pages_.back().page.Status(1);
    return pages_.back();
}

XactId AuditImageTest::Begin(int16_t suid, int32_t days, int32_t ticks, const std::string& name)
{
    LogPageWriter& w = Last();
    // The slot count before the record is added is the slot the record will take, so the first
    // record on page 500 gets the id (500, 0).
    const XactId id{numbers_.back(), static_cast<int16_t>(w.slots)};
    const int adjustment = NameAdjustmentFor(Server().microsoft, Server().version);
    // The user ids are those of the sysusers rows in SetUp; a suid other than 1 and 10 counts as
    // bob.
    const int16_t uid = suid == 1 ? 1 : suid == 10 ? 3 : 4;
    w.Begin(id.page, id.row, suid, uid, static_cast<int16_t>(20 + w.slots), days, ticks, name, adjustment);
    return id;
}

int AuditImageTest::Change(uint8_t type, XactId x, int32_t table, const std::vector<uint8_t>& row)
{
    LogPageWriter& w = Last();
    const int image = RowImageOffset(Server().version);
    // The row image starts at an offset that depends on the server version, and the record is made
    // just long enough to hold it.
    const int at = w.Change(type, x.page, x.row, Key(table), 0, 0, 100, 0, 101,
                            static_cast<int16_t>(image + static_cast<int>(row.size())));
    w.page.PutBytes(at + image, row.data(), row.size());
    return at;
}

void AuditImageTest::Insind(XactId x, int32_t dataPage, int16_t dataRow)
{
    LogPageWriter& w = Last();
    const int image = RowImageOffset(Server().version);
    // Eight bytes are reserved for the image, of which the page number takes four and the row
    // number two.
    const int at = w.Change(6, x.page, x.row, Key(kOrders), dataPage, 0, 100, 0, 101, static_cast<int16_t>(image + 8));
    w.page.Put4(at + image, static_cast<uint32_t>(dataPage));
    w.page.Put2(at + image + 4, static_cast<uint16_t>(dataRow));
}

void AuditImageTest::End(XactId x, int32_t days, int32_t ticks, int16_t outcome)
{
    Last().End(x.page, x.row, days, ticks, outcome);
}

void AuditImageTest::Proc(XactId x, const std::string& procedure)
{
    LogPageWriter& w = Last();
    // The name's length goes at offset 16 and its text at 28, so a name of 3 characters makes a
    // record of 31 bytes.
    const int at = w.Record(43, x.page, x.row, static_cast<int16_t>(28 + procedure.size()));
    w.page.Put2(at + 16, static_cast<uint16_t>(procedure.size()));
    w.Text(at + 28, procedure);
}

void AuditImageTest::OrdersPage(int32_t number, const std::vector<std::vector<uint8_t>>& rows)
{
    TablePage(number, kOrders, 12, 0, 0, rows);
}

void AuditImageTest::TablePage(int32_t number, int32_t objid, int16_t minlen, int32_t next, int32_t prev,
                               const std::vector<std::vector<uint8_t>>& rows)
{
    PageBuilder page(Big());
    page.Header(number, next, prev, objid).Rows(static_cast<int16_t>(rows.size())).Status(1);
    page.Put2(30, static_cast<uint16_t>(minlen));
    // Rows follow the 32-byte header without gaps. Rows of 20, 0 and 12 bytes put 32 in slot 0,
    // leave slot 1 alone, put 52 in slot 2 and end with 64 at offset 26; the empty row still
    // counts in the header's number of rows.
    int at = 32;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].empty())
            continue;  // an empty slot
        page.PutBytes(at, rows[i].data(), rows[i].size());
        page.Slot(static_cast<int>(i), static_cast<uint16_t>(at));
        at += static_cast<int>(rows[i].size());
    }
    page.Put2(26, static_cast<uint16_t>(at));
    PutPage(number, page);
}

void AuditImageTest::PutPage(int32_t number, const PageBuilder& page)
{
    image_->Execute("audit", "DELETE FROM pages WHERE pageno = " + std::to_string(number));
    image_->PutPage("audit", number, std::vector<uint8_t>(page.bytes.begin(), page.bytes.end()));
}

bool AuditImageTest::ReplacePage(int32_t number, const PageBuilder& page)
{
    CloseConnection();
    PutPage(number, page);
    // The connection loads the catalog into the lists as they are.
    DbObjects().Clear();
    Susers().Clear();
    Partitions().Clear();
    FillSharedBlock("srv", "sa", "audit", "");
    return Connect() == 1;
}

bool AuditImageTest::Open()
{
    // The bytes are copied into the image now, so records added to pages_ later do not reach the
    // server.
    for (std::size_t i = 0; i < pages_.size(); ++i)
        image_->PutPage("audit", numbers_[i],
                        std::vector<uint8_t>(pages_[i].page.bytes.begin(), pages_[i].page.bytes.end()));
    FillSharedBlock("srv", "sa", "audit", "");
    return Connect() == 1;
}

std::string AuditImageTest::WriteLogDump() const
{
    const std::string dump = (dir_.path() / "audit.dmp").string();
    std::ofstream out(dump, std::ios::binary | std::ios::trunc);
    out << std::string(static_cast<std::size_t>(FirstPageOffsetForVersion(Server().version)), 'H');
    for (const LogPageWriter& w : pages_)
        out.write(reinterpret_cast<const char*>(w.page.bytes.data()), 2048);
    return dump;
}

std::string ServerName(const ::testing::TestParamInfo<ServerKind>& info)
{
    return info.param.name;
}

std::string ReportDate(const ServerKind& server, int h, int m, int s, int ms, int32_t day)
{
    // Hours 0 and 12 both show as 12, and 13 as 1. The month is fixed text, so day has to lie in
    // January 1997.
    const int hour12 = h == 0 ? 12 : h > 12 ? h - 12 : h;
    char text[64];
    const int dayOfMonth = 2 + (day - kJan2nd1997);
    if (server.microsoft)
        std::snprintf(text, sizeof text, "Jan %d 1997 %d:%02d:%02d:%03d%s", dayOfMonth, hour12, m, s, ms,
                      h < 12 ? "AM" : "PM");
    else
        std::snprintf(text, sizeof text, "Jan %2d 1997 %2d:%02d:%02d:%03d%s", dayOfMonth, hour12, m, s, ms,
                      h < 12 ? "AM" : "PM");
    return text;
}

}  // namespace report_test
