// tessarok-report --syslogs: the filtered log listing over generated images, with the
// "View filtered log" preference on (--filtered) and off. Lines of the records that the
// ground truth describes (begins, row changes, ends) are built from it; the others
// (checkpoints, allocations, text records) from the log pages as the test reads them.
#include "e2e/log/expected_report.h"
#include "e2e/log/image_pages.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

namespace report_e2e {
namespace {

using nlohmann::json;

// Builds the text the log listing must have and compares it with what the program prints or writes
// to a file. Listing reads the log along the ground truth's page chain and ties records to
// transactions and changes by page and slot. Expected then walks the records once, gathers them
// into blocks that close at an end record, and has Line format them, with Prefix and TypeName
// supplying the leading columns. A Listing refers to the image and the ExpectedReport, so these
// must exist first and outlive it.
const char* TypeName(uint8_t type)
{
    switch (type) {
    case 0: return "beginxact";
    case 4: return "insert";
    case 5: return "delete";
    case 6: return "insind";
    case 10: return "noop";
    case 13: return "alloc";
    case 17: return "checkpoint";
    case 30: return "endxact";
    case 32: return "direct insert text";
    default: return "?";
    }
}

class Listing {
public:
    Listing(const GeneratedImage& image, const ExpectedReport& expected)
        : image_(image), expected_(expected),
          pages_(image.image / (image.database + ".db"), image.truth["server"]["byte_order"] == "big")
    {
        // ReadLog gets the pages in the ground truth's order, and Expected relies on log_ having
        // the records in that order.
        std::vector<int32_t> chain;
        for (const json& p : image.truth["pages"]["log"])
            chain.push_back(p.get<int32_t>());
        log_ = ReadLog(pages_, chain);
        for (const json& x : image.truth["transactions"]) {
            // The begin and the end record both lead to the same transaction, so Line can print
            // either from it. An open transaction has no end record to mark.
            Mark(x["begin_record"], &x, nullptr);
            if (!x["end_record"].is_null())
                Mark(x["end_record"], &x, nullptr);
            for (const json& c : x["changes"])
                changes_[{c["log_page"].get<int32_t>(), c["log_slot"].get<int>()}] = {&x, &c};
        }
        // emplace keeps the first name if an id occurs twice.
        for (const json& entry : image.truth["catalog"])
            names_.emplace(entry["id"].get<int64_t>(), entry["name"].get<std::string>());
    }

    // The listing: with the preference on, each written block holds the begin, the
    // transaction's changes of user tables, the checkpoints among them and the end;
    // with it off, every record since the previous end record.
    std::string Expected(bool filtered) const
    {
        std::string out;
        std::size_t blockStart = 0;
        bool begun = false;
        for (std::size_t i = 0; i < log_.size(); ++i) {
            const LogRecordBytes& r = log_[i];
            // Until the first begin, a record of these types moves the start past itself, while
            // others stay. With a checkpoint, a noop and then a begin, the block starts at the
            // noop, which is printed when filtering is off.
            if (!begun) {
                if (r.type == 0)
                    begun = true;
                else if (r.type == 4 || r.type == 5 || r.type == 6 || r.type == 13 || r.type == 17)
                    blockStart = i + 1;  // before the first begin these empty the block
            }
            // Nothing is written before an end record is reached, so records after the last one do
            // not appear.
            if (r.type != 30)
                continue;
            // at throws if the ground truth has no transaction for this end record, which fails
            // the test instead of printing a wrong line.
            const json& x = *xacts_.at({r.page, r.slot});
            // A transaction without changes prints nothing, yet the block still moves past its end
            // below, so its records do not slip into the next block.
            if (!x["changes"].empty()) {
                // With filtering the block starts at the begin with the end record's transaction
                // id. The search has no limit of its own and needs that begin to lie between
                // blockStart and i, as it does when transactions run one at a time.
                std::size_t from = blockStart;
                if (filtered)
                    while (!(log_[from].type == 0 && log_[from].xactPage == r.xactPage && log_[from].xactRow == r.xactRow))
                        ++from;
                // Runs up to and including the end record; a record that Line leaves out adds an
                // empty text.
                for (std::size_t k = from; k <= i; ++k)
                    out += Line(log_[k], filtered);
            }
            blockStart = i + 1;
        }
        return out;
    }

private:
    void Mark(const json& place, const json* x, const json*)
    {
        xacts_[{place["page"].get<int32_t>(), place["slot"].get<int>()}] = x;
    }

