// The report tool's profile: read from the profile file, written only in memory, so a
// run never changes the user's settings.
#pragma once

#include "base/profile.h"

#include <memory>

// Layers a memory profile over a base profile it owns. A read looks for the section and key in the
// overlay first and falls back to the base, while both kinds of write stop at the overlay, so a
// value written here hides the base's in later reads through the same object.
class OverlayProfile : public Profile {
public:
    explicit OverlayProfile(std::unique_ptr<Profile> base) : base_(std::move(base)) {}

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& def) const override
    {
        auto it = overlay_.values.find({section, key});
        return it != overlay_.values.end() ? it->second : base_->GetString(section, key, def);
    }
    int GetInt(const std::string& section, const std::string& key, int def) const override
    {
        // Presence is checked first because the overlay's GetInt alone cannot tell a missing key
        // from a value equal to def.
        if (overlay_.values.count({section, key}))
            return overlay_.GetInt(section, key, def);
        return base_->GetInt(section, key, def);
    }
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override
    {
        overlay_.WriteString(section, key, value);
    }
    void WriteInt(const std::string& section, const std::string& key, int value) override
    {
        overlay_.WriteInt(section, key, value);
    }

private:
    std::unique_ptr<Profile> base_;
    MemoryProfile overlay_;
};
