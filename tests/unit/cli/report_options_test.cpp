// The command line of tessarok-report: the forms getopt_long reads, its errors in its
// own words, and the option lists of the usage, the manual page and the bash completion
// (as the build tree holds them), each against the parser's own list.
#include "cli/report_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> WithLogin(std::vector<std::string> args)
{
    args.insert(args.begin(), {"-S", "demo", "-U", "sa"});
    return args;
}

TEST(ReportOptionsTest, TheFormsPeopleTypeAreRead)
{
    struct Case {
        std::vector<std::string> args;
        std::function<void(const ReportToolOptions&)> check;
    };
    const Case cases[] = {
        {{"-Sdemo", "-Usa", "-Dsales"},
         [](const ReportToolOptions& o) {
             EXPECT_EQ(o.server, "demo");
             EXPECT_EQ(o.login, "sa");
             EXPECT_EQ(o.database, "sales");
         }},
        {WithLogin({"--users=alice,bob", "--tables", "dbo.orders"}),
         [](const ReportToolOptions& o) {
             EXPECT_EQ(o.users, (std::vector<std::string>{"alice", "bob"}));
             EXPECT_EQ(o.tables, (std::vector<std::string>{"dbo.orders"}));
         }},
        // Abbreviations that name one option.
        {WithLogin({"--sys", "--filt", "--start=3/16/1998 9:00", "--en", "3/17/1998"}),
         [](const ReportToolOptions& o) {
             EXPECT_EQ(o.mode, ToolMode::Syslogs);
             EXPECT_TRUE(o.filtered);
             EXPECT_EQ(o.start, "3/16/1998 9:00");
             EXPECT_EQ(o.end, "3/17/1998");
         }},
        {WithLogin({"--recover=12,3", "--rep", "-o-"}),
         [](const ReportToolOptions& o) {
             EXPECT_EQ(o.mode, ToolMode::Recover);
             EXPECT_EQ(o.recoverPage, 12);
             EXPECT_EQ(o.recoverRow, 3);
             EXPECT_EQ(o.output, ToolOutput::Report);
             EXPECT_EQ(o.outputFile, "-");
         }},
        // A value that begins with a dash is a value; "--" ends the options.
        {WithLogin({"--users", "-odd", "--save", "a,b", "-o", "out.sql", "--"}),
         [](const ReportToolOptions& o) {
             EXPECT_EQ(o.users, (std::vector<std::string>{"-odd"}));
             EXPECT_EQ(o.saveNames, (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(o.outputFile, "out.sql");
         }},
        // A screen output takes -o too.
        {WithLogin({"--page", "40", "-o", "page.txt"}),
         [](const ReportToolOptions& o) {
             EXPECT_EQ(o.mode, ToolMode::Page);
             EXPECT_EQ(o.pageNumber, 40);
             EXPECT_EQ(o.outputFile, "page.txt");
         }},
        // --help and --version need nothing else.
        {{"-h"}, [](const ReportToolOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--he"}, [](const ReportToolOptions& o) { EXPECT_TRUE(o.help); }},
        {{"--version"}, [](const ReportToolOptions& o) { EXPECT_TRUE(o.version); }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        ReportToolOptions o;
        std::string error;
        ASSERT_TRUE(ParseReportToolOptions(c.args, o, error)) << error;
        c.check(o);
    }
}

TEST(ReportOptionsTest, ErrorsReadAsGetoptsOwn)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {WithLogin({"--frobnicate"}), "unrecognized option '--frobnicate'"},
        {WithLogin({"--frob=1"}), "unrecognized option '--frob=1'"},
        {WithLogin({"--s", "x"}), "option '--s' is ambiguous; possibilities: '--syslogs' '--save' '--start' '--screen' '--stats'"},
        {WithLogin({"--users"}), "option '--users' requires an argument"},
        {WithLogin({"--us"}), "option '--users' requires an argument"},
        {WithLogin({"-o"}), "option requires an argument -- 'o'"},
        {WithLogin({"--syslogs=yes"}), "option '--syslogs' doesn't allow an argument"},
        {WithLogin({"-x"}), "invalid option -- 'x'"},
        {WithLogin({"report.rpt"}), "unexpected argument 'report.rpt'"},
        {WithLogin({"--", "--all"}), "unexpected argument '--all'"},
        {WithLogin({"-P", "hunter2"}),
         "a password is never given as an argument: use $TESSAROK_PASSWORD or --password-stdin"},
        {WithLogin({"-Phunter2"}),
         "a password is never given as an argument: use $TESSAROK_PASSWORD or --password-stdin"},
        {WithLogin({"--vendor=oracle"}), "--vendor takes sybase or microsoft"},
        {WithLogin({"--page", "4x"}), "--page takes a page number"},
        {WithLogin({"--recover", "12"}), "--recover takes PAGE,ROW"},
        {WithLogin({"--syslogs", "--save", "t"}), "only one mode may be given"},
        {WithLogin({"--report", "--undo"}), "only one output may be given"},
        {WithLogin({"--page", "4", "--report"}), "that output does not fit the mode"},
        {WithLogin({"--undo"}), "a file output needs -o FILE"},
        {{"-S", "demo", "--all"}, "-S SERVER and -U LOGIN are required"},
    };
    for (const Case& c : cases) {
        ReportToolOptions o;
        std::string error;
        EXPECT_FALSE(ParseReportToolOptions(c.args, o, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(error.find("hunter2"), std::string::npos);
    }
}

// Every option the parser knows as --name and -L, and the offered ones.
std::set<std::string> ParserOptions(bool offeredOnly)
{
    std::set<std::string> names;
    for (const ToolOptionSpec& s : ReportToolOptionSpecs()) {
        if (offeredOnly && !s.offered)
            continue;
        if (s.name)
            names.insert(std::string("--") + s.name);
        if (s.letter)
            names.insert(std::string("-") + s.letter);
    }
    return names;
}

// The options a text names: -L and --name words (a roff text writes a dash as "\-").
std::set<std::string> OptionsIn(std::string text)
{
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::set<std::string> names;
    const std::regex option(R"((^|[\s\[|(,'"])(--[a-z][a-z-]*|-[A-Za-z])(?=[\s\]|),=]|$))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2]);
    return names;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReportOptionsTest, UsageManualPageAndCompletionNameTheParsersOptions)
{
    // The usage lists what is offered; -P is known only to be refused.
    EXPECT_EQ(OptionsIn(ReportToolUsage()), ParserOptions(true));

    // The manual page's OPTIONS section: the tag line after each .TP names every option.
    const std::string man = Slurp(std::string(TESSAROK_BUILD_DIR) + "/share/man/man1/tessarok-report.1");
    const std::size_t from = man.find(".SH OPTIONS"), to = man.find(".SH", from + 1);
    ASSERT_NE(from, std::string::npos);
    std::string tags;
    std::istringstream lines(man.substr(from, to - from));
    bool tag = false;
    for (std::string line; std::getline(lines, line);) {
        if (tag)
            tags += line + "\n";
        tag = line == ".TP";
    }
    EXPECT_EQ(OptionsIn(tags), ParserOptions(false));

    // The completion offers the options of its list, and completes the values of those
    // that take one by their names.
    const std::string completion =
        Slurp(std::string(TESSAROK_BUILD_DIR) + "/share/bash-completion/completions/tessarok-report");
    std::smatch list;
    ASSERT_TRUE(std::regex_search(completion, list, std::regex("local options='([^']*)'")));
    EXPECT_EQ(OptionsIn(list[1]), ParserOptions(true));
    std::set<std::string> valued;
    for (const ToolOptionSpec& s : ReportToolOptionSpecs())
        if (s.value && s.offered)
            valued.insert(s.name ? std::string("--") + s.name : std::string("-") + s.letter);
    std::set<std::string> completedValues;
    const std::regex casePattern(R"(\n\s*((?:-[-a-zA-Z]+(?: \| )?)+)\))");
    for (auto it = std::sregex_iterator(completion.begin(), completion.end(), casePattern);
         it != std::sregex_iterator(); ++it)
        for (const std::string& name : OptionsIn((*it)[1]))
            completedValues.insert(name);
    EXPECT_EQ(completedValues, valued);
}

}  // namespace
