// A whole run: the server image (master.db and the database's file), the dump file and
// the ground truth, from one Config.
#pragma once

#include "config.h"

#include <nlohmann/json.hpp>

namespace mkimage {

// Writes everything the config asks for; returns a short summary (also in the ground
// truth). Throws std::exception with a message when something cannot be written.
nlohmann::json Generate(const Config& config);

// Lower-case hex SHA-256 of salt followed by password, as syslogins.pwhash holds it.
std::string PasswordHash(const std::string& salt, const std::string& password);

}  // namespace mkimage
