// Drives libtessarok-sybdb.so / libtessarok-ntwdb.so the way the program does: opened with
// dlopen(RTLD_LOCAL), every function found by name and called through its C interface.
#pragma once

// FreeTDS's sybdb.h for the types; its SUCCEED and FAIL would replace GoogleTest's
// macros of those names, so they are kSucceed and kFail here.
#include <gtest/gtest.h>
#pragma push_macro("FAIL")
#pragma push_macro("SUCCEED")
#undef FAIL
#undef SUCCEED
#include <sybfront.h>
#include <sybdb.h>
#undef FAIL
#undef SUCCEED
#pragma pop_macro("FAIL")
#pragma pop_macro("SUCCEED")

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace imageserver_test {

inline constexpr RETCODE kSucceed = 1;
inline constexpr RETCODE kFail = 0;

enum class Flavour { Sybase, Microsoft };

const char* FlavourName(Flavour flavour);

// What the library passed to the handlers installed by ImageServerLibrary.
struct ErrorCall {
    DBPROCESS* connection;
    int severity;
    int error;
    int osError;
    std::string text;
};

struct MessageCall {
    DBPROCESS* connection;
    int number;
    int severity;
    std::string text;
    std::string server;
};

std::vector<ErrorCall>& ErrorCalls();
std::vector<MessageCall>& MessageCalls();
void ClearHandlerCalls();

using Bytes = std::vector<uint8_t>;
using Cell = std::optional<Bytes>;  // NULL is no bytes

// Values as a DB-Library hands them out (host byte order).
Bytes Int4(int32_t value);
Bytes Int2(int16_t value);
Bytes Int1(uint8_t value);
Bytes Text(const std::string& text);

struct Result {
    std::vector<int> types;  // dbcoltype of each column
    std::vector<std::vector<Cell>> rows;
    int rowsFlag;            // dbrows
    int count;               // dbcount after the rows
};

class ImageServerLibrary {
public:
    // The library built for the flavour ($TESSAROK_LIB_DIR, else the build tree), or the
    // file given. Installs the capturing handlers.
    explicit ImageServerLibrary(Flavour flavour, const std::filesystem::path& file = {});
    static std::filesystem::path BuiltFile(Flavour flavour);

    Flavour flavour() const { return flavour_; }
    // The export, or null when the library has none of that name.
    void* Symbol(const char* name) const;
    template <typename F>
    F Function(const char* name) const {
        void* symbol = Symbol(name);
        if (!symbol) throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<F>(symbol);
    }

    // dblogin, user and password (items 2 and 3), dbopen.
    DBPROCESS* Connect(const std::string& server, const std::string& user, const std::string& password) const;

    // dbcmd for each piece, then dbsqlexec; nothing when dbsqlexec fails. Otherwise every
    // result until dbresults gives 2.
    std::optional<std::vector<Result>> Run(DBPROCESS* connection, const std::vector<std::string>& pieces) const;

    int Use(DBPROCESS* connection, const std::string& database) const;
    int ReadPage(DBPROCESS* connection, const char* database, int page, uint8_t* buffer) const;

private:
    Flavour flavour_;
    void* handle_;
};

}  // namespace imageserver_test
