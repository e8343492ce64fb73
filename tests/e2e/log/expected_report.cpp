/*
 * Builds, from the JSON ground truth, the exact text that tessarok-report is expected to write, so
 * that a test can compare the two byte for byte. The constructor indexes the catalog by table id,
 * Choose() picks the transactions a Selection asks for, and ReportFile(), Screen() and Script()
 * each call it and render what it returned. Values start in RawValue(), which turns stored bytes
 * into text; ValueText() adapts that text for reports and SqlValue() for scripts. The table index
 * and the chosen lists hold pointers into the ground truth, so that JSON must stay alive and
 * unchanged while they are in use.
 */
#include "e2e/log/expected_report.h"

#include "support/freetds_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

namespace report_e2e {

using nlohmann::json;

namespace {

// Gives eight bytes, a then b, low byte first: (1, 256) becomes 01 00 00 00 00 01 00 00. The cast
// to unsigned before the shift makes a negative number come out as its two's complement bytes.
std::vector<uint8_t> LittleEndian(int32_t a, int32_t b)
{
    std::vector<uint8_t> out;
    for (int32_t v : {a, b})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return out;
}

void StripCommas(std::string& s)
{
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
}

// A fixed list instead of std::isspace, so the locale has no say and a negative char needs no
// cast.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

DateTime TimeOf(const json& t)
{
    return {t["days"].get<int32_t>(), t["ticks"].get<int32_t>()};
}

// Strict order, days first and ticks to break a tie. Equal times are not before each other, which
// makes both the start and the end bound in Choose() inclusive.
bool Before(const DateTime& a, const DateTime& b)
{
    return a.days < b.days || (a.days == b.days && a.ticks < b.ticks);
}

// "YYYY-MM-DD hh:mm:ss.mmm"
struct Clock {
    int year, month, day, hour, minute, second, ms;
};
Clock ClockOf(const json& t)
{
    // Zeroed first, so fields that sscanf does not reach read as 0. The month counts from 1 and
    // the milliseconds lose their leading zeros: ".040" is read as 40.
    Clock c{};
    std::sscanf(t["text"].get<std::string>().c_str(), "%d-%d-%d %d:%d:%d.%d", &c.year, &c.month, &c.day, &c.hour,
                &c.minute, &c.second, &c.ms);
    return c;
}

// The format must take its numbers as %ld. A caller with one number passes 0 as the second, which
// printf ignores. Text beyond 127 characters is cut off.
std::string Format(const char* format, long a, long b)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string IdOf(const json& x)
{
    return Format("%ld, %ld", x["xactid"]["page"].get<long>(), x["xactid"]["row"].get<long>());
}

// The changes of a transaction grouped by table, in the order it first touched each.
std::vector<std::vector<const json*>> ByTable(const json& x)
{
    std::vector<std::vector<const json*>> groups;
    std::map<int64_t, std::size_t> index;
    for (const json& c : x["changes"]) {
        const int64_t table = c["table_id"].get<int64_t>();
        // groups.size() is the position a new group is about to get; for a table already seen,
        // emplace leaves the old position in place. Changes to tables 7, 9, 7 give two groups: the
        // first and third change, then the second. Order holds within a table, but the
        // interleaving between tables is lost.
        auto [it, added] = index.emplace(table, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(&c);
    }
    return groups;
}

// Any operation other than "delete" counts as an insert, "insind" included.
bool IsInsert(const json& change)
{
    return change["op"] != "delete";
}

std::string Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// A name of the ground truth as bytes: its "_hex" member when it has one (names that
// are not UTF-8 are written with U+FFFD in their text).
std::string NameOf(const json& entry, const std::string& key)
{
    const std::string hex = key + "_hex";
    // contains() comes first because operator[] on a const json needs the key to exist. A "_hex"
    // member that is not a string falls through to the plain text.
    if (entry.contains(hex) && entry[hex].is_string()) {
        const std::vector<uint8_t> bytes = FromHex(entry[hex].get<std::string>());
        return std::string(bytes.begin(), bytes.end());
    }
    return entry[key].get<std::string>();
}

bool Printable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7e;
}

std::string Hex2(unsigned char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    return text;
}

// A name or value in a report line: a backslash, tab, CR and LF as \\, \t, \r and \n,
// other control bytes as \xNN.
std::string InReport(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // pass the control byte test below. As it is, they go out unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (u < 0x20 || u == 0x7f)
            out += Hex2(u);
        else
            out += c;
    }
    return out;
}

// A name inside a /* */ comment of a script: bytes outside printable ASCII, and a "/"
// beside a "*", as \xNN.
std::string InComment(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        const bool slashByStar =
            text[i] == '/' && ((i > 0 && text[i - 1] == '*') || (i + 1 < text.size() && text[i + 1] == '*'));
        out += Printable(u) && !slashByStar ? std::string(1, text[i]) : Hex2(u);
    }
    return out;
}

