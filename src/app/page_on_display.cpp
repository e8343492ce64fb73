/*
 * Saves the number and bytes of the current page when constructed and puts them back, panes
 * included, on Restore or destruction.
 */
#include "app/page_on_display.h"

#include "base/shared_block.h"
#include "pages/page_panes.h"

#include <cstring>

cPageOnDisplay::cPageOnDisplay() : number_(SharedBlock().currentPage)
{
    std::memcpy(page_.Buffer(), CurrentPage().Buffer(), kPageSize);
}

cPageOnDisplay::~cPageOnDisplay()
{
    Restore();
}

void cPageOnDisplay::Restore()
{
    // SharedBlock() dereferences its pointer untested, so a restore after the block has been freed
    // must stop here.
    if (!SharedBlockExists())
        return;
    SharedBlock().currentPage = number_;
    // The bytes only: the page object's log-file slots are not the page's.
    std::memcpy(CurrentPage().Buffer(), page_.Buffer(), kPageSize);
    ShowPanesOfCurrentPage();
}

void ShowPanesOfCurrentPage()
{
    const cPage& page = CurrentPage();
    const long number = SharedBlock().currentPage;
    if (page.IsAllocationPage()) {
        // With a unit of 256, page 512 shows 256 and 768; page 0 shows 0 as its previous page,
        // since 0 - 256 is clamped.
        const long t = page.thispage();
        ShowPrevPagePane(t - kAllocationUnit < 0 ? 0 : t - kAllocationUnit);
        ShowCurrentPagePane(t);
        ShowNextPagePane(t + kAllocationUnit);
        return;
    }
    ShowPrevPagePane(page.prevpage());
    ShowCurrentPagePane(number);
    ShowNextPagePane(page.nextpage());
}
