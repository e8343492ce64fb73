/*
 * Gives the log's dates as text and as records by one of two ways: the own formatter and crack, or
 * the loaded library. DecideDateRoute compares the two over the probe set and keeps the verdict in
 * the binding state, where LogDateText and CrackLogDate look it up through OwnDates. Until it has
 * run for a connection, dates asked with that connection go to the library.
 */
#include "server/log_dates.h"

#include "server/column.h"
#include "server/conversion_probe.h"
#include "server/date_crack.h"
#include "server/date_probe_set.h"
#include "server/value_format.h"

#include <array>
#include <cstring>

namespace {

using dbtype::kChar;
using dbtype::kDateTime;

constexpr dblib::DBINT kWholeValue = 8;

const uint8_t* Bytes(const dblib::DateTime& datetime)
{
    return reinterpret_cast<const uint8_t*>(&datetime);
}

dblib::DBINT LibraryConversion(DBPROCESS* connection, const dblib::DateTime& datetime, char* target)
{
    // The call passes no capacity, so target must have room for the longest text the library may
    // write.
    return dblib::dbconvert(connection, kDateTime, Bytes(datetime), kWholeValue, kChar,
                            reinterpret_cast<dblib::BYTE*>(target), -1);
}

// The value's text by both ways into targets filled alike: the same result and bytes.
bool SameText(DBPROCESS* connection, const dblib::DateTime& datetime)
{
    // With a nonzero fill, comparing the whole arrays also shows a byte that only one way writes,
    // such as one past the terminator.
    constexpr char kFill = static_cast<char>(0xA5);
    std::array<char, 1024> own;
    own.fill(kFill);
    const int r = value_format::FormatValue(kDateTime, Bytes(datetime), kWholeValue, -1, own.data(), own.size());
    if (r == value_format::kNotOwn)
        return true;  // the library's at the callers too
    std::array<char, 1024> library;
    library.fill(kFill);
    return LibraryConversion(connection, datetime, library.data()) == r && library == own;
}

// The value's record by both ways: the library's crack succeeds with every field the same.
bool SameCrack(DBPROCESS* connection, const dblib::DateTime& datetime)
{
    DateRecord own{};
    // CrackLogDate falls back to the library for such a day, so there is nothing to compare.
    if (!OwnCrackDate(datetime, own))
        return true;
    DateRecord library{};
    return CrackDate(connection, library, datetime) == dblib::kSucceed && library == own;
}

bool ProbeDates(DBPROCESS* connection)
{
    const QuietLibraryErrors quiet;
    for (const DateTimeProbe& p : DateTimeProbeSet()) {
        if (p.sourceLength != kWholeValue)
            continue;  // the log's dates are always whole values
        if (!SameText(connection, p.value) || !SameCrack(connection, p.value))
            return false;
    }
    return true;
}

}  // namespace

void DecideDateRoute(DBPROCESS* connection)
{
    BindingState& b = Binding();
    if (!LibraryLoaded() || (b.dateRoute.decided && b.dateRoute.connection == connection))
        return;
    DateRoute route;
    route.decided = true;
    route.connection = connection;
    // Forced library conversions skip the probe, yet the route still counts as decided, so the
    // next call with this connection returns at once.
    route.own = !LibraryConversionsForced() && ProbeDates(connection);
    b.dateRoute = route;
}

bool OwnDates(DBPROCESS* connection)
{
    const DateRoute& route = Binding().dateRoute;
    return route.decided && route.own && route.connection == connection;
}

std::string LogDateText(DBPROCESS* connection, const dblib::DateTime& datetime)
{
    // A datetime's text is about 26 characters; the buffer leaves the library room.
    std::array<char, 128> text{};
    if (OwnDates(connection)) {
        const int n = value_format::FormatValue(kDateTime, Bytes(datetime), kWholeValue, -1, text.data(), text.size());
        if (n != value_format::kNotOwn)
            return std::string(text.data(), static_cast<std::size_t>(n));
    }
    const dblib::DBINT n = LibraryConversion(connection, datetime, text.data());
    // Ends the array with a NUL whatever the library wrote, since the return below reads it as a C
    // string.
    text.back() = 0;
    if (n < 0)
        return {};
    return text.data();
}

dblib::RETCODE CrackLogDate(DBPROCESS* connection, DateRecord& record, const dblib::DateTime& datetime)
{
    // A refused day leaves the record untouched and falls through to the library.
    if (OwnDates(connection) && OwnCrackDate(datetime, record))
        return dblib::kSucceed;
    return CrackDate(connection, record, datetime);
}
