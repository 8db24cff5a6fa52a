#include "platform/base/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/lasterror.h"

namespace {

struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  bool movable = false;
  UINT lockCount = 0;
  UINT flags = 0;
};

// Movable handles come from a range no allocator address ever has (a low page), and are
// never reused while the process runs.
constexpr std::uintptr_t kFirstMovableHandle = 0x10004;

std::mutex mutex;
std::map<std::uintptr_t, Block>& blocks() {
  static std::map<std::uintptr_t, Block> map;
  return map;
}
std::uintptr_t nextMovable = kFirstMovableHandle;

std::uintptr_t key(LPCVOID p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

Block* find(HGLOBAL mem) {
  auto it = blocks().find(key(mem));
  return it == blocks().end() ? nullptr : &it->second;
}

void* allocate(SIZE_T bytes, bool zero) {
  // A zero-size request still yields a unique address.
  void* p = zero ? std::calloc(bytes != 0 ? bytes : 1, 1) : std::malloc(bytes != 0 ? bytes : 1);
  return p;
}

constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT |
                             GMEM_MODIFY | GMEM_DISCARDABLE | GMEM_SHARE;

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~kKnownFlags) != 0 || (flags & GMEM_MODIFY) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* data = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool movable = (flags & GMEM_MOVEABLE) != 0;
  std::lock_guard lock(mutex);
  std::uintptr_t handle = movable ? nextMovable : key(data);
  if (movable) nextMovable += 4;
  blocks()[handle] = Block{data, bytes, movable, 0, flags & (GMEM_DISCARDABLE | GMEM_SHARE)};
  return reinterpret_cast<HGLOBAL>(handle);
}

namespace {

// Runs f on the block of a handle under the lock; an unknown handle gives `failed` and 6.
template <typename T, typename F>
T withBlock(HGLOBAL mem, T failed, F f) {
  std::lock_guard lock(mutex);
  Block* b = find(mem);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failed;
  }
  return f(*b);
}

}  // namespace

LPVOID WINAPI GlobalLock(HGLOBAL mem) {
  return withBlock(mem, static_cast<LPVOID>(nullptr), [](Block& b) {
    if (b.movable && b.lockCount < GMEM_LOCKCOUNT) ++b.lockCount;
    return b.data;
  });
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
  return withBlock(mem, FALSE, [](Block& b) {
    if (!b.movable) return TRUE;  // fixed blocks are always "locked"
    if (b.lockCount == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--b.lockCount > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
  });
}

SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
  return withBlock(mem, SIZE_T{0}, [](Block& b) { return b.size; });
}

UINT WINAPI GlobalFlags(HGLOBAL mem) {
  return withBlock(mem, GMEM_INVALID_HANDLE, [](Block& b) { return b.lockCount | b.flags; });
}

HGLOBAL WINAPI GlobalHandle(LPCVOID mem) {
  std::lock_guard lock(mutex);
  for (auto& [handle, b] : blocks()) {
    if (b.data == mem) return reinterpret_cast<HGLOBAL>(handle);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  std::lock_guard lock(mutex);
  auto it = blocks().find(key(mem));
  if (it == blocks().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  std::free(it->second.data);
  blocks().erase(it);
  return nullptr;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  if ((flags & ~kKnownFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(mutex);
  auto it = blocks().find(key(mem));
  if (it == blocks().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Block& b = it->second;
  if ((flags & GMEM_MODIFY) != 0) {
    // Only the attributes change; a fixed block may become movable under a new handle.
    b.flags = (b.flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    if (!b.movable && (flags & GMEM_MOVEABLE) != 0) {
      Block moved = b;
      moved.movable = true;
      blocks().erase(it);
      std::uintptr_t handle = nextMovable;
      nextMovable += 4;
      blocks()[handle] = moved;
      return reinterpret_cast<HGLOBAL>(handle);
    }
    return mem;
  }
  // A fixed block, or a locked movable one, may move only when GMEM_MOVEABLE allows it.
  bool mayMove =
      b.movable ? (b.lockCount == 0 || (flags & GMEM_MOVEABLE) != 0) : (flags & GMEM_MOVEABLE) != 0;
  if (bytes <= b.size) {
    if (bytes == b.size) return mem;
    b.size = bytes;  // shrinking in place keeps the address
    return mem;
  }
  if (!mayMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* data = std::realloc(b.data, bytes);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) != 0)
    std::memset(static_cast<char*>(data) + b.size, 0, bytes - b.size);
  b.size = bytes;
  if (b.movable) {
    b.data = data;
    return mem;
  }
  // A fixed block's handle is its address: it moves with it.
  Block moved = b;
  moved.data = data;
  blocks().erase(it);
  blocks()[key(data)] = moved;
  return reinterpret_cast<HGLOBAL>(data);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  return GlobalAlloc(flags, bytes);
}

HLOCAL WINAPI LocalFree(HLOCAL mem) {
  return GlobalFree(mem);
}
