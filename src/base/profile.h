// The profile file: sections and keys of the program's settings. The core reads and
// writes it through this interface; the shell backs it with QSettings (INI format).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace profile_key {
inline constexpr const char kLogin[] = "Login";
inline constexpr const char kServer[] = "Server";
inline constexpr const char kLoginName[] = "LoginName";
inline constexpr const char kDatabase[] = "Database";
inline constexpr const char kDbms[] = "DBMS";
inline constexpr const char kVendor[] = "Vendor";
inline constexpr const char kSybaseLibrary[] = "SybaseLibrary";
inline constexpr const char kMicrosoftLibrary[] = "MicrosoftLibrary";
inline constexpr const char kLibraryConversions[] = "LibraryConversions";  // section DBMS
inline constexpr const char kPreferences[] = "Preferences";
inline constexpr const char kEndLog[] = "EndLog";
inline constexpr const char kFilterLog[] = "FilterLog";
inline constexpr const char kDump[] = "Dump";
inline constexpr const char kLog[] = "Log";
inline constexpr const char kDisplay[] = "Display";
inline constexpr const char kTextLimit[] = "TextLimit";
}  // namespace profile_key

class Profile {
public:
    virtual ~Profile() = default;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& def) const = 0;
    virtual int GetInt(const std::string& section, const std::string& key, int def) const = 0;
    virtual void WriteString(const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, int value) = 0;
};

// A profile held in memory (tests, and the default until the shell installs its own).
class MemoryProfile : public Profile {
public:
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def) const override;
    int GetInt(const std::string& section, const std::string& key, int def) const override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;

    std::map<std::pair<std::string, std::string>, std::string> values;
};

Profile& CurrentProfile();
void SetProfile(std::unique_ptr<Profile> profile);

// The profile file's path: $TESSAROK_PROFILE, else $XDG_CONFIG_HOME/tessarok/tessarok.ini,
// else ~/.config/tessarok/tessarok.ini.
std::string ProfilePath();
