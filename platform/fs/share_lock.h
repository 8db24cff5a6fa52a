// Windows share modes across threads and processes, on open file description (OFD) locks that
// die with the descriptor. Each open marks what it accesses and what it denies on bytes far
// past any real data; a new open checks the marks of the others under one guard lock.
// Internal to platform/fs.
#pragma once

namespace pallux::fs::share {

constexpr unsigned kRead = 1;
constexpr unsigned kWrite = 2;
constexpr unsigned kDelete = 4;

// Serialises the check-and-mark step of every open (all processes on one root).
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  int fd_ = -1;
};

// True when an open of `fd` with this access and this deny set (each kRead|kWrite|kDelete)
// conflicts with another open of the same file. Call under a Guard.
bool conflicts(int fd, unsigned access, unsigned deny);
// Marks the open; false when the marks cannot be taken (the descriptor is then unshared).
bool mark(int fd, unsigned access, unsigned deny);

}  // namespace pallux::fs::share
