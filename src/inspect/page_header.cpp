#include "inspect/page_header.h"

#include "pages/page.h"
#include "server/catalog.h"
#include "base/report_text.h"
#include "base/text_sink.h"

#include <array>

namespace {

// Status bits of the page header (offset 28), in the order they are tested and written.
// A text is written when its bit is set, every bit of `with` is set and no bit of
// `without`. Texts without "\n" run on into the next text. Bits 0x0800, 0x1000 and
// 0x2000 have no text.
//
//   BIT     WITH    WITHOUT  TEXT
struct StatusText {
    uint16_t bit;
    uint16_t with;
    uint16_t without;
    const char* text;
};

constexpr std::array<StatusText, 18> kStatusTexts = {{
    {0x0001, 0, 0x8000, "data page\n"},
    {0x0002, 0, 0x8000, "nc leaf page\n"},
    {0x0004, 0, 0x8000, "overflow page\n"},
    {0x0008, 0, 0x8000, "has overflow page\n"},
    {0x0010, 0, 0, "has free row in offset\n"},
    {0x0020, 0x0040, 0, "has multicolumn densities"},
    {0x0020, 0, 0x0040, "text page\n"},
    {0x0080, 0, 0, "has all fixed columns\n"},
    {0x0100, 0, 0, "last insert was on end\n"},
    {0x0200, 0, 0, "has disconnected overflow page\n"},
    {0x0400, 0, 0, "no logging on table\n"},
    {0x4000, 0x0040, 0, "dist page with new style"},
    {0x4000, 0, 0x0040, "first page of text "},
    {0x0040, 0, 0x4000, "distribution page\n"},
    {0x8000, 0, 0, "object allocation map"},
    {0x0008, 0x8000, 0, "attributes on page"},
    {0x0004, 0x8000, 0, "SORT bit ON in extents"},
    {0x0002, 0x8000, 0, "OAM needs garbage collection"},
}};

void WriteOwnerAndName(const cDbObject& entry, const cPage& page, cTextSink& header)
{
    header.Print(" ");
    header.Print("%s", ReportText(entry.owner).c_str());
    header.Print(".");
    header.Print("%s", ReportText(entry.name).c_str());
    header.Print(" %d\n", page.nextrno());
}

}  // namespace

int WritePageHeader(cDbObjectArray& objects, const cPage& page, cTextSink& header, cTextSink& status)
{
    const cDbObject* entry = objects.FindById(page.objid(), CatalogIndexId(page.indid()));
    const long thispage = page.thispage();
    if (!entry) {
        header.Print("%5.ld  not part of an existing object\n", thispage);
        return 0;
    }
    header.Print("%5.ld ", thispage);
    WriteOwnerAndName(*entry, page, header);
    WriteStatusBits(page.status(), status);
    return 1;
}

void WriteAllocPageHeader(cDbObjectArray& objects, const cPage& page, cTextSink& header, cTextSink& status)
{
    if (const cDbObject* entry = objects.FindById(page.objid(), -1))
        WriteOwnerAndName(*entry, page, header);
    else
        header.Print("%5.ld  not part of an existing object\n", static_cast<long>(page.thispage()));  // the catalog always has the entry
    WriteStatusBits(page.status(), status);
}

void WriteStatusBits(uint16_t status, cTextSink& out)
{
    for (const StatusText& s : kStatusTexts) {
        if ((status & s.bit) && (status & s.with) == s.with && !(status & s.without))
            out.Append(s.text);
    }
}
