// The commands behind the windowed program's Report, Recover and Save dialogs, and the
// catalog view its dialogs choose from.
#pragma once

#include "app/choices.h"

// Report > Data / Syslogs with the Report dialog's choice.
void RunReportCommand(ReportMode mode, const ReportChoice& choice);
// Recover (and Save on a log page): the transaction named in the Recover dialog, as a
// report file or as SQL with the dialog's redo flag.
void RecoverCommand(const RecoverChoice& choice);
// File > Save and File > Save to End with the File Save Type dialog's choice.
void SaveCurrentPageCommand(const SaveChoice& choice);
void SaveToEndCommand(const SaveChoice& choice);

// What the dialogs choose from: the loaded catalog, the server's users and databases,
// and the client library's date conversion.
CatalogView CurrentCatalogView();