    // Starts with the line break instead of ending with it, so text added after the last record
    // must bring its own. Row 3 of transaction (812, 5) gives " 3", a tab and "( 812, 05)" before
    // the type.
    std::string Prefix(const LogRecordBytes& r) const
    {
        char text[128];
        std::snprintf(text, sizeof text, "\n%2d\t(%4ld, %02d)\t%s\t", r.rowNumber, static_cast<long>(r.xactPage),
                      r.xactRow, TypeName(r.type));
        return text;
    }

    // Formats one record, or gives an empty text for a type that the filtered listing leaves out.
    std::string Line(const LogRecordBytes& r, bool filtered) const
    {
        const auto place = std::make_pair(r.page, r.slot);
        char text[256];
        switch (r.type) {
        case 0: {
            const json& x = *xacts_.at(place);
            std::snprintf(text, sizeof text, "\tmisc: spid=%2d suid=%2d uid=%2d", x["spid"].get<int>(),
                          x["suid"].get<int>(), x["uid"].get<int>());
            return Prefix(r) + x["name"].get<std::string>() + "\t" + expected_.Date(x["start"]) + "\t" +
                   expected_.User(x) + text;
        }
        case 4:
        case 5:
        case 6: {
            const auto it = changes_.find(place);
            // This text stands in the expected listing, so the comparison fails and shows where
            // the unlisted change is, where at() would only throw.
            if (it == changes_.end())
                return "<a change the ground truth does not list>";
            const json& c = *it->second.second;
            // A timestamp is printed as two hexadecimal numbers, the 16 bits above the low 32 and
            // then the low 32, without leading zeros: 0x100002a3f becomes "1 2a3f".
            const uint64_t before = c["old_timestamp"].get<uint64_t>(), after = c["new_timestamp"].get<uint64_t>();
            std::snprintf(text, sizeof text, "\t\told ts=%hx %lx new ts=%hx %lx",
                          static_cast<unsigned short>(before >> 32), static_cast<unsigned long>(before & 0xffffffff),
                          static_cast<unsigned short>(after >> 32), static_cast<unsigned long>(after & 0xffffffff));
            return Prefix(r) + c["table"].get<std::string>() + "\t" + text;
        }
        // The date is left empty for a Microsoft image and for a checkpoint whose day number is 0;
        // the line itself is still printed.
        case 17:
            return Prefix(r) + "\t" +
                   (image_.microsoft || r.days == 0
                        ? std::string()
                        : expected_.Date(json{{"days", r.days}, {"ticks", r.ticks}}));
        case 30: {
            // The date and outcome come from the ground truth, not from the record's bytes.
            // "committed " ends in a blank that belongs to the format, and a code other than 0 or
            // 2 adds nothing after the date.
            const json& x = *xacts_.at(place);
            const int outcome = x["outcome_code"].get<int>();
            return Prefix(r) + "\t" + expected_.Date(x["end"]) +
                   (outcome == 0 ? "\taborted" : outcome == 2 ? "\tcommitted " : "");
        }
        case 13: {
            if (filtered)
                return "";
            // An object id that the catalog does not list is printed as "Missing object".
            const auto name = names_.find(r.allocObject);
            std::snprintf(text, sizeof text, "\t\tpage: %ld oampg %ld ts = %x", static_cast<long>(r.allocPage),
                          static_cast<long>(r.allocOam), r.allocTimestamp);
            return Prefix(r) + (name == names_.end() ? std::string("Missing object") : name->second) + "\t" + text;
        }
        // Types without a layout of their own, such as noop and direct insert text, show the
        // prefix alone, and nothing when filtered.
        default:
            return filtered ? "" : Prefix(r);
        }
    }

