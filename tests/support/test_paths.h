// Where the build put things, for tests that run executables or load libraries.
#pragma once

#include <string>

std::string BinDir();       // $TESSAROK_BIN_DIR, else <build>/bin
std::string LibDir();       // $TESSAROK_LIB_DIR, else <build>/lib
std::string ImageDir();     // $TESSAROK_IMAGE_DIR, else <build>/share/tessarok/images
std::string FreeTdsPath();  // $TESSAROK_FREETDS, else the configured libsybdb.so.5
// A fresh empty directory under the system's temporary folder, removed by the caller.
std::string MakeTempDir(const std::string& stem);
