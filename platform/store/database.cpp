/*
 * Runs every read and write of the store as a transaction on one SQLite connection per process.
 * read() and write() go through runTransaction, which takes the store lock, lets ensureOpen match
 * the connection to the current root and process, begins, runs the body with a Session, and then
 * commits, rolls back or tries again. Session and Statement throw StoreFailure on an SQLite error,
 * and runTransaction catches it and turns it into a Windows code, so they belong inside a body.
 * The connection, its statement cache and the counters are shared under the lock; the thread_local
 * variables describe the transaction of the thread that holds it.
 */
#include "platform/store/database.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <unordered_map>

#include "platform/fs/root.h"

namespace pallux::store {
namespace {

// Registry keys form a tree per hive (the hive roots are rows 1 to 3); values keep their
// first-write order through their row id. The spooler's rows name their printer by id so that a
// rename keeps the data and settings with the printer.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES
  (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE');
CREATE TABLE IF NOT EXISTS reg_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
CREATE TABLE IF NOT EXISTS drivers(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  version INTEGER NOT NULL,
  environment TEXT NOT NULL,
  driver_path TEXT NOT NULL,
  data_file TEXT NOT NULL,
  config_file TEXT NOT NULL,
  help_file TEXT NOT NULL,
  dependent_files BLOB NOT NULL,
  monitor TEXT NOT NULL,
  default_datatype TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ports(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  monitor TEXT NOT NULL,
  target TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS printers(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  port TEXT NOT NULL,
  driver TEXT NOT NULL,
  comment TEXT NOT NULL,
  location TEXT NOT NULL,
  attributes INTEGER NOT NULL,
  granted INTEGER NOT NULL,
  devmode BLOB);
CREATE TABLE IF NOT EXISTS user_devmodes(
  printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  uid INTEGER NOT NULL,
  devmode BLOB NOT NULL,
  PRIMARY KEY(printer, uid));
CREATE TABLE IF NOT EXISTS printer_data(
  id INTEGER PRIMARY KEY,
  printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(printer, name));
INSERT OR IGNORE INTO ports(name, monitor, target) VALUES
  ('FILE:', 'Local Port', ''), ('LPT1:', 'Local Port', '');
)sql";

// SQLite itself waits up to this long for a lock before a statement reports busy; the attempts
// below come on top of that.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kAttempts = 50;

// The prepared statements belong to `db` and must be finalized before it is closed, so they are
// kept and dropped together.
struct Connection {
  sqlite3* db = nullptr;
  std::string path;
  // The process that opened `db`. A different getpid() means the handle came through fork().
  pid_t pid = 0;
  std::uint64_t rootVersion = 0;
  // By SQL text. Statement objects only borrow these pointers; dropConnection finalizes them.
  std::unordered_map<std::string, sqlite3_stmt*> statements;
  // The transaction statements, prepared once: they run around every read and write.
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* beginImmediate = nullptr;
  sqlite3_stmt* commit = nullptr;
};

// Recursive, because a body may call read(), write() or generation() on the same thread, and each
// locks again.
std::recursive_mutex storeMutex;
Connection connection;
// Goes up with each successful open, also when the same file is opened again after close() or a
// fork.
std::uint64_t currentGeneration = 0;
// -1 is off, 0 makes the next step fail, and a positive number is how many steps still pass.
int stepsBeforeFault = -1;     // the test seam; guarded by storeMutex like every step
std::uint64_t ownCommits = 0;  // guarded by storeMutex
// 1 while a body runs on this thread. Joined calls do not raise it further.
thread_local int depth = 0;
// Points to a Session on runTransaction's stack, so it is set only while the body runs.
thread_local Session* activeSession = nullptr;
thread_local int writeBodies = 0;    // write bodies joined to a read transaction, running
std::uint64_t readTransactions = 0;  // guarded by storeMutex: numbers each read attempt

// Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff is 5, SQLITE_BUSY.
bool isBusy(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// Set in a child after fork(): the connection it inherited is the parent's.
std::atomic<bool> forked{false};

void dropConnection() {
  if (connection.db != nullptr && connection.pid == ::getpid()) {
    for (auto& [sql, stmt] : connection.statements) sqlite3_finalize(stmt);
    for (sqlite3_stmt* stmt : {connection.begin, connection.beginImmediate, connection.commit})
      sqlite3_finalize(stmt);
    sqlite3_close_v2(connection.db);
  }
  // A connection inherited across fork() belongs to the parent: it is left alone.
  connection.statements.clear();
  connection.begin = connection.beginImmediate = connection.commit = nullptr;
  connection.db = nullptr;
  connection.path.clear();
  connection.rootVersion = 0;
}

// Runs one of the prepared transaction statements; an SQLite code.
int runPrepared(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  // Makes the statement ready for its next run. The reset repeats the step's error, so its own
  // result is not needed.
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Each attempt runs the script from its start, so a script must be repeatable. The schema is,
// through IF NOT EXISTS and OR IGNORE.
int execRetrying(sqlite3* db, const char* sql) {
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (!isBusy(rc)) break;
    // Autocommit is off when the script's BEGIN is still open. Without the rollback the next
    // attempt's BEGIN would fail, as transactions do not nest.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return rc;
}

// Opens (or reopens) the connection for the current root. Returns an SQLite code.
int ensureOpen() {
  // The common case, without building the path: same root, same process.
  if (connection.db != nullptr && !forked.load(std::memory_order_relaxed) &&
      connection.rootVersion == pallux::fs::rootVersion())
    return SQLITE_OK;
  // Read before the root: if the root moves in between, the older version is stored and the next
  // call looks again.
  const std::uint64_t rootVersion = pallux::fs::rootVersion();
  std::filesystem::path root = pallux::fs::root();
  std::string path = (root / "pallux.db").string();
  // The version moved but the path did not: the connection, its statements and the generation stay
  // valid.
  if (connection.db != nullptr && connection.path == path && connection.pid == ::getpid()) {
    connection.rootVersion = rootVersion;
    return SQLITE_OK;
  }
  if (connection.pid != ::getpid()) forked = false;
  // Dropped before the new open, so a failure below leaves `db` null and the next call tries
  // again.
  dropConnection();
  static const bool atForkSet = [] {
    ::pthread_atfork(nullptr, nullptr, [] { forked = true; });
    return true;
  }();
  (void)atForkSet;

  std::error_code ec;
  // The error is not reported here: without the directory the open below fails and gives the code.
  std::filesystem::create_directories(root, ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when the open fails, and it must still be closed.
    sqlite3_close_v2(db);
    return rc;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  rc = execRetrying(db, "PRAGMA journal_mode=WAL");
  // Both settings last only as long as the connection. The ON DELETE CASCADE clauses work only
  // with foreign_keys on.
  if (rc == SQLITE_OK) rc = execRetrying(db, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  if (rc == SQLITE_OK) {
    // One immediate transaction, so processes that open a new database together take turns and
    // none sees half a schema.
    std::string schema = std::string("BEGIN IMMEDIATE;") + kSchema + "COMMIT;";
    rc = execRetrying(db, schema.c_str());
  }
  sqlite3_stmt* statements[3] = {};
  const char* texts[3] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT"};
  for (int i = 0; i < 3 && rc == SQLITE_OK; ++i)
    rc = sqlite3_prepare_v3(db, texts[i], -1, SQLITE_PREPARE_PERSISTENT, &statements[i], nullptr);
  if (rc != SQLITE_OK) {
    for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return rc;
  }
  // The shared connection is filled in only after every step has succeeded.
  connection.db = db;
  connection.path = path;
  connection.pid = ::getpid();
  connection.rootVersion = rootVersion;
  connection.begin = statements[0];
  connection.beginImmediate = statements[1];
  connection.commit = statements[2];
  ++currentGeneration;
  return SQLITE_OK;
}

// For example, SQLITE_FULL gives ERROR_DISK_FULL, while SQLITE_IOERR falls through to the caller's
// general read or write code.
DWORD failureCode(int sqliteCode, DWORD general) {
  switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return ERROR_ACCESS_DENIED;
    default:
      return general;
  }
}

// The body may run up to kAttempts times, so it must reset whatever it collects outside itself. A
// non-zero result rolls a write back but is simply passed on by a read.
DWORD runTransaction(const std::function<DWORD(Session&)>& body, bool writing) {
  std::lock_guard lock(storeMutex);
  const DWORD general = writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
  if (depth > 0 && activeSession != nullptr) {
    // Nested use from inside a transaction body joins that transaction. A joining write
    // counts as this process's own change at once, so caches checked later in the same
    // transaction look again.
    if (!writing) return body(*activeSession);
    ++ownCommits;
    struct WriteBody {
      WriteBody() { ++writeBodies; }
      ~WriteBody() { --writeBodies; }
    } running;
    // Nothing is committed or rolled back here: the outermost call ends the transaction, and a
    // StoreFailure passes up to its catch.
    return body(*activeSession);
  }
  int rc = ensureOpen();
  if (rc != SQLITE_OK) return failureCode(rc, general);
  sqlite3* db = connection.db;

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Each attempt reads its own snapshot.
    Session session(db, writing ? 0 : ++readTransactions);
    rc = runPrepared(writing ? connection.beginImmediate : connection.begin);
    if (isBusy(rc)) continue;
    if (rc != SQLITE_OK) return failureCode(rc, general);

    DWORD result = ERROR_SUCCESS;
    int failure = SQLITE_OK;
    ++depth;
    activeSession = &session;
    try {
      result = body(session);
    } catch (const StoreFailure& f) {
      failure = f.sqliteCode;
    } catch (const std::bad_alloc&) {
      failure = SQLITE_NOMEM;
    }
    --depth;
    activeSession = nullptr;

    // For a read the commit only ends the snapshot, so a result such as ERROR_FILE_NOT_FOUND takes
    // this path too.
    if (failure == SQLITE_OK && (result == ERROR_SUCCESS || !writing)) {
      rc = runPrepared(connection.commit);
      if (rc == SQLITE_OK) {
        if (writing) ++ownCommits;
        return result;
      }
      failure = rc;
    }
    // After some errors SQLite has already rolled back by itself; autocommit is then on and there
    // is nothing left to undo.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (failure == SQLITE_OK) return result;  // the body refused: nothing written
    if (!isBusy(failure)) return failureCode(failure, general);
  }
  return general;
}

}  // namespace

// Resets but does not finalize, as the cache owns the statement. A SELECT left in the middle of
// its rows would hold its read open past the COMMIT.
Statement::~Statement() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Parameters count from 1, while the columns read below count from 0.
Statement& Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) throw StoreFailure{rc};
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the step.
Statement& Statement::bind(int index, std::string_view text) {
  int rc =
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) throw StoreFailure{rc};
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
  // A zero-length blob must still be a blob, not NULL.
  static const char empty = 0;
  int rc = sqlite3_bind_blob64(stmt_, index, size == 0 ? &empty : data, size, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw StoreFailure{rc};
  return *this;
}

Statement& Statement::bindNull(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) throw StoreFailure{rc};
  return *this;
}

// After failAfterSteps(2) two steps pass (2, 1, 0), the third throws, and the seam turns itself
// off. BEGIN, COMMIT and Session::exec are not counted.
bool Statement::step() {
  if (stepsBeforeFault == 0) {
    stepsBeforeFault = -1;
    throw StoreFailure{SQLITE_IOERR};
  }
  if (stepsBeforeFault > 0) --stepsBeforeFault;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StoreFailure{rc};
}

void Statement::run() {
  while (step()) {
  }
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked after the text, because fetching it may convert the value and change its length.
  int n = sqlite3_column_bytes(stmt_, column);
  return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(n));
}

// An empty blob and NULL both come back as an empty string; isNull tells them apart.
std::string Statement::blob(int column) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(n));
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// Two Statements alive at once for the same text would share one sqlite3_stmt and disturb each
// other's rows, so the first must end before the second is prepared.
Statement Session::prepare(const char* sql) {
  auto it = connection.statements.find(sql);
  if (it != connection.statements.end()) return Statement(it->second);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) throw StoreFailure{rc};
  connection.statements.emplace(sql, stmt);
  return Statement(stmt);
}

