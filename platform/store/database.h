// The platform store: one SQLite database, ROOT/pallux.db, shared by the registry and the
// spooler of every process on this root. Each process keeps one connection behind a lock and
// reopens it when the root changes (tests move the root) or after a fork. Reads run in a
// snapshot transaction, writes in BEGIN IMMEDIATE transactions retried while another process
// holds the write lock, so a writer that dies leaves either the old or the new state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pallux::store {

// A database failure inside a transaction body; the transaction is rolled back and the
// failure becomes a Windows code at the read()/write() boundary.
struct StoreFailure {
  int sqliteCode;
};

// A cached prepared statement, reset and unbound when it goes out of scope.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bindBlob(int index, const void* data, std::size_t size);
  Statement& bindNull(int index);

  // True when a row is ready, false when done; throws StoreFailure on an error.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

// What changed the database since some moment: commits by other connections (SQLite's data
// version, as of this transaction's snapshot) and this process's own commits.
struct ChangeStamp {
  std::int64_t dataVersion = -1;
  std::uint64_t ownCommits = 0;
  bool operator==(const ChangeStamp&) const = default;
};

// What a read transaction sees, as a value: two equal marks taken by bodies of the same read
// transaction mean the same data. A read transaction holds other connections' commits back, so
// only this process's own writes move it; while a write body runs there is no mark (0), as the
// body's own statements change what it reads.
struct ReadMark {
  std::uint64_t transaction = 0;
  std::uint64_t ownCommits = 0;
  bool valid() const { return transaction != 0; }
  bool operator==(const ReadMark&) const = default;
};

// The connection as a transaction body sees it.
class Session {
 public:
  ChangeStamp changeStamp();
  ReadMark readMark() const;
  explicit Session(sqlite3* db, std::uint64_t readTransaction = 0)
      : db_(db), readTransaction_(readTransaction) {}
  // The statement for this SQL text, prepared once per connection.
  Statement prepare(const char* sql);
  void exec(const char* sql);
  std::int64_t lastInsertId() const;
  int changes() const;

 private:
  sqlite3* db_;
  std::uint64_t readTransaction_;  // 0 for a write transaction
};

// Runs body in a read transaction. The body returns a Windows code; a database failure gives
// ERROR_CANTREAD.
PALLUX_API DWORD read(const std::function<DWORD(Session&)>& body);
// Runs body in a write transaction, committed when it returns 0 and rolled back otherwise.
// A database failure gives ERROR_CANTWRITE (ERROR_DISK_FULL when the disk is full).
PALLUX_API DWORD write(const std::function<DWORD(Session&)>& body);

// Changes each time the process opens a database (a new root): handles that name rows of an
// older database are stale.
PALLUX_API std::uint64_t generation();

// The path of the database file of the current root.
PALLUX_API std::string databasePath();

// Closes the connection (the next call reopens it). For tests and for programs about to exit.
PALLUX_API void close();

// Fault seam for tests: after `steps` more statement steps succeed, the next one fails as an
// I/O error would (and the transaction is rolled back). A negative count turns it off.
PALLUX_API void failAfterSteps(int steps);

}  // namespace pallux::store