    const GeneratedImage& image_;
    const ExpectedReport& expected_;
    ImagePages pages_;
    std::vector<LogRecordBytes> log_;
    // Keyed by the page and slot of a begin or end record, not by transaction id.
    std::map<std::pair<int32_t, int>, const json*> xacts_;
    // Keyed by the change record's page and slot; the value is the transaction and its change.
    std::map<std::pair<int32_t, int>, std::pair<const json*, const json*>> changes_;
    std::map<int64_t, std::string> names_;
};

class ReportListingTest : public ::testing::TestWithParam<Server> {};

TEST_P(ReportListingTest, FilteredListingWithThePreferenceOnAndOff)
{
    const Server& s = GetParam();
    GeneratedImage image;
    std::vector<std::string> options = ServerOptions(s);
    // One transaction at a time keeps each block to a single transaction, which the search for the
    // begin in Expected depends on.
    options.insert(options.end(), {"--seed", "5", "--transactions", "90", "--rows", "1-4", "--outcomes", "70,15,0,15",
                                   "--noise", "0", "--procs", "0", "--system", "0", "--concurrency", "1",
                                   "--long-names"});
    ASSERT_TRUE(Generate(image, options));
    const ExpectedReport expected(image.truth);
    const Listing listing(image, expected);

    for (bool filtered : {true, false}) {
        std::vector<std::string> args{"--syslogs", "--report", "-o", image.File("listing.rpt").string()};
        if (filtered)
            args.push_back("--filtered");
        RunResult r = image.Report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string want = listing.Expected(filtered);
        // The listing holds every kind of line this workload makes.
        for (const char* kind : {"\tbeginxact\t", "\tinsert\t", "\tdelete\t", "\tinsind\t", "\tcheckpoint\t",
                                 "\tcommitted ", "\taborted"})
            EXPECT_NE(want.find(kind), std::string::npos) << kind;
        // Allocation and text lines must be present exactly when filtering is off, so both sides
        // are compared as booleans.
        EXPECT_EQ(want.find("\talloc\t") != std::string::npos, !filtered);
        EXPECT_EQ(want.find("\tdirect insert text\t") != std::string::npos, !filtered);
        EXPECT_EQ(FirstDifference(Slurp(image.File("listing.rpt")), want), "") << "preference " << filtered;

        // Without --report and -o the listing goes to standard output in the screen layout, which
        // adds the "#Open:" heading after the same records.
        args = {"--syslogs"};
        if (filtered)
            args.push_back("--filtered");
        r = image.Report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FirstDifference(r.out, want + "\n#Open:\n"), "") << "screen, preference " << filtered;
    }

    // The windowed program's preferences in the profile change nothing: only --filtered
    // does. With -o the screen layout goes into the file.
    {
        // The stream lives in a block of its own so that the file is flushed and closed before the
        // program runs.
        std::ofstream profile(image.dir.path() / "profile.ini");
        profile << "[Preferences]\nFilterLog=1\nEndLog=1\n";
    }
    // The expected text is the same as before the profile existed, so a preference that took
    // effect would show as a difference in the run without --filtered.
    for (bool filtered : {false, true}) {
        std::vector<std::string> args{"--syslogs", "-o", image.File("screen.txt").string()};
        if (filtered)
            args.push_back("--filtered");
        const RunResult r = image.Report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // With -o nothing may be left on standard output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FirstDifference(Slurp(image.File("screen.txt")), listing.Expected(filtered) + "\n#Open:\n"), "")
            << "profile preferences on, --filtered " << filtered;
    }
}

// Each vendor comes in both byte orders. Both vendors are needed because checkpoint lines differ
// between them.
const Server kServers[] = {
    {"Sybase1100Big", "sybase", "1100", "big"},
    {"Sybase492Little", "sybase", "492", "little"},
    {"Microsoft600Little", "microsoft", "600", "little"},
    {"Microsoft421Big", "microsoft", "421", "big"},
};

INSTANTIATE_TEST_SUITE_P(Servers, ReportListingTest, ::testing::ValuesIn(kServers),
                         ServerName);

}  // namespace
}  // namespace report_e2e
