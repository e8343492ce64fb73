// The server's clock as convert(char(19), getdate()) shows it: the default style 0,
// "Mon dd yyyy hh:miAM", always 19 characters ("Dec 18 2026  9:33AM").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace imageserver {

inline constexpr int kDefaultStyleLength = 19;

// The style 0 text of a "YYYY-MM-DD hh:mm:ss" time (server.now); nothing when the text
// is not such a time.
std::optional<std::string> DefaultStyleText(std::string_view isoTime);

// The style 0 text of the machine's local time.
std::string DefaultStyleNow();

}  // namespace imageserver
