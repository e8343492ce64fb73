// A page through every display: DisplayPage and the report tool's page display, with
// the object id the input's selector names (bits 3-7): 0 the page's own, 1 the log,
// 2 an allocation page, 3 an object the catalog does not hold, 4 and up an object of
// the catalog (its data, index or text pages by the page's indid).
//
// Input: the selector byte, then up to 2048 bytes of the page (zero-filled).
#include "fuzz/fuzz_session.h"

#include "pages/byte_order.h"
#include "server/catalog.h"
#include "app/display_page.h"
#include "base/document.h"
#include "base/shared_block.h"

#include <cstdio>
#include <sstream>

namespace {

void PutInt4(uint8_t* p, int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[BigEndianPages() ? i : 3 - i] = static_cast<uint8_t>(u >> (24 - 8 * i));
}

constexpr unsigned kUnknownChoice = 3;
constexpr int32_t kUnknownObjectId = 777777;  // no object of the fuzz image has it

void ChooseObject(fuzz::PageBytes& page, unsigned choice)
{
    constexpr int kObjid = 12;
    switch (choice) {
    case 0: return;
    case 1: PutInt4(page.data() + kObjid, kSyslogsObjectId); return;
    case 2: PutInt4(page.data() + kObjid, kAllocationObjectId); return;
    case kUnknownChoice: PutInt4(page.data() + kObjid, kUnknownObjectId); return;
    default: {
        cDbObjectArray& objects = DbObjects();
        if (!objects.empty())
            PutInt4(page.data() + kObjid, objects[(choice - 4) % objects.size()].id);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz::InputScope input(data[0]);
    fuzz::InputPages& source = input.Pages();
    fuzz::PageBytes page = fuzz::PageFrom({data + 1, size - 1});
    ChooseObject(page, data[0] >> 3);
    source.fallback = page;

    cPage read;
    std::copy(page.begin(), page.end(), read.Buffer());
    const int32_t n = read.thispage();
    SharedBlock().currentPage = n;
    // Every read of a page number succeeds; a negative number is never read.
    fuzz::Require(DisplayPage(1) == (n >= 0 ? 1 : 0), "a page that was read is shown");
    if (n >= 0 && (data[0] >> 3) == kUnknownChoice) {
        char line[64];
        std::snprintf(line, sizeof line, "%5.ld  not part of an existing object\r\n", static_cast<long>(n));
        fuzz::Require(Document().header == line, "a page of no known object shows only its header line");
    }

    std::ostringstream out;
    WritePageDisplay(n, out);
    return 0;
}
