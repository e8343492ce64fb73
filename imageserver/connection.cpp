// Connections to server images.
#include "connection.h"

#include "batches.h"
#include "image_files.h"
#include "login.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace imageserver {

namespace {

// Takes plain decimal digits and nothing else. from_chars accepts neither leading blanks nor a
// sign for an unsigned number, reports a number too large for 64 bits as an error, and stops at
// the first other character, which the comparison with the end catches. "12" gives 12; "12x", "-1"
// and " 5" give nothing. "0" is a value, not an absence.
std::optional<uint64_t> WholeNumber(const char* text) {
    if (!text || !*text) return std::nullopt;
    uint64_t value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

ServerMessage NoSuchDatabase(std::string_view database) {
    return {kMsgNoSuchDatabase, 1, 11,
            "Attempt to locate entry in sysdatabases for database '" + std::string(database) +
                "' by name failed - no entry found under that name."};
}

// The message repeats the setting as it was given, such as TESSAROK_FAIL_READS_AFTER=3, so that an
// injected failure can be told from a real one.
ServerMessage InjectedFailure(const char* setting, uint64_t allowed) {
    return {kMsgInjectedFailure, 1, 16, std::string("Failure injected by ") + setting + "=" + std::to_string(allowed)};
}

}  // namespace

// The values go into FaultPlan by position. Its three fields have the same type, so a different
// order here or there would compile and swap the faults.
FaultPlan FaultPlan::FromEnvironment() {
    return {WholeNumber(std::getenv("TESSAROK_FAIL_READS_AFTER")),
            WholeNumber(std::getenv("TESSAROK_FAIL_QUERIES_AFTER")),
            WholeNumber(std::getenv("TESSAROK_STOP_READS_AFTER"))};
}

// An unknown name, a wrong password and a master.db without syslogins all end as LoginIncorrect.
// Unavailable stands for a ServerFailure on the way, such as one from opening the image.
std::unique_ptr<Connection> Connection::Open(const std::filesystem::path& image, const std::string& user,
                                             const std::string& password, FaultPlan faults, OpenFailure& failure) {
    failure = OpenFailure::None;
    try {
        SqliteHandle master = OpenReadOnly(image / "master.db");
        std::optional<LoginIdentity> login;
        if (TableExists(master.get(), "main", "syslogins")) {
            // Should a name be listed twice, the row with the lowest suid decides, and its
            // password is the one that counts.
            Statement stmt(master.get(),
                           "SELECT \"suid\", \"salt\", \"pwhash\", \"sa_role\" FROM syslogins WHERE \"name\" = ?1 "
                           "ORDER BY \"suid\" LIMIT 1");
            stmt.Bind(1, user);
            if (stmt.Step() && PasswordMatches(stmt.Text(1), password, stmt.Text(2)))
                login = LoginIdentity{stmt.Int(0), user, stmt.Int(3) == 1};
        }
        if (!login) {
            failure = OpenFailure::LoginIncorrect;
            return nullptr;
        }
        // The constructor is private, which rules out make_unique. It also opens the session on
        // master, so it runs inside the try block and a ServerFailure there gives Unavailable too.
        return std::unique_ptr<Connection>(new Connection(image, std::move(master), std::move(*login), faults));
    } catch (const ServerFailure&) {
        failure = OpenFailure::Unavailable;
        return nullptr;
    }
}

// The session reads the member image_, since the parameter has been moved from by then. This
// depends on image_ being declared before session_, as members are initialised in the order of
// their declaration.
Connection::Connection(std::filesystem::path image, SqliteHandle master, LoginIdentity login, FaultPlan faults)
    : image_(std::move(image)),
      master_(std::move(master)),
      login_(std::move(login)),
      faults_(faults),
      session_(std::make_unique<DatabaseSession>(image_, "master")) {}

// Without a sink the message is dropped, and the caller learns of the failure from the return
// value alone.
void Connection::Send(const ServerMessage& message) const {
    if (sink_) sink_(message);
}

// current_ points into results_, so both have to be reset together.
void Connection::DiscardResults() {
    results_.clear();
    nextResult_ = 0;
    current_ = nullptr;
    row_ = 0;
}

// The batch text is kept after a run and cleared only when new text arrives, so Execute called
// again without new text runs the same batch once more.
void Connection::AppendCommand(std::string_view text) {
    if (batchRan_) {
        batch_.clear();
        batchRan_ = false;
    }
    batch_ += text;
}

bool Connection::Execute() {
    // Set before anything can fail, so that text added after a failed batch starts a new one too.
    batchRan_ = true;
    // Results the client did not read are dropped, as a new batch cancels them.
    DiscardResults();
    // Counted before the check: with a limit of 2, batches 1 and 2 run and the third fails.
    ++queriesRun_;
    if (faults_.queriesAllowed && queriesRun_ > *faults_.queriesAllowed) {
        Send(InjectedFailure("TESSAROK_FAIL_QUERIES_AFTER", *faults_.queriesAllowed));
        return false;
    }
    try {
        results_ = RunBatch(*session_, batch_);
        return true;
    } catch (const ServerFailure& failure) {
        results_.clear();
        Send(failure.message());
        return false;
    }
}

int Connection::NextResult() {
    // Puts the position before the first row, so that Data finds no row until NextRow has been
    // called.
    row_ = 0;
    if (nextResult_ >= results_.size()) {
        current_ = nullptr;
        return 2;
    }
    current_ = &results_[nextResult_++];
    // A result without columns, such as the one for the test of an if, counts as -1, while a
    // select that found nothing counts as 0.
    count_ = current_->columns.empty() ? -1 : static_cast<int>(current_->rows.size());
    return 1;
}

bool Connection::HasRows() const { return current_ && !current_->rows.empty(); }

int Connection::NextRow() {
    if (!current_ || row_ >= current_->rows.size()) {
        // Moves past the last row, so that Data and DataLength no longer see it as current. With
        // two rows, row_ goes 1, 2 and then stays at 3.
        if (current_) row_ = current_->rows.size() + 1;
        return -2;
    }
    ++row_;
    return -1;
}

// The pointer reaches into results_ and holds until Execute or Use discards them.
const uint8_t* Connection::Data(int column) const {
    if (!current_ || row_ == 0 || row_ > current_->rows.size()) return nullptr;
    if (column < 1 || column > static_cast<int>(current_->columns.size())) return nullptr;
    const Value& value = current_->rows[row_ - 1][column - 1];
    return value ? value->data() : nullptr;
}

int Connection::DataLength(int column) const {
    if (!current_ || row_ == 0 || row_ > current_->rows.size()) return -1;
    if (column < 1 || column > static_cast<int>(current_->columns.size())) return -1;
    const Value& value = current_->rows[row_ - 1][column - 1];
    return value ? static_cast<int>(value->size()) : 0;
}

int Connection::ColumnCount() const { return current_ ? static_cast<int>(current_->columns.size()) : 0; }

// Needs a current result but no current row, so the types can be asked for before the first
// NextRow.
int Connection::ColumnType(int column) const {
    if (!current_ || column < 1 || column > static_cast<int>(current_->columns.size())) return -1;
    return TypeCode(current_->columns[column - 1].type);
}

// Asks master_ and not the session, so the answer does not depend on the current database. The
// form of the name is checked first; StoreFor relies on this before it makes a file path of the
// name.
std::optional<int64_t> Connection::DatabaseId(std::string_view database) const {
    if (!IsDatabaseName(database) || !TableExists(master_.get(), "main", "sysdatabases")) return std::nullopt;
    Statement stmt(master_.get(), "SELECT \"dbid\" FROM sysdatabases WHERE \"name\" = ?1 LIMIT 1");
    stmt.Bind(1, database);
    if (!stmt.Step()) return std::nullopt;
    return stmt.Int(0);
}

// Pending results are dropped even when the switch fails. The session itself is replaced only
// after the database has been found, opened and its users checked, so a failure leaves the current
// database as it was.
bool Connection::Use(std::string_view database) {
    DiscardResults();
    try {
        if (!DatabaseId(database)) {
            Send(NoSuchDatabase(database));
            return false;
        }
        // The database already in use is neither opened nor checked for the user again.
        if (database == session_->database()) return true;
        auto next = std::make_unique<DatabaseSession>(image_, std::string(database));
        Statement stmt(next->db(), "SELECT 1 FROM d_sysusers WHERE \"suid\" = ?1 OR \"name\" = 'guest' LIMIT 1");
        stmt.Bind(1, login_.suid);
        if (!stmt.Step()) {
            Send({kMsgNotAUser, 1, 14,
                  "Server user id " + std::to_string(login_.suid) + " is not a valid user in database '" +
                      std::string(database) + "'"});
            return false;
        }
        session_ = std::move(next);
        return true;
    } catch (const ServerFailure& failure) {
        Send(failure.message());
        return false;
    }
}

Connection::PageStore& Connection::StoreFor(const std::string& database) {
    // An image does not change while it is served: a database's file and size are looked
    // up once per connection.
    auto found = pageStores_.find(database);
    if (found != pageStores_.end()) return found->second;
    std::optional<int64_t> dbid = DatabaseId(database);
    if (!dbid) throw ServerFailure(NoSuchDatabase(database));
    PageStore store;
    store.db = OpenReadOnly(DatabaseFile(image_, database));
    // Page reads come one at a time, thousands a second: the shared lock taken at the
    // first read is kept until the connection closes, so that SQLite does not lock, check
    // and unlock the file again for every page (nothing writes an image while it is served).
    ExecuteSql(store.db.get(), "PRAGMA locking_mode = EXCLUSIVE");
    // Without a pages table both readers stay empty, and ReadPageOrThrow answers with zeros.
    if (TableExists(store.db.get(), "main", "pages")) {
        store.select.emplace(store.db.get(), "SELECT \"data\" FROM pages WHERE \"pageno\" = ?1");
        store.pages.emplace(store.db.get(), "pages", "data");
    }
    // Without sysusages the size stays 0, which puts every page outside the database.
    if (TableExists(master_.get(), "main", "sysusages")) {
        Statement size(master_.get(), "SELECT coalesce(sum(\"size\"), 0) FROM sysusages WHERE \"dbid\" = ?1");
        size.Bind(1, *dbid);
        if (size.Step()) store.size = size.Int(0);
    }
    // Stored only once complete, so a lookup that threw is tried again at the next read.
    // References to map entries stay valid when others are added.
    return pageStores_.emplace(database, std::move(store)).first->second;
}

int Connection::ReadPageOrThrow(const char* database, int64_t page, uint8_t* buffer) {
    if (!login_.saRole)
        throw ServerFailure({kMsgNeedsSaRole, 1, 14,
                             "You must have the following role(s) to execute this command/procedure: 'sa_role'."});
    // A null or empty name means the current database.
    std::string name = database && *database ? database : session_->database();
    PageStore& store = StoreFor(name);
    // Pages count from 0: with a size of 1024 the last one is 1023.
    if (page < 0 || page >= store.size)
        throw ServerFailure({kMsgPageOutsideDatabase, 1, 16,
                             "Page " + std::to_string(page) + " is outside database '" + name + "' (" +
                                 std::to_string(store.size) + " pages)"});
    if (store.select) {
        // Most pages are there, whole: read straight from the row. The query says what
        // the others are (none: zeros; another size: a defect of the image).
        if (store.pages->Read(page, std::span<uint8_t>(buffer, kPageBytes))) return kPageBytes;
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        store.select->Reset();
        store.select->Bind(1, page);
        if (store.select->Step()) {
            std::span<const uint8_t> data = store.select->Blob(0);
            if (data.size() != kPageBytes)
                ThrowImageDefect("page " + std::to_string(page) + " of " + name + ".db holds " +
                                 std::to_string(data.size()) + " bytes, not 2048");
            std::memcpy(buffer, data.data(), kPageBytes);
            store.pages->OpenAt(page);
            return kPageBytes;
        }
    }
    // A page inside the database's size that has no row is a successful read of zeros, not an
    // error.
    std::memset(buffer, 0, kPageBytes);
    return kPageBytes;
}

int Connection::ReadPage(const char* database, int64_t page, uint8_t* buffer) {
    ++readsRun_;
    // Equality stops the process once only: with a value of 10, at read 11. When the process is
    // continued, that read goes on from here.
    if (faults_.stopAfterReads && readsRun_ == *faults_.stopAfterReads + 1) std::raise(SIGSTOP);
    if (faults_.readsAllowed && readsRun_ > *faults_.readsAllowed) {
        Send(InjectedFailure("TESSAROK_FAIL_READS_AFTER", *faults_.readsAllowed));
        return -1;
    }
    try {
        return ReadPageOrThrow(database, page, buffer);
    } catch (const ServerFailure& failure) {
        Send(failure.message());
        return -1;
    }
}

}  // namespace imageserver
