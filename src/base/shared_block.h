// cSharedBlock: the program-wide settings that every part reads, and the fixed-size
// text fields that hold the names the server limits to 30 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A text of at most N characters in an N + 1 byte field, always terminated.
template <std::size_t N>
class FixedText {
public:
    static constexpr std::size_t kMax = N;

    FixedText() = default;
    ~FixedText() { Wipe(); }
    FixedText(const FixedText& o) { std::memcpy(buf_, o.buf_, sizeof buf_); }
    FixedText& operator=(const FixedText& o)
    {
        std::memcpy(buf_, o.buf_, sizeof buf_);
        return *this;
    }

    // Refuses (false, field unchanged) a text longer than N characters.
    bool Set(std::string_view s)
    {
        if (s.size() > N)
            return false;
        Wipe();
        std::memcpy(buf_, s.data(), s.size());
        return true;
    }
    // Keeps the first N characters of a longer text.
    void SetCut(std::string_view s) { Set(s.substr(0, N)); }

    const char* c_str() const { return buf_; }
    char* data() { return buf_; }  // for library calls that take a non-const text
    std::string_view view() const { return std::string_view(buf_); }
    std::string str() const { return std::string(buf_); }
    bool empty() const { return buf_[0] == 0; }

    // Zeroes every byte (used for the password, which must not outlive its use).
    void Wipe()
    {
        volatile char* p = buf_;
        for (std::size_t i = 0; i < sizeof buf_; ++i)
            p[i] = 0;
    }

private:
    char buf_[N + 1] = {};
};

struct cSharedBlock {
    FixedText<31> serverTime;         // the server's date and time, fetched at connection
    int32_t serverVersion = 0;        // "Upgrade version" (600 when the server has none)
    int32_t currentPage = 0;          // page shown or to be read next; -1 after start-up
    char fieldSeparator = 0;          // '\t' between columns of saved table data
    char rowSeparator = 0;            // '\n' after each row of saved table data
    FixedText<30> loginName;
    FixedText<30> database;           // "master" when the named one cannot be selected
    FixedText<30> password;           // kept in memory only
    FixedText<30> server;
    FixedText<30> applicationName;    // "KELVORIN Tessarok"
    std::string clientLibraryVersion; // the library's version text (About box)
};

inline constexpr const char kApplicationName[] = "KELVORIN Tessarok";

// The block exists from its allocation at start-up to the end-of-program clean-up.
// Accessing it while it does not exist is a programming error.
cSharedBlock& SharedBlock();
bool SharedBlockExists();
// The name of the database open now; empty while there is no shared block.
std::string CurrentDatabaseName();
// Allocates a zero-filled block (start-up step 6); false when memory is short.
bool AllocateSharedBlock();
void FreeSharedBlock();

// Start-up step 10: fills the block from the login dialog. A field longer than 30
// characters is refused with numbered error 11 (21 for the password) and false.
bool FillSharedBlock(std::string_view server, std::string_view login,
                     std::string_view database, std::string_view password);

// The characters the text pane holds before a report on the screen asks whether to
// clear it and go on ("Display"/"TextLimit"). 32 MiB: a report of hundreds of thousands
// of lines, which the pane still scrolls and searches at once (gui-views-bench).
inline constexpr long kDefaultTextLimit = 32L << 20;
// The least limit taken from the profile: one formatting buffer's worth.
inline constexpr long kMinimumTextLimit = 8192;

// The preference flags "EndLog" and "FilterLog", and the text pane's limit.
struct PreferenceFlags {
    int startAtEnd = 0;
    int filteredView = 0;
    long textLimit = kDefaultTextLimit;
};
PreferenceFlags& Preferences();
void LoadPreferences();  // from the profile (start-up step 7)
// "Display"/"TextLimit" as the profile holds it: the default when it is missing or not a
// number, never less than kMinimumTextLimit.
long TextLimitSetting();