// Names a script writes as they are: 1 to 30 letters, digits, _ @ # $, not starting
// with a digit or $.
bool PlainIdentifier(const std::string& name)
{
    if (name.empty() || name.size() > 30 || std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '$')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '@' && c != '#' && c != '$')
            return false;
    // A first byte of 0x80 or more is refused even where the locale's isalnum takes it for a
    // letter.
    return static_cast<unsigned char>(name[0]) < 0x80;
}

}  // namespace

// Two digits make one byte and an odd digit at the end is dropped: "0aff3" gives 0a ff. A pair
// such as "zz" makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A failed conversion gives a marker text instead of an exception, so it shows up in the
// comparison. The marker does not match the number pattern of SqlWritable(), so for a type checked
// there it also keeps the transaction out of a script.
std::string LibraryText(int type, const std::vector<uint8_t>& bytes)
{
    return FreeTdsText(type, bytes).value_or("<FreeTDS cannot convert>");
}

std::optional<DateTime> LibraryDate(const std::string& text)
{
    const std::optional<std::vector<uint8_t>> converted = FreeTdsDateTime(text);
    if (!converted)
        return std::nullopt;
    const std::vector<uint8_t>& target = *converted;
    DateTime d;
    // The reverse of LittleEndian(): bytes 0 to 3 are the days, 4 to 7 the ticks. The top byte is
    // made unsigned before its shift because it would reach the sign bit of an int; ff ff ff ff
    // comes back as -1.
    d.days = static_cast<int32_t>(target[0] | target[1] << 8 | target[2] << 16 | uint32_t(target[3]) << 24);
    d.ticks = static_cast<int32_t>(target[4] | target[5] << 8 | target[6] << 16 | uint32_t(target[7]) << 24);
    return d;
}

// The vendor decides which way Date() writes times. If two catalog entries share an id, emplace
// keeps the first.
ExpectedReport::ExpectedReport(const json& truth)
    : truth_(truth), microsoft_(truth["server"]["vendor"] == "microsoft"),
      database_(truth["database"]["name"].get<std::string>())
{
    for (const json& entry : truth_["catalog"])
        tables_.emplace(entry["id"].get<int64_t>(), &entry);
}

