// The status bar's page panes and the busy-independent pane texts: what the main
// frame shows of where the user is (server or dump label, database, previous,
// current and next page). Panes: 0 messages, 1 server, 2 database, 3 previous page,
// 4 current page, 5 next page.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kPaneMessage = 0;
inline constexpr int kPaneServer = 1;
inline constexpr int kPaneDatabase = 2;
inline constexpr int kPanePrevPage = 3;
inline constexpr int kPaneCurrentPage = 4;
inline constexpr int kPaneNextPage = 5;

// Texts of the panes for a page number, given whether the page on display is an
// allocation page (thispage a multiple of 256 and objid 99).
//   previous: "%5ld"; "BEG" for 0 on any page but an allocation page other than page 0
//   current:  "%5ld"
//   next:     "%5ld"; "END" for 0 on a page that is not an allocation page
std::string PrevPagePaneText(long number, bool allocationPage, int32_t thispage);
std::string CurrentPagePaneText(long number);
std::string NextPagePaneText(long number, bool allocationPage);

// The server and database panes.
void ShowServerPane(const std::string& text);
void ShowDatabasePane(const std::string& text);
// A page pane's text put into the pane (kPanePrevPage ... kPaneNextPage).
void ShowPagePane(int pane, const std::string& text);
