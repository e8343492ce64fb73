/*
 * Fills the program-wide block from the login values and reads the preferences out of the current
 * profile. FillSharedBlock needs the block to be allocated already; CurrentDatabaseName checks for
 * it and can be called at any time.
 */
#include "base/shared_block.h"

#include "base/errors.h"
#include "base/profile.h"

#include <algorithm>

bool FillSharedBlock(std::string_view server, std::string_view login, std::string_view database,
                     std::string_view password)
{
    cSharedBlock& b = SharedBlock();
    // Stops at the first text that is too long; fields set before it keep their new values.
    if (!b.server.Set(server) || !b.loginName.Set(login) || !b.database.Set(database)) {
        RaiseError(11, 0);
        return false;
    }
    if (!b.password.Set(password)) {
        RaiseError(21, 0);
        return false;
    }
    b.applicationName.Set(kApplicationName);
    b.currentPage = -1;
    b.fieldSeparator = '\t';
    b.rowSeparator = '\n';
    return true;
}

void LoadPreferences()
{
    Profile& p = CurrentProfile();
    Preferences().startAtEnd = p.GetInt(profile_key::kPreferences, profile_key::kEndLog, 0);
    Preferences().filteredView = p.GetInt(profile_key::kPreferences, profile_key::kFilterLog, 0);
    Preferences().textLimit = TextLimitSetting();
}

long TextLimitSetting()
{
    const int limit = CurrentProfile().GetInt(profile_key::kDisplay, profile_key::kTextLimit, 0);
    if (limit <= 0)
        return kDefaultTextLimit;
    // Small positive limits are raised, so 100 becomes 8192, whereas zero or less has already
    // given the default.
    return std::max<long>(limit, kMinimumTextLimit);
}

std::string CurrentDatabaseName()
{
    return SharedBlockExists() ? SharedBlock().database.str() : std::string();
}