ExpectedReport::Chosen ExpectedReport::Choose(const Selection& s) const
{
    // Each wanted name, "table" or "owner.table", becomes the record key of the first catalog
    // entry that matches; without an owner, any owner's table will do. A name that matches nothing
    // adds no key, so if none match, no ended transaction is chosen.
    std::set<int64_t> keys;
    for (const std::string& name : s.tables) {
        const std::size_t dot = name.find('.');
        const std::string owner = dot == std::string::npos ? "" : name.substr(0, dot);
        const std::string table = dot == std::string::npos ? name : name.substr(dot + 1);
        for (const json& entry : truth_["catalog"])
            if (entry["name"] == table && (owner.empty() || entry["owner"] == owner)) {
                keys.insert(entry["record_key"].get<int64_t>());
                break;
            }
    }
    Chosen chosen;
    for (const json& x : truth_["transactions"]) {
        if (s.start && Before(TimeOf(x["start"]), *s.start))
            continue;
        // A transaction without a login cannot match a user filter, not even by the Dropped_User
        // name that User() prints for it.
        if (!s.users.empty() && (x["login"].is_null() ||
                                 std::find(s.users.begin(), s.users.end(), x["login"].get<std::string>()) ==
                                     s.users.end()))
            continue;
        // Open transactions leave the loop here, before the end time is read and before the table
        // filter. With s.all they are therefore listed whatever tables they touched.
        if (x["outcome"] == "open") {
            if (s.all)
                chosen.open.push_back(&x);
            continue;
        }
        if (s.end && Before(*s.end, TimeOf(x["end"])))
            continue;
        // Starts as false, so a transaction without changes is left out even when no table was
        // named. One matching change keeps the whole transaction, and its changes to other tables
        // are printed too.
        bool touched = false;
        for (const json& c : x["changes"])
            touched = touched || s.tables.empty() || keys.count(c["record_key"].get<int64_t>());
        // Without s.all, only status "C" gets through.
        if (touched && (x["status"] == "C" || s.all))
            chosen.ended.push_back(&x);
    }
    // Sorted as numbers, by page and then row, so 99, 7 comes before 100, 1. The ended list keeps
    // the order of the ground truth.
    std::sort(chosen.open.begin(), chosen.open.end(), [](const json* a, const json* b) {
        const auto pa = (*a)["xactid"]["page"].get<int64_t>(), pb = (*b)["xactid"]["page"].get<int64_t>();
        return pa != pb ? pa < pb : (*a)["xactid"]["row"].get<int64_t>() < (*b)["xactid"]["row"].get<int64_t>();
    });
    return chosen;
}

// The column number is used as an index into the catalog's column list, so a change's values must
// stand in catalog order. The lookup goes by table_id, unlike the record_key used in Choose().
const json& ExpectedReport::Column(const json& change, std::size_t column) const
{
    const auto it = tables_.find(change["table_id"].get<int64_t>());
    if (it != tables_.end())
        return (*it->second)["columns"][column];
    throw std::runtime_error("no catalog entry for table " + change["table"].get<std::string>());
}

std::string ExpectedReport::RawValue(const json& change, std::size_t i) const
{
    const json& v = change["values"][i];
    // An empty string stands for null. SqlValue() and Statement() rely on this to leave the column
    // out.
    if (v["null"].get<bool>())
        return "";
    const int type = v["type"].get<int>();
    const int source = v["source_type"].get<int>();
    std::vector<uint8_t> bytes = FromHex(v["hex"].get<std::string>());
    std::string text;
    switch (type) {
    case 47:
        if (!Column(change, i)["variable"].get<bool>()) {
            // A fixed char keeps its first character: a value of blanks shows one.
            text.assign(bytes.begin(), bytes.end());
            // "ab" followed by two blanks becomes "ab", and three blanks become one. Tabs and line
            // ends at the end are trimmed as well.
            while (text.size() > 1 && IsSpace(text.back()))
                text.pop_back();
            return text;
        }
        text = LibraryText(47, bytes);
        // A value that is not null must not come out empty, or it would be taken for null.
        return text.empty() ? " " : text;
    case 50:
        return !bytes.empty() && bytes[0] ? "1" : "0";
    case 34:
    case 35:
        return LibraryText(56, bytes) + (type == 35 ? " :text ptr" : " :image ptr");
    case 106:
    case 108:
        // These types are converted as type, not source, from exactly 35 bytes: shorter values are
        // filled up with zeros.
        bytes.resize(35, 0);
        text = LibraryText(type, bytes);
        break;
    case 45:
    case 58:
    case 61:
        // Returned before the commas are stripped, so a comma in this text stays.
        return LibraryText(source, bytes);
    default:
        text = LibraryText(source, bytes);
        break;
    }
    // In a script a comma separates values, so "1,234" has to become "1234" or it would read as
    // two.
    StripCommas(text);
    return text;
}

std::string ExpectedReport::ValueText(const json& change, std::size_t column) const
{
    const std::string raw = RawValue(change, column);
    const int type = change["values"][column]["type"].get<int>();
    // The prefix is added only to text that is not empty, so a null does not show as a bare "0x".
    return type == 45 && !raw.empty() ? "0x" + raw : raw;
}

