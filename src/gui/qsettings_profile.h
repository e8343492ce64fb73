// The profile file as QSettings in INI format (sections and keys as the core names them).
#pragma once

#include "base/profile.h"

#include <memory>

class QSettings;

class QSettingsProfile : public Profile {
public:
    explicit QSettingsProfile(const std::string& path = ProfilePath());
    ~QSettingsProfile() override;

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def) const override;
    int GetInt(const std::string& section, const std::string& key, int def) const override;
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void WriteInt(const std::string& section, const std::string& key, int value) override;

private:
    std::unique_ptr<QSettings> settings_;
};
