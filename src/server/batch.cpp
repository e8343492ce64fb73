/*
 * Joins command fragments into one batch, executes it, and walks the rows of a result through a
 * callback. ReadRows relies on a dbresults success before it, which ReadResult obtains itself.
 */
#include "server/batch.h"

#include "server/binding.h"

bool RunBatch(DBPROCESS* connection, std::initializer_list<const char*> fragments)
{
    for (const char* fragment : fragments)
        dblib::dbcmd(connection, fragment);
    return dblib::dbsqlexec(connection) != dblib::kFail;
}

bool NextRow(DBPROCESS* connection)
{
    int row = dblib::dbnextrow(connection);
    if (row == dblib::kNoMoreRows || row == dblib::kFail)
        return false;
    // A null or zero-length first column ends the loop here, even if more rows would follow.
    return dblib::dbdatlen(connection, 1) > 0;
}

int ReadResult(DBPROCESS* connection, const std::function<void()>& readRow)
{
    dblib::RETCODE result = dblib::dbresults(connection);
    if (result != dblib::kSucceed)
        return result;
    return ReadRows(connection, readRow);
}

int ReadRows(DBPROCESS* connection, const std::function<void()>& readRow)
{
    if (dblib::dbrows(connection) != dblib::kSucceed)
        return 0;
    while (NextRow(connection))
        readRow();
    return dblib::dbcount(connection);
}