std::string ExpectedReport::SqlValue(const json& change, std::size_t column) const
{
    const std::string raw = RawValue(change, column);
    if (raw.empty())
        return raw;
    const int type = change["values"][column]["type"].get<int>();
    if (type == 45)
        return "0x" + raw;
    // The remaining types are written without quotes; SqlWritable() checks that their text has a
    // form that allows it.
    if (type != 47 && type != 58 && type != 61)
        return raw;
    // Pieces joined by " + ": each run of other bytes (a tab among them) a literal with
    // its quotes doubled, each control byte char(N). There is no empty literal: the
    // servers read "" as one blank.
    std::vector<std::string> pieces;
    std::string literal;
    // For example a"b, a line feed and c become "a""b" + char(10) + "c". The literal is flushed
    // only when it holds something, so a control byte at the start, or right after another, adds
    // no empty literal.
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            if (!literal.empty())
                pieces.push_back("\"" + literal + "\"");
            literal.clear();
            pieces.push_back("char(" + std::to_string(u) + ")");
            continue;
        }
        literal += c == '"' ? "\"\"" : std::string(1, c);
    }
    if (!literal.empty())
        pieces.push_back("\"" + literal + "\"");
    return Join(pieces, " + ");
}

std::string ExpectedReport::Date(const json& time) const
{
    if (!microsoft_) {
        const DateTime d = TimeOf(time);
        return LibraryText(61, LittleEndian(d.days, d.ticks));
    }
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Clock c = ClockOf(time);
    // Hour 0 is written as 12 AM, 12 as 12 PM and 13 as 1 PM: "1996-03-05 13:07:09.040" gives "Mar
    // 5 1996 1:07:09:040PM".
    const int hour12 = c.hour == 0 ? 12 : c.hour > 12 ? c.hour - 12 : c.hour;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %d %d:%02d:%02d:%03d%s", months[c.month - 1], c.day, c.year, hour12,
                  c.minute, c.second, c.ms, c.hour < 12 ? "AM" : "PM");
    return text;
}

std::string ExpectedReport::Duration(const json& start, const json& end) const
{
    const Clock s = ClockOf(start), e = ClockOf(end);
    auto msOfDay = [](const Clock& c) { return ((c.hour * 60LL + c.minute) * 60 + c.second) * 1000 + c.ms; };
    const long long total =
        (end["days"].get<long long>() - start["days"].get<long long>()) * 86400000LL + msOfDay(e) - msOfDay(s);
    // A negative total is caught before the division, which rounds towards zero and would turn
    // -500 ms into 0 hours.
    const long long hours = total >= 0 ? total / 3600000 : -1;
    if (hours < 0)
        return "end before start";
    // 24 hours and some minutes are still written out; this text starts at 25 full hours.
    if (hours > 24)
        return "more than a day";
    const long long rest = total - hours * 3600000;
    char text[64];
    // Fields are not padded, and below one hour the hour field is missing: 65007 ms gives "1:5:7".
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%lld:%lld:%lld", hours, rest / 60000, rest / 1000 % 60, rest % 1000);
    else
        std::snprintf(text, sizeof text, "%lld:%lld:%lld", rest / 60000, rest / 1000 % 60, rest % 1000);
    return text;
}

std::string ExpectedReport::User(const json& x) const
{
    if (x["login"].is_null())
        return Format("Dropped_User(%ld)", x["suid"].get<long>(), 0);
    return NameOf(x, "login");
}

// Tabs inside values are already escaped when the row is joined, so a raw tab marks a column
// boundary. A null leaves an empty field and the later columns keep their places.
std::string ExpectedReport::ReportRow(const json& change) const
{
    std::vector<std::string> values;
    for (std::size_t i = 0; i < change["values"].size(); ++i)
        values.push_back(InReport(ValueText(change, i)));
    return Join(values, "\t");
}

