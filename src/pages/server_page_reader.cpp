// The server's side of page reads: the client library's raw page read.
#include "pages/page.h"
#include "server/binding.h"

namespace {

class DbLibPageReader : public PageServerReader {
public:
    int ReadServerPage(DBPROCESS* connection, const char* database, int32_t n, uint8_t* buffer) override
    {
        if (!connection)
            return -1;  // no server: file access only
        return dblib::dbreadpage(connection, database, n, buffer);
    }
    int UseDatabase(DBPROCESS* connection, const char* database) override
    {
        return connection ? dblib::dbuse(connection, database) : 0;
    }
};

}  // namespace

std::unique_ptr<PageServerReader> DefaultServerPageReader()
{
    return std::make_unique<DbLibPageReader>();
}
