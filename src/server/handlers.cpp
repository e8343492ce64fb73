/*
 * Decides which of the client library's errors the user sees, keeps server messages silent, and
 * hooks both handlers into the library.
 */
#include "server/handlers.h"

#include "base/ui.h"

int ErrorHandler(DBPROCESS*, int severity, int error, int, char* text, char*)
{
    // Tested before the error number, so a conversion error stays silent whatever its number.
    if (severity == kConversionSeverity)
        return dblib::kIntCancel;
    if (error == kUnknownHostError)
        CurrentUi().MessageBox(kUnknownHostText, "", MsgButtons::Ok, MsgIcon::None);
    else if (error == kIncorrectPasswordError)
        CurrentUi().MessageBox(kIncorrectPasswordText, "", MsgButtons::Ok, MsgIcon::None);
    else if (severity > 1)
        CurrentUi().MessageBox(text ? text : "", "DB-LIBRARY error", MsgButtons::Ok, MsgIcon::Error);
    return dblib::kIntCancel;
}

int MessageHandler(DBPROCESS*, dblib::DBINT, int, int, char*, char*, char*, int)
{
    return 0;
}

void InstallHandlers()
{
    // Each install call returns the handler it replaces; both are handed on to
    // RememberReplacedHandlers.
    dblib::MessageHandler message = dblib::dbmsghandle(MessageHandler);
    dblib::ErrorHandler error = dblib::dberrhandle(ErrorHandler);
    RememberReplacedHandlers(error, message);
}
