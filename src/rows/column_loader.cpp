#include "rows/column_loader.h"

#include "server/binding.h"
#include "base/errors.h"
#include "base/report_text.h"
#include "base/shared_block.h"

#include <bitset>

namespace {

constexpr std::size_t kNameLength = 30;

std::string TableName(const cDbObject& object)
{
    return ReportText(object.owner) + "." + ReportText(object.name);
}

}  // namespace

int LoadColumns(DBPROCESS* connection, cDbObject& object, cColumnArray* target)
{
    cColumnArray& columns = target ? *target : object.columns;
    if (!target)
        object.loadedColumnCount = 0;
    columns.Clear();

    dblib::dbuse(connection, SharedBlock().database.c_str());
    const bool precision = SharedBlock().serverVersion >= 600;
    dblib::dbcmd(connection, "select name, type, length, colid, offset ");
    if (precision)
        dblib::dbcmd(connection, ", prec, scale ");
    dblib::dbcmd(connection, "from syscolumns ");
    FormatCommand(connection, "where id = %ld ", static_cast<long>(object.id));
    // The names go into the message as the listings write them: a catalog name holding
    // control bytes cannot reach a terminal raw.
    if (dblib::dbsqlexec(connection) != dblib::kSucceed)
        RaiseError(32, 1, ReportText(object.owner).c_str(), ReportText(object.name).c_str());

    int count = 0;
    std::bitset<256> colids;
    int repeated = -1;  // a colid met twice
    // Results until none is left. A library that fails here (0) ends the loops as well:
    // waiting for "no more" from it would never end.
    while (dblib::dbresults(connection) == dblib::kSucceed) {
        for (;;) {
            const int row = dblib::dbnextrow(connection);
            if (row == dblib::kNoMoreRows || row == dblib::kFail)
                break;
            std::string name = ColumnText(connection, 1, kNameLength);
            const uint8_t type = ColumnByte(connection, 2);
            const uint8_t length = ColumnByte(connection, 3);
            const uint8_t colid = ColumnByte(connection, 4);
            const int16_t offset = ColumnInt2(connection, 5);
            const uint8_t prec = precision ? ColumnByte(connection, 6) : 0;
            const uint8_t scale = precision ? ColumnByte(connection, 7) : 0;
            if (colids.test(colid) && repeated < 0)
                repeated = colid;
            colids.set(colid);
            if (++count <= kMaxTableColumns)
                columns.Insert(cColumn(std::move(name), NormalizeType(type, length), length, offset, prec,
                                       scale, colid));
        }
    }
    object.columnsRefused = count > kMaxTableColumns || repeated >= 0;
    if (object.columnsRefused) {
        columns.Clear();
        if (count > kMaxTableColumns)
            ReportError("The catalog describes %d columns of table %s: a table has at most %d.\n"
                        "Its rows are not decoded, and nothing is written for it.\n",
                        count, TableName(object).c_str(), kMaxTableColumns);
        else
            ReportError("The catalog gives table %s the column id %d twice.\n"
                        "Its rows are not decoded, and nothing is written for it.\n",
                        TableName(object).c_str(), repeated);
        return kColumnsRefused;
    }
    // The count describes the object's own list; a load into another array leaves it.
    if (!target)
        object.loadedColumnCount = static_cast<uint8_t>(count);
    return count;
}