// Each row brings its own leading line break, so the callers' table line must end without one.
std::string ExpectedReport::RowLines(const std::vector<const json*>& changes) const
{
    std::string out;
    for (const json* c : changes)
        out += (IsInsert(*c) ? "\ninsert:\t" : "\ndelete:\t") + ReportRow(*c);
    return out;
}

// A transaction without an end keeps its end and duration labels, with nothing after them. The
// status line depends on all, and a status other than C, R or X reads as a missing end.
std::string ExpectedReport::TransactionFile(const json& x, bool all) const
{
    const bool ended = !x["end"].is_null();
    std::string out = "trans_id: " + IdOf(x) + "\ntrans start date time: " + Date(x["start"]) +
                      "\ntrans\tend date time: " + (ended ? Date(x["end"]) : "") +
                      "\ntrans name: " + InReport(NameOf(x, "name")) + "\nuser: " + InReport(User(x)) + "\nduration " +
                      (ended ? Duration(x["start"], x["end"]) : "");
    if (all) {
        const std::string status = x["status"].get<std::string>();
        out += "\nStatus: ";
        out += status == "C"   ? "Committed"
               : status == "R" ? "Rolled Back"
               : status == "X" ? Format("Unrecognized Outcome. Status Code %ld", x["outcome_code"].get<long>(), 0)
                               : "Missing End Tran";
    }
    for (const auto& group : ByTable(x))
        out += "\ntable: " + database_ + ".." + InReport(NameOf(*group.front(), "table")) + RowLines(group);
    return out + "\n\n";
}

// Differs from the report file in more than layout: a committed transaction gets no status line,
// "Status code" has a small c, and the table stands without its database.
std::string ExpectedReport::TransactionScreen(const json& x, bool all) const
{
    const bool ended = !x["end"].is_null();
    const std::string status = x["status"].get<std::string>();
    std::string out;
    if (status != "C" && all)
        out = "Status: " + (status == "R"   ? std::string("Rolled Back\n")
                            : status == "X" ? Format("Unrecognized Outcome. Status code %ld\n",
                                                     x["outcome_code"].get<long>(), 0)
                                            : std::string("Missing End Tran\n"));
    out += IdOf(x) + "\t" + InReport(NameOf(x, "name")) + "\t" + InReport(User(x)) + "\t" +
           (ended ? Duration(x["start"], x["end"]) : "") + "\t" + Date(x["start"]) + "\n";
    for (const auto& group : ByTable(x))
        out += "\n\ttable: " + InReport(NameOf(*group.front(), "table")) + " \t" + RowLines(group);
    return out + "\n";
}

// A null column appears nowhere: not in the insert's lists and not as a condition of the delete.
// Names, values and conditions grow together, so a name and its value share a position.
std::string ExpectedReport::Statement(const json& change, bool insert) const
{
    std::vector<std::string> names, values, conditions;
    for (std::size_t i = 0; i < change["values"].size(); ++i) {
        const std::string value = SqlValue(change, i);
        if (value.empty())
            continue;
        const std::string name = NameOf(Column(change, i), "name");
        names.push_back(name);
        values.push_back(value);
        conditions.push_back(name + " = " + value);
    }
    const std::string target = database_ + ".." + NameOf(change, "table");
    if (insert)
        return "insert " + target + "\n(" + Join(names, ", ") + ")\nvalues\n(" + Join(values, ", ") + ")\n";
    return "delete " + target + "\nwhere\n" + Join(conditions, "\nAND\n") + "\n";
}

bool ExpectedReport::SqlWritable(const json& change) const
{
    // Numbers as the library writes them, "<NUM>", and text and image pointers.
    static const std::regex number("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?( :text ptr| :image ptr)?");
    for (std::size_t i = 0; i < change["values"].size(); ++i) {
        const int type = change["values"][i]["type"].get<int>();
        const std::string raw = RawValue(change, i);
        // The first four types are written as quoted or hex text and need no check; a null is left
        // out of the statement. Anything else must look like a number: "1.5e+10" passes, "inf"
        // does not.
        if (type == 47 || type == 58 || type == 61 || type == 45 || raw.empty() || raw == "<NUM>")
            continue;
        if (!std::regex_match(raw, number))
            return false;
    }
    return true;
}

