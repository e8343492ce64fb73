/*
 * Turns one slot of a log page into a cParsedRecord that owns its values. ParseLogRecord finds the
 * record and reads its header. The record table then picks a ParseBody by type, which makes the
 * view and has the matching ReadBody overload fill it. The field reader is asked whether all went
 * well once after the header and once after the body, so a body that does not fit costs the record
 * its body but not its header. The remaining methods answer questions about a parsed view, some
 * with the catalog and the transaction array.
 */
#include "log/log_record.h"

#include "log/record_fields.h"
#include "log/xact.h"
#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/shared_block.h"

#include <algorithm>

namespace {

// A datetime takes 8 bytes of a record: in endxact the end time at 16 is followed by the outcome
// at 24. The build stops if the type has another size.
static_assert(sizeof(dblib::DateTime) == 8);

// A name field as the text it holds: it ends at its first zero byte, as every listing
// shows it, so that the report, the screen and the scripts show the same name.
std::string TextOf(std::string bytes)
{
    if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

void ReadHeader(RecordFields& r, cLogRecord& h)
{
    h.rowNumber = r.U1(1);
    h.type = r.U1(2);
    h.tailLength = r.U1(3);
    h.xactPage = r.I4(4);
    h.xactRow = r.I2(8);
    h.length = r.I2(12);
    r.U2(14);  // the header is 16 bytes: all of it must lie in the page
}

// The transaction name's length: see cBeginXactRecord::NameLength.
int BeginNameLength(RecordFields& r, const cBeginXactRecord& b, int adjustment)
{
    // With length 80, tail 4 and adjustment 0 the end is 76 and the name has 76 - 54 = 22 bytes.
    // If the flag is set and the length byte says 30, the last limit still cuts it to 22. A length
    // of 40 without a tail gives -14, which stays negative for TransactionName to see.
    const int recordEnd = b.length - b.tailLength;  // the name ends before the tail
    int length;
    if (b.nameFlags & kNameLengthInByte)
        length = r.U1(121 + adjustment);
    else
        length = recordEnd - adjustment - 54;
    length = std::min(length, kMaxTransactionName);
    return std::min(length, recordEnd - 54);
}

void ReadBody(RecordFields& r, cBeginXactRecord& b, const ServerDialect& dialect)
{
    b.suid = r.I2(16);
    b.uid = r.I2(18);
    b.spid = r.I2(20);
    b.start = r.Date(36);
    b.nameFlags = r.U2(52);
    // Needs nameFlags from the line before, and the length and tail length that ParseBody copied
    // in with the header.
    b.nameLength = BeginNameLength(r, b, dialect.nameAdjustment);
    b.name = TextOf(b.nameLength > 0 ? r.Bytes(54, b.nameLength) : std::string());
}

void ReadBody(RecordFields& r, cRowChangeRecord& c, const ServerDialect&)
{
    c.doampg = r.I4(16);
    c.page = r.I4(20);
    c.oldTsHigh = r.U2(28);
    c.oldTsLow = r.U4(32);
    c.newTsHigh = r.U2(36);
    c.newTsLow = r.U4(40);
}

void ReadBody(RecordFields& r, cInsindRecord& c, const ServerDialect& dialect)
{
    // The cast picks the row change overload; passing c as it is would choose this same method
    // again and never end.
    ReadBody(r, static_cast<cRowChangeRecord&>(c), dialect);
    const int at = dialect.RowImageOffset();
    c.dataPage = r.I4(at);
    c.dataRow = r.I2(at + 4);
}

void ReadBody(RecordFields& r, cEndXactRecord& e, const ServerDialect&)
{
    e.end = r.Date(16);
    e.outcome = r.I2(24);
}

void ReadBody(RecordFields& r, cProcExecRecord& p, const ServerDialect&)
{
    p.nameLength = r.I2(16);
    // The stored length stays in the view while the read is limited: a stored 40 reads 30 bytes,
    // and a negative length reads none.
    const int length = std::min<int>(p.nameLength, kMaxProcedureName);
    p.procedure = TextOf(length > 0 ? r.Bytes(28, length) : std::string());
}

void ReadBody(RecordFields& r, cAllocRecord& a, const ServerDialect&)
{
    a.page = r.I4(16);
    a.objectId = r.I4(28);
    a.timestamp = r.U4(32);
    a.oampg = r.I4(80);
}

void ReadBody(RecordFields& r, cCheckpointRecord& c, const ServerDialect&)
{
    c.time = r.Date(20);
}

void ReadBody(RecordFields& r, cSysindexesRecord& s, const ServerDialect&)
{
    s.objectId = r.I4(16);
    s.was = r.I4(68);
    s.is = r.I4(72);
}

}  // namespace

int cBeginXactRecord::TransactionName(std::string& out) const
{
    // A length of zero still counts as a name: the result is 1 with an empty text.
    if (nameLength < 0) {
        out.clear();
        return 0;
    }
    out = name;
    return 1;
}

int cBeginXactRecord::UserIndex(const std::vector<long>& suids) const
{
    // Only the first entry can stand for any user; further down, the same value matches just a
    // login with that suid. For suid 7 the list {3, 7} gives 1.
    if (!suids.empty() && suids.front() == kAnyUserSuid)
        return 0;
    const long mine = suid;  // the 2-byte suid, widened with its sign
    auto it = std::find(suids.begin(), suids.end(), mine);
    return it == suids.end() ? -1 : static_cast<int>(it - suids.begin());
}

cDbObject* UserTableOfKey(cDbObjectArray& objects, int32_t doampg)
{
    if (doampg == kNoTableKey)
        return nullptr;
    cDbObject* table = objects.FindTableByOamPage(doampg);
    return table && table->IsTableEntry() ? table : nullptr;
}

cDbObject* cRowChangeRecord::FindObjectAndXact(cDbObjectArray& objects, cXactArray& xacts,
                                               cXact*& xact) const
{
    // The table is looked up first, so a row change of no user table never reaches the transaction
    // search. Callers should test the result, not xact, which then keeps its old value.
    cDbObject* table = UserTableOfKey(objects, doampg);
    if (!table)
        return nullptr;
    xact = xacts.Find(xactPage, xactRow);
    return xact ? table : nullptr;
}

const cLogRecord* cParsedRecord::Header() const&
{
    return std::visit(
        [](const auto& v) -> const cLogRecord* {
            // An empty view has no header to point to; every other alternative is a cLogRecord or
            // derives from it, so its address converts.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return nullptr;
            else
                return &v;
        },
        view);
}

const cRowChangeRecord* cParsedRecord::RowChange() const&
{
    // The variant matches the exact class only, so an insind view is not found as its base class
    // and has to be asked for by itself.
    if (const auto* insind = As<cInsindRecord>())
        return insind;
    return As<cRowChangeRecord>();
}

cParsedRecord ParseLogRecord(const cPage& page, int n, const ServerDialect& dialect)
{
    cParsedRecord out;
    const int offset = page.RowOffset(n, dialect.bigEndian);  // RowPointer's, found once
    if (offset < 0)
        return out;
    const uint8_t* record = page.Buffer() + offset;

    // The reader gets the bytes left from the record to the end of the page as its limit.
    RecordFields r(record, page.BytesLeft(record), dialect.bigEndian);
    cLogRecord header;
    header.offset = offset;
    header.slot = n;
    ReadHeader(r, header);
    if (!r.ok()) {
        out.status = RecordStatus::Bad;
        return out;
    }
    // Set before the body is parsed, because ParseBody changes the status only when it fails.
    out.status = RecordStatus::Ok;
    if (const RecordBodyParser parse = RecordType(header.type).parse)
        parse(out, r, header, dialect);
    else
        out.view.emplace<cLogRecord>(header);
    return out;
}

// header must not lie in out.view: emplace destroys what the view held, and the header is needed
// again if the body fails.
template <class View>
void ParseBody(cParsedRecord& out, RecordFields& r, const cLogRecord& header, const ServerDialect& dialect)
{
    // The view is made in its place, with the header, and read there.
    View& view = out.view.emplace<View>();
    static_cast<cLogRecord&>(view) = header;
    ReadBody(r, view, dialect);
    if (!r.ok()) {
        out.view.emplace<cLogRecord>(header);  // the plain header only
        out.status = RecordStatus::Bad;
    }
}

// The template's body is in this file only, so other files can link just the kinds made here; a
// new view class needs its own line and a ReadBody overload.
template void ParseBody<cBeginXactRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cRowChangeRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cInsindRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cEndXactRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cProcExecRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cAllocRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cCheckpointRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
template void ParseBody<cSysindexesRecord>(cParsedRecord&, RecordFields&, const cLogRecord&, const ServerDialect&);
