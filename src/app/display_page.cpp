/*
 * Shows the current page in the header pane, the text pane and the status bar, and writes the same
 * display to a stream for the report tool. DisplayPage chooses the path by the page's object id.
 * The writers fill the document's header and body texts, which ShowHeader and ShowText then push
 * into the panes, so the body is cleared before each listing. WritePageDisplay runs the same path
 * and takes the texts from the document.
 */
#include "app/display_page.h"

#include "inspect/allocation_page.h"
#include "inspect/page_header.h"
#include "log/log_listing.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "rows/column_loader.h"
#include "rows/page_listing.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/shared_block.h"
#include "base/status_panes.h"
#include "base/text_sink.h"
#include "pages/page_panes.h"

#include <ostream>
#include <string>

namespace {

// Pane texts hold "\r\n"; the report tool writes "\n".
std::string WithoutCarriageReturns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return only when a line feed follows: "a\r\nb" becomes "a\nb", while a
        // lone one stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

// The status text in place of the one shown.
void ReplaceStatus(const std::string& text)
{
    ClearStatus();
    if (!text.empty())
        PrintStatusRaw(text);
}

}  // namespace

int ShowPageHeader(cDbObjectArray& objects, const cPage& page)
{
    // The status bits are collected first, so a page of no known object leaves the status text and
    // page panes untouched here.
    cStringSink status;
    const int known = WritePageHeader(objects, page, DocumentHeader(), status);
    if (known) {
        ShowPrevPagePane(page.prevpage());
        ShowCurrentPagePane(page.thispage());
        ShowNextPagePane(page.nextpage());
        ReplaceStatus(status.text());
    }
    return known;
}

void ShowAllocPageHeader(cDbObjectArray& objects, const cPage& page)
{
    const long t = page.thispage();
    // The neighbours are whole units away: page 512 shows 256 and 768, and page 0 shows 0 and 256.
    ShowPrevPagePane(t - kAllocationUnit < 0 ? 0 : t - kAllocationUnit);
    ShowCurrentPagePane(t);
    ShowNextPagePane(t + kAllocationUnit);
    cStringSink status;
    WriteAllocPageHeader(objects, page, DocumentHeader(), status);
    ReplaceStatus(status.text());
    ShowHeader();
}

void ShowStatusBits(uint16_t status)
{
    cStringSink text;
    WriteStatusBits(status, text);
    ReplaceStatus(text.text());
}

Result DisplayPage(int read)
{
    cSharedBlock& block = SharedBlock();
    ShowServerPane(LogFileMode() ? LogFile().label : block.server.str());
    ShowDatabasePane(block.database.str());

    DBPROCESS* connection = Connection();
    cPage& page = CurrentPage();
    const int32_t n = block.currentPage;
    if (read == 1 && page.ReadPage(connection, block.database.c_str(), n) == kFailed) {
        ReportError("Failed to read page %ld", static_cast<long>(n));
        ClearText();
        return kFailed;
    }

    cDbObjectArray& objects = DbObjects();
    // Returns early because the page panes already show the neighbouring allocation pages; the
    // common ending would overwrite them with the page's own links.
    if (page.objid() == kAllocationObjectId) {
        ClearText();
        ShowAllocPageHeader(objects, page);
        ShowAllocationPage(n, 0, DocumentBody());
        ShowText();
        return kDone;
    }
    if (page.objid() == kSyslogsObjectId) {
        ShowPageHeader(objects, page);
        ShowHeader();
        ClearText();
        ListLogPage(connection, objects, Susers(), page, CurrentDialect(), DocumentBody());
        ShowText();
    } else if (ShowPageHeader(objects, page)) {
        ShowHeader();
        ClearText();
        ListPageRows(connection, nullptr, 0, objects, page, DisplayColumns(), nullptr, DocumentBody());
        ShowText();
    } else {
        ClearText();
        ShowText();
        ShowHeader();
    }
    // Sets the panes for pages of unknown objects too, and shows the number asked for rather than
    // the one stored in the page.
    ShowPrevPagePane(page.prevpage());
    ShowCurrentPagePane(n);
    ShowNextPagePane(page.nextpage());
    return kDone;
}

int WritePageDisplay(int32_t n, std::ostream& out)
{
    COstrikDoc& doc = Document();
    // The header text may already hold earlier lines; this offset lets only the part added by this
    // display be written.
    const std::size_t headerBefore = doc.header.size();
    SharedBlock().currentPage = n;
    SetTextPaneMode(0);
    SetOverflowFlag(false);
    // Standard output is no text pane: the display is written whole however long.
    struct WholeBody {
        COstrikDoc& doc;
        // The destructor sets the limit back to 0 on every return path, failures included.
        explicit WholeBody(COstrikDoc& d) : doc(d) { doc.bodyLimit = std::string().max_size(); }
        ~WholeBody() { doc.bodyLimit = 0; }
    } whole(doc);
    if (!DisplayPage(1))
        return 0;
    if (OverflowFlag()) {
        // Only memory running out cuts the body now.
        ReportError("The display of page %ld could not be held whole; it is not written.", static_cast<long>(n));
        return 0;
    }
    out << WithoutCarriageReturns(doc.header.substr(headerBefore)) << WithoutCarriageReturns(doc.body);
    return out ? 1 : 0;
}