std::string ExpectedReport::TransactionScript(const json& x, bool redo) const
{
    // A table or column name that is no plain identifier, or a value that has no SQL
    // form (a float that is not finite), keeps the transaction out: the first one met,
    // table by table, each row's names before its values.
    for (const auto& group : ByTable(x)) {
        // The checks run before any SQL is built, so a refused transaction leaves a single comment
        // line and no partial script. They follow the original order for both directions, so undo
        // and redo name the same reason.
        for (const json* c : group) {
            const char* what = !PlainIdentifier(NameOf(*c, "table")) ? "a table name cannot be written as an SQL identifier"
                                                                      : nullptr;
            for (std::size_t i = 0; !what && i < (*c)["values"].size(); ++i)
                if (!PlainIdentifier(NameOf(Column(*c, i), "name")))
                    what = "a column name cannot be written as an SQL identifier";
            if (!what && !SqlWritable(*c))
                what = "a value cannot be written as an SQL literal";
            if (what)
                return Format("/* transaction: %ld_%ld : NOT WRITTEN, ", x["xactid"]["page"].get<long>(),
                              x["xactid"]["row"].get<long>()) +
                       what + " */\n";
        }
    }
    std::string out = Format(redo ? "begin transaction REDO%ld_%ld\n" : "begin transaction UNDO%ld_%ld\n",
                             x["xactid"]["page"].get<long>(), x["xactid"]["row"].get<long>());
    out += "/*trans name: " + InComment(NameOf(x, "name")) + "\tuser: " + InComment(User(x)) + "*/\n";
    auto groups = ByTable(x);
    // Undo has to take back the latest change first. Groups A(a1, a2) and B(b1) are written as b1,
    // a2, a1.
    if (!redo) {
        std::reverse(groups.begin(), groups.end());
        for (auto& g : groups)
            std::reverse(g.begin(), g.end());
    }
    // Redo repeats each change as it was. Undo flips it: for an insert the comparison is true ==
    // false, which gives a delete, and for a delete it is false == false, which gives an insert.
    for (const auto& group : groups)
        for (const json* c : group)
            out += Statement(*c, IsInsert(*c) == redo);
    // Any status but "C" ends the script with a rollback, so running it leaves no lasting change.
    return out + (x["status"] == "C" ? "commit transaction\ngo\n\n" : "rollback transaction\ngo\n\n");
}

std::string ExpectedReport::ReportFile(const Selection& s) const
{
    const Chosen chosen = Choose(s);
    std::string out;
    for (const json* x : chosen.ended)
        out += TransactionFile(*x, s.all);
    // Choose() fills the open list only under s.all, so a plain selection gets no such section.
    // Open transactions are passed true to get their status line.
    if (!chosen.open.empty()) {
        out += "\n/*Unclosed transactions*/\n";
        for (const json* x : chosen.open)
            out += TransactionFile(*x, true);
        out += "/*End Unclosed transactions*/\n";
    }
    return out;
}

std::string ExpectedReport::Screen(const Selection& s) const
{
    const Chosen chosen = Choose(s);
    std::string out;
    for (const json* x : chosen.ended)
        out += TransactionScreen(*x, s.all);
    // Unlike in the report file, the heading is printed under s.all even when no transaction is
    // open.
    if (s.all) {
        out += "\n#Open:\n";
        for (const json* x : chosen.open)
            out += TransactionScreen(*x, true);
    }
    return out;
}

// Ended transactions come first, in ground truth order, and undo reverses the changes within a
// transaction but not the transactions themselves. If nothing is chosen the script is empty.
std::string ExpectedReport::Script(const Selection& s, bool redo) const
{
    const Chosen chosen = Choose(s);
    std::string out;
    for (const json* x : chosen.ended)
        out += TransactionScript(*x, redo);
    if (!chosen.open.empty()) {
        out += "\n/*Unclosed transactions*/\n";
        for (const json* x : chosen.open)
            out += TransactionScript(*x, redo);
        out += "/*End Unclosed transactions*/\n";
    }
    return out;
}

}  // namespace report_e2e
