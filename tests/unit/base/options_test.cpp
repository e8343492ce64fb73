/*
 * Runs command lines through ProcessCommandLine and checks the options it fills in, the result it
 * returns and the messages the user sees. Ordinary switches set fields of CommandLineOptions, an
 * illegal one shows the usage text, and a vendor switch hands the line back instead of having it
 * parsed. ArgumentList is shared state that a later call replaces, so it is read right after the
 * call it belongs to.
 */
#include "base/options.h"
#include "support/test_state.h"

#include <string>
#include <vector>

namespace {

class OptionsTest : public CoreTest {};

// The expected options count for refused lines too: "-r -x" fails at x, but the r before it has
// already set readTrace to 1.
struct ParseCase {
    std::string line;
    bool ok;
    bool usageShown;
    CommandLineOptions expected;
};

TEST_F(OptionsTest, ParserTable)
{
    // Arguments are user, password and server, then the flags r, b and c.
    auto opts = [](std::string u, std::string p, std::string s, int r, int b, int c) {
        CommandLineOptions o;
        o.userName = u;
        o.password = p;
        o.server = s;
        o.readTrace = r;
        o.checkAllocations = b;
        o.checkChains = c;
        return o;
    };
    const std::vector<ParseCase> cases = {
        {"", true, false, opts("", "", "", 0, 0, 0)},
        {"-Usa -Psecret -Sbig", true, false, opts("sa", "secret", "big", 0, 0, 0)},
        {"-U sa -P secret -S big", true, false, opts("sa", "secret", "big", 0, 0, 0)},
        {"-r", true, false, opts("", "", "", 1, 0, 0)},
        {"-rr", true, false, opts("", "", "", 0, 0, 0)},  // toggled twice
        {"-rbc", true, false, opts("", "", "", 1, 1, 1)},
        {"-r -r -r", true, false, opts("", "", "", 1, 0, 0)},
        {"-rUsa", true, false, opts("sa", "", "", 1, 0, 0)},  // string takes the rest
        {"-Ur sa", true, false, opts("r", "", "", 0, 0, 0)},
        {"plain words kept", true, false, opts("", "", "", 0, 0, 0)},
        {"-fimage", false, true, opts("", "", "", 0, 0, 0)},
        {"-tSybase,10.02,risc", false, true, opts("", "", "", 0, 0, 0)},
        {"--", false, true, opts("", "", "", 0, 0, 0)},
        {"-r -x", false, true, opts("", "", "", 1, 0, 0)},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        ui.messages.clear();
        // Flags toggle, so each case needs options that start at 0.
        CommandLineOptions o;
        CommandLineResult r = ProcessCommandLine(c.line, "tessarok", o);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_TRUE(r.vendorSwitch.empty());
        EXPECT_EQ(o.userName, c.expected.userName);
        EXPECT_EQ(o.password, c.expected.password);
        EXPECT_EQ(o.server, c.expected.server);
        EXPECT_EQ(o.readTrace, c.expected.readTrace);
        EXPECT_EQ(o.checkAllocations, c.expected.checkAllocations);
        EXPECT_EQ(o.checkChains, c.expected.checkChains);
        // Even "--" leaves help at 0; its effect shows only as the usage message and ok being
        // false.
        EXPECT_EQ(o.help, 0);
        ASSERT_EQ(ui.messages.size(), c.usageShown ? 1u : 0u);
        if (c.usageShown) {
            EXPECT_EQ(ui.messages[0].text, UsageText());
        }
    }
}

TEST_F(OptionsTest, UsageTextLines)
{
    const std::string text = UsageText();
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("\n\nUSAGE:\n\ntrenvel -fimage_file -tSybase,10.02,risc [-b] [-c] [--] \n"
                         "\nostrik analyzes a data base image.\n-f specifes the file name.\n",
                         0),
              0u);
    const std::string tail = "  -c means just page chains\n'--'  OR illegal switch gives help\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(OptionsTest, VendorSwitchIsTheWholeLine)
{
    CommandLineOptions o;
    EXPECT_EQ(ProcessCommandLine("-vMS", "tessarok", o).vendorSwitch, "-vMS");
    EXPECT_EQ(ProcessCommandLine("-vMS extra", "tessarok", o).vendorSwitch, "-vMS extra");
    CommandLineResult r = ProcessCommandLine("-vSYB", "tessarok", o);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.vendorSwitch, "-vSYB");
    EXPECT_TRUE(ArgumentList().empty());  // the command line counts as empty
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OptionsTest, WordLimit)
{
    // Builds a line of that many words: line(3) is "w0 w1 w2".
    auto line = [](int words) {
        std::string s;
        for (int i = 0; i < words; ++i)
            s += (i ? " " : "") + std::string("w") + std::to_string(i);
        return s;
    };
    CommandLineOptions o;
    // The program name takes the first of 50 places, so 49 words just fit. The blanks and the tab
    // at the end add no empty word.
    CommandLineResult ok = ProcessCommandLine(line(49) + " \t ", "tessarok", o);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ArgumentList().size(), 50u);
    EXPECT_EQ(ArgumentList().front(), "tessarok");
    EXPECT_TRUE(ui.messages.empty());

    // One word more makes 51 with the program name, and the whole line is refused rather than cut.
    CommandLineResult tooMany = ProcessCommandLine(line(50), "tessarok", o);
    EXPECT_FALSE(tooMany.ok);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Too many command line args!");
    EXPECT_TRUE(ArgumentList().empty());  // the copies are freed
}

}  // namespace
