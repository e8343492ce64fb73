// DB-Library's types, type codes and severities, from FreeTDS's sybdb.h and syberror.h.
// Two of sybdb.h's declarations differ from this library's exports (the Microsoft
// flavour's dbinit returns its version text, and dbdatecrack fills the flavour's own
// date record), so they are renamed out of the way; dbopen is a macro there.
#pragma once

#define dbinit tessarok_sybdb_h_dbinit
#define dbdatecrack tessarok_sybdb_h_dbdatecrack
#include <sybfront.h>
#include <sybdb.h>
#include <syberror.h>
#undef dbinit
#undef dbdatecrack
#undef dbopen