// SQLite's data_version does not move for this connection's own commits, so ownCommits is added to
// cover them.
ChangeStamp Session::changeStamp() {
  auto st = prepare("PRAGMA data_version");
  ChangeStamp stamp;
  if (st.step()) stamp.dataVersion = st.integer(0);
  stamp.ownCommits = ownCommits;
  return stamp;
}

void Session::exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw StoreFailure{rc};
}

std::int64_t Session::lastInsertId() const {
  return sqlite3_last_insert_rowid(db_);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE itself, without those removed by a
// cascade.
int Session::changes() const {
  return sqlite3_changes(db_);
}

// For example, read 7 with ownCommits 3 gives {7, 3}; after a joined write has run it gives {7,
// 4}.
ReadMark Session::readMark() const {
  if (readTransaction_ == 0 || writeBodies != 0) return {};
  return ReadMark{readTransaction_, ownCommits};
}

DWORD read(const std::function<DWORD(Session&)>& body) {
  return runTransaction(body, false);
}

DWORD write(const std::function<DWORD(Session&)>& body) {
  return runTransaction(body, true);
}

// Opens the database if needed, so that a moved root shows in the number at once. If the open
// fails the number stays as it was.
std::uint64_t generation() {
  std::lock_guard lock(storeMutex);
  // Inside a transaction the connection must stay as it is, whatever the root says now.
  if (depth == 0) ensureOpen();
  return currentGeneration;
}

std::string databasePath() {
  return (pallux::fs::root() / "pallux.db").string();
}

void failAfterSteps(int steps) {
  std::lock_guard lock(storeMutex);
  stepsBeforeFault = steps < 0 ? -1 : steps;
}

// Must not be called from inside a body, whose statements would be finalized under it. The next
// open raises the generation, which makes registry handles opened before stale.
void close() {
  std::lock_guard lock(storeMutex);
  dropConnection();
}

}  // namespace pallux::store
