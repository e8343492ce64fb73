/*
 * Keeps one connected session for the life of a fuzz process and gives each input a fresh state
 * inside it. LLVMFuzzerInitialize runs StartSession once; after that an InputScope clears what is
 * left over, puts the selector's server kind in place and clears again at its end. Within the
 * scope a target can have pages served from memory, take its output from ReportOutput and then
 * have the script checked by CheckScriptOutput. These steps share the static Session, so the check
 * has to come before the scope ends. A failed check aborts the process, which makes the input a
 * finding.
 */
#include "fuzz/fuzz_session.h"

#include "log/filtered_listing.h"
#include "log/report_state.h"
#include "log/xact.h"
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "rows/column_loader.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/profile.h"
#include "app/open_database.h"
#include "app/program_state.h"
#include "base/shared_block.h"
#include "support/script_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {
namespace {

// A script written into memory (open_memstream).
class MemoryScript {
public:
    MemoryScript() : stream_(open_memstream(&data_, &size_)) {}
    ~MemoryScript()
    {
        // The stream is closed before the buffer is freed: fclose still flushes into the buffer
        // and updates data_ and size_, and only then does the memory belong to the caller.
        if (stream_)
            std::fclose(stream_);
        std::free(data_);
    }
    // A copy would close the same stream twice, and the stream holds the addresses of this
    // object's own members.
    MemoryScript(const MemoryScript&) = delete;
    MemoryScript& operator=(const MemoryScript&) = delete;

    std::FILE* Stream() const { return stream_; }
    // What was written so far.
    std::string_view Text()
    {
        // open_memstream brings data_ and size_ up to date only on a flush or close. The view
        // holds until the next write, which may move the buffer.
        std::fflush(stream_);
        return data_ ? std::string_view(data_, size_) : std::string_view();
    }

private:
    // Declared before stream_, because members are initialised in this order: were the stream
    // opened first, these initialisers would overwrite what open_memstream had stored.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// The process's one session: the user interface of the current input, the page source
// (owned by the program once installed) and the report output.
struct Session {
    std::unique_ptr<ScriptedUi> ui;
    InputPages* pages = nullptr;
    std::FILE* devNull = nullptr;
    std::unique_ptr<cOutputFile> output;
    std::unique_ptr<MemoryScript> script;  // the output, when it is a script
};

Session& TheSession()
{
    static Session session;
    return session;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz session: %s\n", what);
    std::abort();
}

}  // namespace

PageBytes PageFrom(std::span<const uint8_t> bytes)
{
    // The braces zero the page first, so 100 input bytes leave 1948 zeros behind them; of 3000
    // bytes only the first 2048 are copied.
    PageBytes page{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), page.size()), page.begin());
    return page;
}

int InputPages::ReadServerPage(DBPROCESS*, const char*, int32_t n, uint8_t* buffer)
{
    const PageBytes* page = nullptr;
    if (auto it = pages.find(n); it != pages.end())
        page = &it->second;
    else if (fallback)
        page = &*fallback;
    // A failed read leaves the caller's buffer as it was.
    if (!page)
        return -1;
    std::copy(page->begin(), page->end(), buffer);
    return 0;
}

void Require(bool condition, const char* what)
{
    // Unlike assert, this check stays in a build with NDEBUG.
    if (!condition)
        Fail(what);
}

namespace {

void StartSession()
{
    Session& session = TheSession();
    // setenv: this process's own environment, before any library is loaded.
    ::setenv("TESSAROK_IMAGE_PATH", TESSAROK_FUZZ_IMAGE_PATH, 0);
    ResetProgramState();
    session.ui = std::make_unique<ScriptedUi>();
    SetUi(session.ui.get());
    // A fatal error inside an input would end the program: that is a finding.
    SetExitHook([](int code) {
        std::fprintf(stderr, "fuzz session: the program ended with code %d\n", code);
        std::abort();
    });
    // The Microsoft flavour of the library (its date records, its numeric targets) when
    // asked for; the Sybase flavour otherwise.
    const char* library = std::getenv("TESSAROK_FUZZ_LIBRARY");
    const bool microsoft = library && std::string(library) == "microsoft";
    if (microsoft)
        CurrentProfile().WriteString("DBMS", "Vendor", "Microsoft");
    AllocateSharedBlock();
    if (!FillSharedBlock("fuzz", "sa", "testdb", ""))
        Fail("the shared block cannot hold the fuzz server");
    if (Connect() != 1)
        Fail("cannot connect to the fuzz image (is the image server library built?)");
    // Checked both ways, since the environment can name a library itself: a Microsoft library that
    // was not asked for fails as well.
    if (MicrosoftLibrary() != microsoft)
        Fail("the library of the other flavour was loaded");
    // Loaded once for every input: ReleaseInputState empties the column texts but keeps the
    // descriptions.
    for (std::size_t i = 0; i < DbObjects().size(); ++i)
        LoadColumns(Connection(), DbObjects()[i]);

    auto pages = std::make_unique<InputPages>();
    // The plain pointer is taken before the move, which leaves the local unique_ptr null.
    session.pages = pages.get();
    SetServerPageReader(std::move(pages));
    session.devNull = std::fopen("/dev/null", "w");
    if (!session.devNull)
        Fail("cannot open /dev/null");
}

}  // namespace

