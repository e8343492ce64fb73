/*
 * Gathers the settings of the open database into one value; the version is 0 while no shared block
 * exists.
 */
#include "pages/server_dialect.h"

#include "base/shared_block.h"
#include "server/connection.h"

ServerDialect CurrentDialect()
{
    ServerDialect dialect;
    dialect.version = SharedBlockExists() ? SharedBlock().serverVersion : 0;
    dialect.microsoft = ServerIsMicrosoft();
    dialect.bigEndian = BigEndianPages();
    dialect.nameAdjustment = NameAdjustment();
    return dialect;
}
