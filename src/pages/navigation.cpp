#include "pages/navigation.h"

#include "pages/dump_file.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/errors.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "pages/page_panes.h"
#include "base/ui.h"

#include <strings.h>

namespace {

constexpr int kErrCannotFind = 23;

// Which link a walk follows, and which link of the next page must point back.
enum class Direction { Backward, Forward };

// Catches a walk that goes round for ever. A step of the walk is decided by two numbers:
// the page to read next and the number of the page it is reached from; a page read gives
// the same bytes each time, so when both numbers come again the walk is in a loop. A page
// whose thispage differs from the number it was read by can make such a loop without
// passing the page the walk started from. Brent's method: the state is compared with one
// kept at steps 1, 2, 4, 8, ... and the loop is found within twice its length, with no
// list of the pages seen.
class LoopCheck {
public:
    // True when the walk has been in this state before.
    bool Repeats(int32_t next, int32_t from)
    {
        if (steps_ > 0 && next == keptNext_ && from == keptFrom_)
            return true;
        if (++steps_ == power_) {
            keptNext_ = next;
            keptFrom_ = from;
            power_ *= 2;
            steps_ = 0;
        }
        return false;
    }

private:
    int32_t keptNext_ = 0;
    int32_t keptFrom_ = 0;
    uint64_t power_ = 1;
    uint64_t steps_ = 0;
};

// A walk along the chain from the page in the buffer. A chain whose links are
// consistent can only come back to the page the walk started from (a ring); the walk
// stops there instead of going round for ever, and LoopCheck stops the loops that pages
// with a wrong thispage can make. A page that cannot be read ends the walk as a broken
// link does, even when the page left in the buffer would pass the check (a page naming
// itself as its own neighbour).
Result Walk(DBPROCESS* connection, const char* database, Direction direction, bool* broken = nullptr)
{
    cPage& page = CurrentPage();
    const bool forward = direction == Direction::Forward;
    auto ahead = [&] { return forward ? page.nextpage() : page.prevpage(); };
    auto behind = [&] { return forward ? page.prevpage() : page.nextpage(); };

    int32_t p = ahead();
    if (forward ? p == 0 : p <= 0)
        return kFailed;
    const int32_t start = page.thispage();
    int32_t& current = CurrentPageNumber();
    LoopCheck loop;
    while (true) {
        current = p;
        if (p == 0 || CancelFlag())
            break;
        const int32_t c = page.thispage();
        if (p == start || loop.Repeats(p, c)) {
            ReportError("The page chain loops back to page %ld", static_cast<long>(p));
            if (broken)
                *broken = true;
            break;  // the buffer still holds c, the last page checked
        }
        const Result read = page.ReadPage(connection, database, p);
        if (read == kStopped)
            break;
        if (read == kFailed || behind() != c) {
            if (forward)
                ReportError("Bad back pointer in page chain\nthispage = %ld, prevpage = %ld, prev should = %ld",
                            static_cast<long>(page.thispage()), static_cast<long>(page.prevpage()),
                            static_cast<long>(c));
            else
                ReportError("Bad forward pointer in page chain");
            if (broken)
                *broken = true;
            current = c;
            page.ReadPage(connection, database, c);
            break;
        }
        ShowPageLinks();
        p = ahead();
    }
    current = page.thispage();
    return CancelFlag() ? kStopped : kDone;
}

}  // namespace

int32_t& CurrentPageNumber()
{
    return SharedBlock().currentPage;
}

const char* CurrentDatabase()
{
    return SharedBlock().database.c_str();
}


bool FirstPageOfObject(const std::string& name, int32_t& first)
{
    if (LogFileMode() && strcasecmp(name.c_str(), "syslogs") == 0 && CurrentPage().firstLogPage != -1) {
        first = CurrentPage().firstLogPage;
        return true;
    }
    if (const cDbObject* object = DbObjects().FindByName(name)) {
        first = object->firstPage;
        return true;
    }
    WarnUser(kErrCannotFind, name.c_str());
    return false;
}

Result StepNext()
{
    return StepNext(CurrentPage());
}

Result StepNext(const cPage& from)
{
    if (CancelFlag())
        return kStopped;
    const int32_t next = from.NextInWalk(BigEndianPages());
    if (next == 0)
        return kFailed;
    CurrentPageNumber() = next;
    return kDone;
}

Result StepPrev()
{
    if (CancelFlag())
        return kStopped;
    const int32_t prev = CurrentPage().prevpage();
    if (prev == 0)
        return kFailed;
    CurrentPageNumber() = prev;
    return kDone;
}

Result WalkToStart(DBPROCESS* connection, const char* database, bool* broken)
{
    return Walk(connection, database, Direction::Backward, broken);
}

Result WalkToEnd(DBPROCESS* connection, const char* database)
{
    return Walk(connection, database, Direction::Forward);
}

int FindLogStart()
{
    if (LogFileMode()) {
        if (CurrentPage().firstLogPage == -1)
            return 0;
        CurrentPageNumber() = CurrentPage().firstLogPage;
        return 1;
    }
    const cDbObject* log = DbObjects().FindByName("syslogs");
    if (!log)
        return 0;
    CurrentPageNumber() = log->firstPage;
    return 1;
}

int FindLogEnd()
{
    if (CurrentPage().lastLogPage == -1)
        return 0;
    CurrentPageNumber() = CurrentPage().lastLogPage;
    return 1;
}

int GoToLogStart()
{
    const int32_t before = CurrentPageNumber();
    if (!FindLogStart())
        return 1;
    cPage& page = CurrentPage();
    if (page.ReadPage(Connection(), CurrentDatabase(), CurrentPageNumber()) == kDone)
        return 1;
    CurrentPageNumber() = before;
    return page.ReadPage(Connection(), CurrentDatabase(), before) == kDone ? 1 : 0;
}
