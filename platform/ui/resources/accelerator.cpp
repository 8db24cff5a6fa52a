// Accelerator tables and the keyboard state they read.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/loader/resource.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui {
namespace {

constexpr int kShift = 0x10;
constexpr int kControl = 0x11;
constexpr int kAlt = 0x12;
// Marks the last entry of a table in a resource. It is stripped from entries before they are
// stored, so CopyAcceleratorTable does not hand it back.
constexpr BYTE kLastEntry = 0x80;

struct AcceleratorTable {
  std::vector<ACCEL> entries;
};

base::HandleTable<AcceleratorTable>& tables() {
  static base::HandleTable<AcceleratorTable> table(0x78000000u);
  return table;
}

// An HACCEL is a table number cast to a pointer, as addTable() makes it, and must not be
// dereferenced. This turns it back into the number.
std::uint32_t valueOf(const void* handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

HACCEL addTable(std::vector<ACCEL> entries) {
  auto table = std::make_shared<AcceleratorTable>();
  table->entries = std::move(entries);
  return reinterpret_cast<HACCEL>(static_cast<std::uintptr_t>(tables().add(std::move(table))));
}

// Per thread: bit 7 down, bit 0 toggled, as GetKeyState reports them.
thread_local std::array<std::uint8_t, 256> keyState{};

// Reads the calling thread's state, which is brought up to date by noteKeyMessage() as that thread
// removes key messages from its queue.
bool down(int key) {
  return (keyState[static_cast<std::size_t>(key)] & 0x80) != 0;
}

// Sends WM_COMMAND for the first entry that fits the message and returns 1, or returns 0 when none
// does. Modifiers must match exactly: an entry for Ctrl+S (key 0x53, FVIRTKEY and FCONTROL) fits a
// key-down of 0x53 with Ctrl held, but not with Shift or Alt held as well.
int translate(HWND hwnd, HACCEL handle, const MSG* msg) {
  auto table = tables().get(valueOf(handle));
  if (table == nullptr) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  if (msg == nullptr) return 0;
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  // The context code (bit 29) says Alt was down for the system key messages.
  bool alt = (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR)
                 ? (msg->lParam & (1 << 29)) != 0
                 : down(kAlt);
  bool shift = down(kShift);
  bool control = down(kControl);
  for (const ACCEL& a : table->entries) {
    bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
    // Virtual key entries are tried only against key-down messages and character entries only
    // against character messages, because the same number means different keys in the two sets.
    if (virtualKey != keyDown || a.key != static_cast<WORD>(msg->wParam)) continue;
    if (((a.fVirt & FALT) != 0) != alt) continue;
    // A character entry skips this test, since Shift and Ctrl have already shaped the character it
    // is compared with.
    if (virtualKey &&
        (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != control))
      continue;
    // The 1 in the high word tells the window that the command came from an accelerator: command
    // 40 arrives as 0x10028. The result is 1 whatever the handler answers, so the caller knows not
    // to dispatch the key too.
    SendMessageA(hwnd, WM_COMMAND, (WPARAM{1} << 16) | a.cmd, 0);
    return 1;
  }
  return 0;
}

// With a null buffer the result is the table's size, so a caller can ask first and then allocate.
// Otherwise it is the number copied: room for 2 in a table of 5 gives 2, and a negative count
// gives 0.
int copyTable(HACCEL handle, LPACCEL entries, int count) {
  auto table = tables().get(valueOf(handle));
  if (table == nullptr) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  if (entries == nullptr) return static_cast<int>(table->entries.size());
  std::size_t n =
      std::min<std::size_t>(table->entries.size(), count < 0 ? 0 : static_cast<std::size_t>(count));
  std::copy_n(table->entries.begin(), n, entries);
  return static_cast<int>(n);
}

// Works on a copy, so the caller's array is left unchanged and may be freed afterwards.
HACCEL createTable(LPACCEL entries, int count) {
  if (entries == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<ACCEL> copy(entries, entries + count);
  for (auto& a : copy) a.fVirt &= static_cast<BYTE>(~kLastEntry);
  return addTable(std::move(copy));
}

}  // namespace

namespace detail {

// Called by the queue when a message is removed. Starting from 0, a press gives 0x81, auto-repeat
// leaves 0x81, the release gives 0x01 and the next press gives 0x80.
void noteKeyMessage(const MSG& msg) {
  bool pressed = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  bool released = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (!pressed && !released) return;
  auto key = static_cast<std::size_t>(msg.wParam & 0xFF);
  std::uint8_t& state = keyState[key];
  if (pressed) {
    // The toggle flips only when the key goes from up to down; otherwise the repeats of a held key
    // would keep flipping it.
    if ((state & 0x80) == 0) state ^= 1;
    state |= 0x80;
  } else {
    state &= 0x7F;
  }
  // The left and right Shift, Ctrl and Alt keys (0xA0 to 0xA5) stand for the plain ones too.
  if (key >= 0xA0 && key <= 0xA5) {
    // Each left and right pair shares one plain key: 0xA0 and 0xA1 give 0x10, 0xA2 and 0xA3 give
    // 0x11, 0xA4 and 0xA5 give 0x12.
    std::size_t plain = kShift + (key - 0xA0) / 2;
    keyState[plain] = static_cast<std::uint8_t>((keyState[plain] & 1) | (state & 0x80));
  }
}

}  // namespace detail

std::size_t acceleratorTableCount() {
  return tables().size();
}

}  // namespace pallux::ui

SHORT WINAPI GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::uint8_t state = pallux::ui::keyState[static_cast<std::size_t>(virtualKey)];
  // A key that is down fills the whole high byte, so the result is negative and callers may test
  // either the sign or the top bit: state 0x81 becomes 0xFF81.
  return static_cast<SHORT>(((state & 0x80) != 0 ? 0xFF80 : 0) | (state & 1));
}

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
  auto found = pallux::loader::findResourceBytes(instance, name, RT_ACCELERATOR);
  if (!found) return nullptr;
  std::vector<ACCEL> entries;
  // Records are 8 bytes, with the flags at 0, the key at 2 and the command at 4. Reading stops at
  // the marked last entry or when less than a full record is left, so 20 unmarked bytes give two
  // entries.
  for (std::size_t at = 0; at + 8 <= found.size; at += 8) {
    const std::uint8_t* e = found.data + at;
    ACCEL a{};
    a.fVirt = static_cast<BYTE>(e[0] & ~pallux::ui::kLastEntry);
    a.key = pallux::base::loadLe16(e + 2);
    a.cmd = pallux::base::loadLe16(e + 4);
    entries.push_back(a);
    if (e[0] & pallux::ui::kLastEntry) break;
  }
  if (entries.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return pallux::ui::addTable(std::move(entries));
}

HACCEL WINAPI LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  // Must live until LoadAcceleratorsA returns, in case the narrowed name points into it.
  std::string storage;
  return LoadAcceleratorsA(instance, pallux::loader::narrowResourceName(name, &storage));
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count) {
  return pallux::ui::createTable(entries, count);
}

HACCEL WINAPI CreateAcceleratorTableW(LPACCEL entries, int count) {
  return pallux::ui::createTable(entries, count);
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL table) {
  // A second destroy of the same handle finds nothing to remove and fails.
  if (pallux::ui::tables().remove(pallux::ui::valueOf(table)) == nullptr) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int WINAPI CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
  return pallux::ui::copyTable(table, entries, count);
}

int WINAPI CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
  return pallux::ui::copyTable(table, entries, count);
}

int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
  return pallux::ui::translate(hwnd, table, msg);
}

int WINAPI TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  return pallux::ui::translate(hwnd, table, msg);
}
