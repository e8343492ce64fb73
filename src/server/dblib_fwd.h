// The client library's opaque handles, as FreeTDS's sybdb.h names them.
#pragma once

typedef struct tds_dblib_dbprocess DBPROCESS;
typedef struct tds_dblib_loginrec LOGINREC;
