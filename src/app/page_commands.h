// The View commands that move along page chains, to a page number or to an object, and
// show the page reached.
#pragma once

#include <cstdint>

// The View commands. Each sets the text-pane mode to 0 (the pane shows a page).
void OnFirstPage();                       // 32777: busy bit 0x400
void OnNextPage();                        // 32778
void OnPrevPage();                        // 32779
void OnLastPage();                        // 32780: busy bit 0x800
void OnSpecificPage(int32_t page);        // 32781, with the number the dialog confirmed
void OnObject();                          // 32771, after the dialog filled the document's selection
void OnViewSyslogs();                     // 32793
