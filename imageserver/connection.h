// One connection to a server image: the login it was opened with, the current database,
// the command batch being collected, the results of the batch run last, and page reads.
#pragma once

#include "database_session.h"
#include "result_set.h"
#include "server_message.h"
#include "sqlite_db.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace imageserver {

inline constexpr int kPageBytes = 2048;

// Fault injection for robustness tests, read from the environment when a connection opens:
// TESSAROK_FAIL_READS_AFTER=N lets the first N page reads through and fails every later
// one; TESSAROK_FAIL_QUERIES_AFTER=N does the same for batches; TESSAROK_STOP_READS_AFTER=N
// stops the process (SIGSTOP) before page read N + 1, which then goes on as usual, so that
// a test can send it signals at a known point of its work. A value that is not a whole
// number (0 or more) is ignored.
struct FaultPlan {
    std::optional<uint64_t> readsAllowed;
    std::optional<uint64_t> queriesAllowed;
    std::optional<uint64_t> stopAfterReads;

    static FaultPlan FromEnvironment();
};

struct LoginIdentity {
    int64_t suid = 0;
    std::string name;
    bool saRole = false;
};

enum class OpenFailure { None, LoginIncorrect, Unavailable };

class Connection {
public:
    using MessageSink = std::function<void(const ServerMessage&)>;

    // Checks the login against master.db's syslogins and opens master as the current
    // database. On failure returns null and sets failure.
    static std::unique_ptr<Connection> Open(const std::filesystem::path& image, const std::string& user,
                                            const std::string& password, FaultPlan faults, OpenFailure& failure);

    void SetMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    // dbcmd: appends to the batch; the first text after a batch has run starts a new one.
    void AppendCommand(std::string_view text);
    // dbsqlexec: runs the batch; false after a server message when it cannot run.
    bool Execute();
    // dbresults: 1 when a result follows, 2 when none is left.
    int NextResult();
    bool HasRows() const;
    // dbnextrow: -1 (a regular row) or -2 when no row is left.
    int NextRow();
    // dbdata and dbdatlen of column 1..n of the current row: null / 0 for NULL;
    // null / -1 when there is no such column or row.
    const uint8_t* Data(int column) const;
    int DataLength(int column) const;
    // dbcount: rows of the last result, -1 when it had no columns.
    int Count() const { return count_; }
    int ColumnCount() const;
    int ColumnType(int column) const;

    // dbuse: true when the database is listed, its file opens and the login is a user
    // there (by suid, or through a guest user).
    bool Use(std::string_view database);
    const std::string& CurrentDatabase() const { return session_->database(); }

    // dbreadpage: 2048 bytes of page `page`; kPageBytes, or -1 after a server message.
    int ReadPage(const char* database, int64_t page, uint8_t* buffer);

private:
    struct PageStore {
        SqliteHandle db;
        std::optional<Statement> select;  // none when the file has no pages table
        std::optional<BlobCursor> pages;  // reads what it can of select's rows
        int64_t size = 0;                 // pages: the sum of the database's sysusages
    };

    Connection(std::filesystem::path image, SqliteHandle master, LoginIdentity login, FaultPlan faults);
    void Send(const ServerMessage& message) const;
    std::optional<int64_t> DatabaseId(std::string_view database) const;
    PageStore& StoreFor(const std::string& database);
    int ReadPageOrThrow(const char* database, int64_t page, uint8_t* buffer);
    void DiscardResults();

    std::filesystem::path image_;
    SqliteHandle master_;
    LoginIdentity login_;
    FaultPlan faults_;
    uint64_t readsRun_ = 0;
    uint64_t queriesRun_ = 0;
    MessageSink sink_;

    std::unique_ptr<DatabaseSession> session_;
    std::map<std::string, PageStore> pageStores_;

    std::string batch_;
    bool batchRan_ = false;
    std::vector<ResultSet> results_;
    size_t nextResult_ = 0;
    const ResultSet* current_ = nullptr;
    size_t row_ = 0;  // 1-based: 0 before the first row
    int count_ = -1;
};

}  // namespace imageserver
