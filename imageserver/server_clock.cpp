// The server's clock in the default style 0.
#include "server_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace imageserver {

namespace {

// The month counts from 1, as kMonths[month - 1] needs. Day and hour are padded to two places,
// which keeps the text at 19 characters for a four-digit year.
std::string Format(int year, int month, int day, int hour, int minute) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Hour 0 shows as 12AM, 12 as 12PM and 13 as 1PM.
    int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d %4d %2d:%02d%s", kMonths[month - 1], day, year, hour12, minute,
                  hour < 12 ? "AM" : "PM");
    return text;
}

// Does not check the length of the text: the caller must make sure that at + width lies within it.
// Only digits count, so a sign or a blank fails; value then holds just the digits read before it.
bool ReadNumber(std::string_view text, size_t at, size_t width, int& value) {
    value = 0;
    for (size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<std::string> DefaultStyleText(std::string_view iso) {
    // YYYY-MM-DD hh:mm:ss
    if (iso.size() != 19 || iso[4] != '-' || iso[7] != '-' || iso[10] != ' ' || iso[13] != ':' || iso[16] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    // The length test above keeps all these fixed positions inside the text.
    if (!ReadNumber(iso, 0, 4, year) || !ReadNumber(iso, 5, 2, month) || !ReadNumber(iso, 8, 2, day) ||
        !ReadNumber(iso, 11, 2, hour) || !ReadNumber(iso, 14, 2, minute) || !ReadNumber(iso, 17, 2, second))
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}};
    // ok() knows the lengths of the months and the leap years, so 2023-02-29 is refused and
    // 2024-02-29 accepted. Seconds are checked too, although the result does not show them.
    if (year < 1753 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return Format(year, month, day, hour, minute);
}

std::string DefaultStyleNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, while Format wants the calendar's numbers.
    return Format(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
}

}  // namespace imageserver
