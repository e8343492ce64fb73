// The server layer's share of the program-wide state: the client library's binding, the
// connection, and the catalog of the current database (objects, users, partitions, the
// server's databases and the database descriptor).
#pragma once

// A fresh share, as at the start of the program: the catalog goes first, the library last.
void ResetServerState();
