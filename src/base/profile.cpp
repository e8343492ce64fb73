/*
 * Keeps settings in memory as text under a pair of section and key, and works out the path of the
 * settings file without touching the disk. Numbers are stored as decimal text, so the string and
 * integer methods can read each other's values.
 */
#include "base/profile.h"

#include <cstdlib>

std::string MemoryProfile::GetString(const std::string& section, const std::string& key,
                                     const std::string& def) const
{
    auto it = values.find({section, key});
    return it == values.end() ? def : it->second;
}

int MemoryProfile::GetInt(const std::string& section, const std::string& key, int def) const
{
    auto it = values.find({section, key});
    if (it == values.end())
        return def;
    // The default covers only a missing key: text that doesn't start with a number gives 0.
    return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
}

void MemoryProfile::WriteString(const std::string& section, const std::string& key,
                                const std::string& value)
{
    values[{section, key}] = value;
}

void MemoryProfile::WriteInt(const std::string& section, const std::string& key, int value)
{
    values[{section, key}] = std::to_string(value);
}

std::string ProfilePath()
{
    // For this variable and the next, an empty value counts as unset.
    if (const char* p = std::getenv("TESSAROK_PROFILE"); p && *p)
        return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/tessarok/tessarok.ini";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/tessarok/tessarok.ini";
}
