// The status bar's page panes (previous, current and next page), judged by the current
// page: an allocation page shows its neighbours' numbers where other pages show BEG/END.
#pragma once

void ShowPrevPagePane(long number);
void ShowCurrentPagePane(long number);
void ShowNextPagePane(long number);
// The three page panes from the current page's own links (nothing where the Ui shows no
// status bar: the report tool, the threads of a report pass).
void ShowPageLinks();
