// The handlers the client library calls for its own errors and for server messages.
#pragma once

#include "server/binding.h"

// Error handler: nothing for severity 4 (conversion errors); "Unknown host..." for
// error 20013; "SQL Server: Incorrect Password..." for 20014; any other error above
// severity 1 in a box "DB-LIBRARY error" with the library's text. Always 2 (cancel), so
// the library cancels the failing operation, which then reports failure to its caller.
int ErrorHandler(DBPROCESS* connection, int severity, int error, int osError, char* text,
                 char* osText);

// Message handler: server messages are never shown; 0.
int MessageHandler(DBPROCESS* connection, dblib::DBINT number, int state, int severity,
                   char* text, char* server, char* procedure, int line);

// Installs both in the loaded library: the message handler, then the error handler.
void InstallHandlers();

inline constexpr int kUnknownHostError = 20013;
inline constexpr int kIncorrectPasswordError = 20014;
inline constexpr int kConversionSeverity = 4;

inline constexpr const char kUnknownHostText[] = "Unknown host.\nPlease check your interfaces file.";
inline constexpr const char kIncorrectPasswordText[] =
    "SQL Server: Incorrect Password.\nCheck user name and (case sensitive) password, \nand try again.";