// Everything an input may have left, released: the next input starts as the first one
// did, and an input that keeps memory shows as a leak.
void ReleaseInputState()
{
    Session& session = TheSession();
    // The assignment destroys the previous user interface, so SetUi has to follow at once, before
    // anything reaches the program's old pointer.
    session.ui = std::make_unique<ScriptedUi>();
    SetUi(session.ui.get());
    // The output goes before the script because it was built on the script's stream, which the
    // script's destructor closes.
    session.output.reset();
    session.script.reset();
    LeaveLogFileMode();
    CloseLogFile();
    cPageIndex().swap(PageIndex());

    COstrikDoc& doc = Document();
    // Swapping with a temporary gives the memory back; clear() may keep the capacity, and a large
    // input would then weigh on the next ones.
    std::string().swap(doc.header);
    std::string().swap(doc.body);
    SetOverflowFlag(false);
    SetTextPaneMode(0);
    Transactions().Clear();
    ReportPassState() = ReportState{};
    ResetFilteredListing();
    Preferences().filteredView = 0;
    DisplayColumns().Clear();
    for (std::size_t i = 0; i < DbObjects().size(); ++i) {
        DbObjects()[i].ClearColumnTexts();
        for (cColumn& column : DbObjects()[i].columns)
            column.value.shrink_to_fit();
    }
    session.pages->pages.clear();
    session.pages->fallback.reset();
}

InputScope::InputScope(uint8_t selector)
{
    // Released first, so that the settings below are not undone by it. Selector 0x2C has low bits
    // 4, which gives Microsoft version 600 with little-endian pages.
    ReleaseInputState();
    const ServerKind& kind = KindOf(selector);
    SharedBlock().serverVersion = kind.version;
    ServerConnection().serverIsMicrosoft = kind.microsoft;
    ServerConnection().nameAdjustment = NameAdjustmentFor(kind.microsoft, kind.version);
    SetBigEndianPages(kind.big);
    LogFile().firstPageOffset = FirstPageOffsetForVersion(kind.version);
}

InputScope::~InputScope()
{
    ReleaseInputState();
}

InputPages& InputScope::Pages()
{
    return *TheSession().pages;
}

ReportChoice ReportChoiceOf(uint8_t selector)
{
    static constexpr int kOutputs[] = {kReportScreen, kReportFile, kReportSqlFile, kReportSqlFile};
    // For selector 0x38 the shift gives 7 and the mask 3: a script with redo set. Bit 0x20 adds
    // all transactions, and bits 0x40 and 0x80 are clear.
    const unsigned output = (selector >> 3) & 3u;
    ReportChoice choice;
    choice.criteria.outputKind = kOutputs[output];
    choice.redo = output == 3;
    choice.criteria.transactionKind = (selector & 0x20) ? kAllTransactions : kCommittedOnly;
    choice.criteria.start = {INT32_MIN, INT32_MIN};
    choice.criteria.end = {INT32_MAX, INT32_MAX};
    choice.listing = (selector & 0x40) != 0;
    choice.filteredView = (selector & 0x80) != 0;
    return choice;
}

cOutputFile* ReportOutput(const ReportChoice& choice)
{
    Session& session = TheSession();
    // Both settings are made before the early return, so that they hold for a screen pass too.
    SetRedoFlag(choice.redo ? 1 : 0);
    Preferences().filteredView = choice.filteredView ? 1 : 0;
    if (choice.criteria.outputKind == kReportScreen)
        return nullptr;
    if (choice.criteria.outputKind == kReportSqlFile) {
        session.script = std::make_unique<MemoryScript>();
        Require(session.script->Stream() != nullptr, "a script can be written into memory");
        session.output = std::make_unique<cOutputFile>(session.script->Stream(), "script");
    } else {
        session.output = std::make_unique<cOutputFile>(session.devNull, "/dev/null");
    }
    return session.output.get();
}

void CheckScriptOutput(const ReportChoice& choice, std::size_t rowRecords)
{
    Session& session = TheSession();
    if (!session.script || choice.listing)
        return;
    ScriptRules rules;
    rules.database = SharedBlock().database.str();
    for (std::size_t i = 0; i < DbObjects().size(); ++i)
        if (DbObjects()[i].IsTableEntry())
            rules.tables.insert(DbObjects()[i].name);
    rules.maxRowStatements = rowRecords;
    // An empty optional means that the script is sound; otherwise it holds the text of the fault.
    if (const std::optional<std::string> fault = CheckScript(session.script->Text(), rules)) {
        std::fprintf(stderr, "fuzz session: the script is not sound: %s\n", fault->c_str());
        std::abort();
    }
}

}  // namespace fuzz

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartSession();
    return 0;
}
