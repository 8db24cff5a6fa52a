// Menus: the menu table, the item calls, menu templates and the pop-up menu on Qt.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/loader/resource.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/resources/menu_qt.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui {
namespace {

struct MenuItem {
  // MFT_STRING is 0, so a text item is recognised by the absence of the bitmap, owner-draw and
  // separator bits, not by a bit of its own.
  UINT type = MFT_STRING;
  UINT state = 0;
  // The command sent when the item is chosen. An item with a submenu is looked up by the submenu's
  // handle instead, whatever stands here.
  UINT id = 0;
  // A handle, not a pointer: the submenu can be destroyed on its own, so each use looks it up
  // again and must cope with not finding it.
  HMENU subMenu = nullptr;
  std::u16string text;
  // The application's own value, stored and given back without being interpreted.
  ULONG_PTR data = 0;
  HBITMAP bitmap = nullptr;
};

struct MenuObject {
  std::vector<MenuItem> items;
  bool popup = false;
};

// One lock for every menu: calls are short and may walk from a menu into its submenus.
std::recursive_mutex& menuMutex() {
  // Recursive because locked calls nest: InsertMenuW holds it while insertItem() takes it again,
  // and setInfo() does the same.
  static std::recursive_mutex mutex;
  return mutex;
}

base::HandleTable<MenuObject>& menus() {
  static base::HandleTable<MenuObject> table(0x70000000u);
  return table;
}

std::uint32_t valueOf(const void* handle) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}
HMENU toMenu(std::uint32_t value) {
  return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(value));
}

// For calls where a bad handle is the caller's error, as it sets the last error. Code that merely
// follows a submenu asks menus() directly and leaves the last error alone.
std::shared_ptr<MenuObject> findMenu(HMENU menu) {
  auto object = menus().get(valueOf(menu));
  if (object == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return object;
}

HMENU newMenu(bool popup) {
  auto object = std::make_shared<MenuObject>();
  object->popup = popup;
  return toMenu(menus().add(std::move(object)));
}

void destroyTree(HMENU menu) {
  // The menu leaves the table before its submenus are visited. A menu that contains itself is thus
  // not found the second time, and the recursion ends. Handles already destroyed are passed over
  // the same way.
  auto object = menus().remove(valueOf(menu));
  if (object == nullptr) return;
  for (const auto& item : object->items)
    if (item.subMenu != nullptr) destroyTree(item.subMenu);
}

// The menu that holds the item and its index there. By command, submenus are searched too and a
// submenu's item is found by the submenu's handle as its id.
struct Found {
  std::shared_ptr<MenuObject> menu;
  // Holds only while menuMutex() stays locked, since any insertion or removal shifts the items.
  // The shared_ptr keeps the menu alive but does not freeze it.
  std::size_t index = 0;
};

std::optional<Found> findItem(const std::shared_ptr<MenuObject>& menu, UINT item, bool byPosition,
                              int depth = 0) {
  // A position counts in the given menu alone and never leads into a submenu.
  if (byPosition) {
    if (item >= menu->items.size()) return std::nullopt;
    return Found{menu, item};
  }
  if (depth > 32) return std::nullopt;  // a menu that holds itself
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& it = menu->items[i];
    if (it.subMenu == nullptr) {
      // Separators are passed over, as they commonly have id 0 and would otherwise answer a search
      // for command 0.
      if (it.id == item && (it.type & MFT_SEPARATOR) == 0) return Found{menu, i};
      continue;
    }
    // Depth first: everything inside a submenu is tried before the item that opens it, and before
    // later items of this menu. With duplicate ids the first in that order is found.
    if (auto sub = menus().get(valueOf(it.subMenu))) {
      if (auto found = findItem(sub, item, false, depth + 1)) return found;
    }
    if (valueOf(it.subMenu) == item) return Found{menu, i};
  }
  return std::nullopt;
}

// Sets one of two errors, for a bad menu or a missing item. Callers hold menuMutex() before
// calling and as long as they use the result. MF_BYCOMMAND is 0, so the position bit alone
// decides.
std::optional<Found> locate(HMENU menu, UINT item, UINT flags) {
  auto object = findMenu(menu);
  if (object == nullptr) return std::nullopt;
  auto found = findItem(object, item, (flags & MF_BYPOSITION) != 0);
  if (!found) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return found;
}

// The MF_ flags of an item as GetMenuState gives them.
UINT flagsOf(const MenuItem& item) {
  // The radio type bit is left out; that the item is checked still shows through MF_CHECKED.
  UINT flags = (item.type & ~MFT_RADIOCHECK) |
               (item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT));
  if (item.subMenu != nullptr) flags |= MF_POPUP;
  return flags;
}

// An item from the flags of InsertMenu / AppendMenu / ModifyMenu.
std::optional<MenuItem> itemFromFlags(UINT flags, UINT_PTR newItem, const char16_t* text) {
  MenuItem item;
  // One flags word carries type, state and the way of addressing. It is split here, and
  // MF_BYPOSITION and MF_POPUP end up in neither part.
  item.type = flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK |
                       MF_RIGHTJUSTIFY);
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  if ((flags & MF_POPUP) != 0) {
    item.subMenu = reinterpret_cast<HMENU>(newItem);
    // A popup must exist when the item is made. Callers hold the lock, so it cannot vanish before
    // the item is inserted.
    if (menus().get(valueOf(item.subMenu)) == nullptr) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return std::nullopt;
    }
    item.id = static_cast<UINT>(newItem);
  } else {
    item.id = static_cast<UINT>(newItem);
  }
  // The type decides what the text argument means: nothing for a separator, a bitmap handle, the
  // application's value for owner-draw, or else a string. When several bits are set, the earlier
  // branch wins.
  if ((item.type & MF_SEPARATOR) != 0) {
    item.id = 0;
  } else if ((item.type & MF_BITMAP) != 0) {
    item.bitmap = reinterpret_cast<HBITMAP>(const_cast<char16_t*>(text));
  } else if ((item.type & MF_OWNERDRAW) != 0) {
    item.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (text != nullptr) {
    item.text = text;
  }
  return item;
}

BOOL insertItem(HMENU menu, UINT position, UINT flags, MenuItem item) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  if (object == nullptr) return FALSE;
  if ((flags & MF_BYPOSITION) != 0) {
    // Any position past the end means append. AppendMenuW relies on it by passing -1, which is
    // 0xFFFFFFFF as unsigned.
    std::size_t at = position >= object->items.size() ? object->items.size() : position;
    object->items.insert(object->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
  }
  // The command may turn up in a submenu; the new item then goes into that submenu, ahead of the
  // one found.
  auto found = findItem(object, position, false);
  if (!found) {
    // Windows appends when the command is not there.
    object->items.push_back(std::move(item));
    return TRUE;
  }
  found->menu->items.insert(found->menu->items.begin() + static_cast<std::ptrdiff_t>(found->index),
                            std::move(item));
  return TRUE;
}

std::u16string widen(LPCSTR text) {
  return text == nullptr ? std::u16string() : base::ansiToWide(text);
}

// The text argument of the A calls: a string only for string items.
template <typename F>
BOOL withText(UINT flags, LPCSTR text, F call) {
  // For these types the pointer is a handle or a plain value, so it passes through unread;
  // converting it as a string would follow an address that may not exist.
  if ((flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)) != 0 || text == nullptr)
    return call(reinterpret_cast<LPCWSTR>(text));
  // The converted text lives until call() returns, which is enough because the item takes its own
  // copy.
  std::u16string wide = widen(text);
  return call(wide.c_str());
}

// Declared without a body, so getInfo() works just with the two structures specialised below.
template <typename Info>
void copyText(const std::u16string& text, Info* info);

// Windows copies at most cch - 1 characters and sets cch to the text's length.
template <>
void copyText(const std::u16string& text, MENUITEMINFOW* info) {
  // On entry cch is the size of the buffer, on return the full length. "Open" with cch 3 copies
  // "Op" and a terminator, then reports 4, so the caller can tell that the text was cut.
  if (info->dwTypeData != nullptr && info->cch > 0) {
    std::size_t n = std::min<std::size_t>(text.size(), info->cch - 1);
    std::copy_n(text.data(), n, info->dwTypeData);
    info->dwTypeData[n] = 0;
  }
  // Set even without a buffer, so a first call with a null pointer can ask how much room is
  // needed.
  info->cch = static_cast<UINT>(text.size());
}

template <>
void copyText(const std::u16string& text, MENUITEMINFOA* info) {
  // Converted before anything is measured, because lengths here count bytes, which differ from
  // characters in a double-byte code page.
  std::string ansi = base::wideToAnsi(text);
  if (info->dwTypeData != nullptr && info->cch > 0) {
    std::size_t n = std::min<std::size_t>(ansi.size(), info->cch - 1);
    std::copy_n(ansi.data(), n, info->dwTypeData);
    info->dwTypeData[n] = 0;
  }
  info->cch = static_cast<UINT>(ansi.size());
}

template <typename Info>
BOOL getInfo(HMENU menu, UINT item, BOOL byPosition, Info* info) {
  // A structure that ends before hbmpItem is accepted too, for callers built with the shorter
  // layout. That last field is touched only when cbSize covers the whole structure.
  if (info == nullptr || info->cbSize < offsetof(Info, hbmpItem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!found) return FALSE;
  const MenuItem& it = found->menu->items[found->index];
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.subMenu;
  // No check-mark bitmaps are kept with an item, so both are reported as null, which stands for
  // the default marks.
  if (info->fMask & MIIM_CHECKMARKS) info->hbmpChecked = info->hbmpUnchecked = nullptr;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & MIIM_BITMAP && info->cbSize >= sizeof(Info)) info->hbmpItem = it.bitmap;
  // MIIM_TYPE is the older mask that asks for type and text together. For an item without text it
  // reports length 0, while MIIM_STRING alone leaves cch as it was.
  if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
    if ((it.type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) == 0)
      copyText(it.text, info);
    else if (info->fMask & MIIM_TYPE)
      info->cch = 0;
  }
  return TRUE;
}

template <typename Info>
std::u16string textOf(const Info* info);
// The text is read up to its terminator; cch is not consulted when an item is set.
template <>
std::u16string textOf(const MENUITEMINFOW* info) {
  return info->dwTypeData == nullptr ? std::u16string() : std::u16string(info->dwTypeData);
}
template <>
std::u16string textOf(const MENUITEMINFOA* info) {
  return widen(info->dwTypeData);
}

// Applies the fields the mask names.
template <typename Info>
bool applyInfo(const Info* info, MenuItem* it) {
  // Checked before any field is written, so a bad submenu handle leaves the item exactly as it
  // was.
  if (info->fMask & MIIM_SUBMENU) {
    if (info->hSubMenu != nullptr && menus().get(valueOf(info->hSubMenu)) == nullptr) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    it->subMenu = info->hSubMenu;
  }
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) it->type = info->fType;
  if (info->fMask & MIIM_STATE) it->state = info->fState;
  if (info->fMask & MIIM_ID) it->id = info->wID;
  if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
  if (info->fMask & MIIM_BITMAP && info->cbSize >= sizeof(Info)) it->bitmap = info->hbmpItem;
  // Taken after the type was updated, so the new type decides whether MIIM_TYPE brings a string.
  // MIIM_STRING sets the text whatever the type.
  bool textual = (it->type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) == 0;
  if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && textual))
    it->text = textOf(info);
  return true;
}

template <typename Info>
BOOL setInfo(HMENU menu, UINT item, BOOL byPosition, const Info* info, bool insert) {
  if (info == nullptr || info->cbSize < offsetof(Info, hbmpItem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(menuMutex());
  if (insert) {
    // Fields the mask does not name keep the defaults of a new item: an enabled, unchecked string
    // with id 0.
    MenuItem it;
    if (!applyInfo(info, &it)) return FALSE;
    return insertItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, std::move(it));
  }
  auto found = locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!found) return FALSE;
  // Edits the item in place under the lock, so fields outside the mask keep their values.
  return applyInfo(info, &found->menu->items[found->index]) ? TRUE : FALSE;
}

// --- templates -------------------------------------------------------------------------------

class TemplateReader {
 public:
  // Borrows the bytes, which must stay valid until read() returns; item texts are copied out on
  // the way.
  TemplateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Parses the header, then one of two item formats by version: 0 for plain(), 1 for extended().
  // Any other version fails like damaged data, and no half-built menu is returned.
  HMENU read() {
    if (size_ < 4) return fail();
    std::uint16_t version = u16(0);
    std::uint16_t offset = u16(2);
    HMENU menu = CreateMenu();
    bool ok = false;
    if (version == 0) {
      // The offset counts from the end of the 4-byte header, so an offset of 4 puts the first item
      // at byte 8.
      at_ = 4 + std::size_t{offset};
      ok = plain(menu, 0);
    } else if (version == 1) {
      at_ = 4 + std::size_t{offset};
      ok = extended(menu, 0);
    }
    if (!ok) {
      // Destroys the items read so far along with their submenus. fail() comes afterwards so that
      // its error code is the one left standing.
      DestroyMenu(menu);
      return fail();
    }
    return menu;
  }

 private:
  HMENU fail() {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Tests the position first, as an offset from the header can lie past the end; subtracting then
  // would wrap to a huge number. With size 10 and position 12 it is false.
  bool has(std::size_t n) const { return at_ <= size_ && size_ - at_ >= n; }
  // Neither reader checks bounds: each call needs a has() for the bytes before it.
  std::uint16_t u16(std::size_t at) const { return base::loadLe16(data_ + at); }
  std::uint32_t u32(std::size_t at) const { return base::loadLe32(data_ + at); }
  // Reads UTF-16 up to its zero and leaves at_ just behind it. Text that runs to the end of the
  // data without a terminator fails the whole template.
  bool text(std::u16string* out) {
    while (true) {
      if (!has(2)) return false;
      char16_t c = u16(at_);
      at_ += 2;
      if (c == 0) return true;
      out->push_back(c);
    }
  }

  bool plain(HMENU menu, int depth) {
    // Bounds the recursion, so deeply nested data cannot use up the stack.
    if (depth > 16) return false;
    while (true) {
      if (!has(2)) return false;
      std::uint16_t flags = u16(at_);
      at_ += 2;
      MenuItem item;
      // An item that opens a submenu has no id word in this format; its text follows the flags
      // directly.
      if ((flags & MF_POPUP) == 0) {
        if (!has(2)) return false;
        item.id = u16(at_);
        at_ += 2;
      }
      if (!text(&item.text)) return false;
      item.type = flags & (MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
      // Bit 0x80 marks the last item of a level here, while the same bit means highlighted in an
      // item's state, so it must not be taken over.
      item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
      // The format has no separator flag in use here: an item with id 0, no text and no flags
      // stands for one. The end mark is masked out, since a separator may come last.
      if ((flags & MF_POPUP) == 0 && item.id == 0 && item.text.empty() && (flags & ~0x80u) == 0)
        item.type |= MFT_SEPARATOR;
      if ((flags & MF_POPUP) != 0) {
        item.subMenu = CreatePopupMenu();
        // Uses the handle as id, just as itemFromFlags() does for a popup.
        item.id = valueOf(item.subMenu);
        // The submenu's items follow its own entry directly, so the recursion moves at_ on to the
        // next item of this level.
        if (!plain(item.subMenu, depth + 1)) {
          // The submenu is not attached to its parent yet, so destroying the parent in read()
          // would miss it.
          DestroyMenu(item.subMenu);
          return false;
        }
      }
      append(menu, std::move(item));
      // The flag is tested after the item was appended, as the marked item still belongs to the
      // menu.
      if (flags & 0x80) return true;
    }
  }

  bool extended(HMENU menu, int depth) {
    if (depth > 16) return false;
    while (true) {
      // Items start on 4-byte boundaries counted from the template's start. Adding 3 and clearing
      // the two low bits rounds up: 21 becomes 24, and 24 stays.
      at_ = (at_ + 3) & ~std::size_t{3};
      // The fixed part is three 32-bit values, type, state and id, and one word of flags: 14
      // bytes.
      if (!has(14)) return false;
      MenuItem item;
      item.type = u32(at_);
      item.state = u32(at_ + 4);
      item.id = u32(at_ + 8);
      std::uint16_t flags = u16(at_ + 12);
      at_ += 14;
      if (!text(&item.text)) return false;
      // The text has any length, so the position is rounded again before the help id or the next
      // item.
      at_ = (at_ + 3) & ~std::size_t{3};
      if (flags & 0x01) {
        if (!has(4)) return false;
        // Skipped, not stored; it is present just for items that open a submenu.
        at_ += 4;  // help id
        item.subMenu = CreatePopupMenu();
        if (!extended(item.subMenu, depth + 1)) {
          DestroyMenu(item.subMenu);
          return false;
        }
      }
      append(menu, std::move(item));
      if (flags & 0x80) return true;
    }
  }

  static void append(HMENU menu, MenuItem item) {
    std::lock_guard lock(menuMutex());
    // Takes the lock for one item at a time. Nobody else knows the new menu's handle while it is
    // being read, so no longer lock is needed.
    if (auto object = menus().get(valueOf(menu))) object->items.push_back(std::move(item));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// --- the pop-up menu on Qt -------------------------------------------------------------------

struct Tracking {
  HWND owner;
  // False when the caller passed TPM_NONOTIFY; WM_INITMENUPOPUP is then not sent for the menu or
  // its submenus.
  bool notify;
  // Goes into the high word of the message's LPARAM. True at most for the outermost menu, as
  // fill() passes false on to submenus.
  bool systemMenu;
};

// Declared ahead because the two functions call each other: prepare() fills a menu when it is
// shown, and fill() prepares each submenu.
void fill(QMenu* qmenu, HMENU menu, const Tracking& tracking);

// Each menu asks its owner to prepare it and is then built from the menu as it is now.
void prepare(QMenu* qmenu, HMENU menu, int index, const Tracking& tracking) {
  // Passing qmenu as context ties the connection to its life. The menu is captured by handle, so
  // one destroyed in the meantime simply leaves the QMenu empty.
  QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, menu, index, tracking] {
    // Sent, not posted: the owner can change items or their state before the lines below read
    // them. The index takes the low word, so position 2 in a system menu gives 0x10002.
    if (tracking.notify)
      SendMessageA(tracking.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                   static_cast<LPARAM>(static_cast<WORD>(index)) |
                       (tracking.systemMenu ? LPARAM{1} << 16 : 0));
    // Drops the entries of the previous showing, which would otherwise appear twice when the menu
    // opens again.
    qmenu->clear();
    fill(qmenu, menu, tracking);
  });
}

QString qtText(const std::u16string& text) {
  // The length is given, so the text need not be terminated. An & passes unchanged, since Qt marks
  // the access key with it as Windows does.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void fill(QMenu* qmenu, HMENU menu, const Tracking& tracking) {
  // The items are copied under the lock and the Qt entries built from the copy, so the lock is not
  // held while Qt code runs.
  std::vector<MenuItem> items;
  {
    std::lock_guard lock(menuMutex());
    auto object = menus().get(valueOf(menu));
    if (object == nullptr) return;
    items = object->items;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.type & MFT_SEPARATOR) {
      qmenu->addSeparator();
      continue;
    }
    if (item.subMenu != nullptr) {
      // The submenu is created empty and filled when it opens. That lets its owner prepare it in
      // time, and a menu that contains itself does not build forever.
      QMenu* sub = qmenu->addMenu(qtText(item.text));
      sub->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
      prepare(sub, item.subMenu, static_cast<int>(i),
              Tracking{tracking.owner, tracking.notify, false});
      continue;
    }
    QAction* action = qmenu->addAction(qtText(item.text));
    // The command id travels with the action; trackQtMenu() reads it back from the one chosen.
    action->setData(QVariant::fromValue(static_cast<uint>(item.id)));
    // Windows tells grayed from disabled, Qt has one state: either bit makes the entry
    // unavailable.
    action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
    if (item.state & MF_CHECKED) {
      // Must come before setChecked(), which has no effect on an action that is not checkable.
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (item.state & MF_DEFAULT) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
    }
  }
}

// Checks the menu, the owner and Qt before anything is shown, each with an error of its own. It
// then blocks until the menu closes.
BOOL track(HMENU menu, UINT flags, int x, int y, HWND owner) {
  if (menus().get(valueOf(menu)) == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!ensureQtApplication()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  UINT id = detail::trackQtMenu(menu, owner, QPoint(x, y), (flags & TPM_NONOTIFY) == 0, false);
  // The caller gets the command as the result, 0 if nothing was chosen, and no WM_COMMAND goes
  // out.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  // Posted, so the owner handles the command after this call has returned. Closing the menu
  // without a choice still counts as success.
  if (id != 0) PostMessageA(owner, WM_COMMAND, id, 0);
  return TRUE;
}

}  // namespace

namespace detail {

// Fills nothing yet: the QMenu gets its items each time it is about to show, always with a message
// to the owner first.
void attachQtMenu(QMenu* qmenu, HMENU menu, int index, HWND owner, bool systemMenu) {
  prepare(qmenu, menu, index, Tracking{owner, true, systemMenu});
}

UINT trackQtMenu(HMENU menu, HWND owner, QPoint at, bool notify, bool systemMenu) {
  QMenu qmenu(widgetOf(owner));
  prepare(&qmenu, menu, 0, Tracking{owner, notify, systemMenu});
  // Runs its own event loop until the menu closes. The chosen action belongs to the QMenu or a
  // submenu, so its id has to be read before qmenu goes out of scope.
  QAction* chosen = qmenu.exec(at);
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

// Fills at once, sends no message for this menu and does not clear what qmenu already holds. Its
// submenus do notify the owner when they open.
void fillQtMenu(QMenu* qmenu, HMENU menu, HWND owner) {
  fill(qmenu, menu, Tracking{owner, true, false});
}

}  // namespace detail

// Counts every menu in the table, submenus included, so a menu with two submenus counts as three.
std::size_t menuCount() {
  return menus().size();
}

}  // namespace pallux::ui

using namespace pallux::ui;  // NOLINT: the calls below are this file's own

HMENU WINAPI CreateMenu() {
  return newMenu(false);
}

HMENU WINAPI CreatePopupMenu() {
  return newMenu(true);
}

BOOL WINAPI DestroyMenu(HMENU menu) {
  std::lock_guard lock(menuMutex());
  // Tests the handle first for the error code, as destroyTree() passes over unknown handles
  // silently.
  if (findMenu(menu) == nullptr) return FALSE;
  destroyTree(menu);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) {
  // Asks the table directly, so a negative answer does not change the last error.
  return menus().get(valueOf(menu)) != nullptr;
}

HMENU WINAPI LoadMenuIndirectW(const void* menuTemplate) {
  if (menuTemplate == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No size comes with the template: it is read as far as its items go.
  return TemplateReader(static_cast<const std::uint8_t*>(menuTemplate), SIZE_MAX / 2).read();
}

HMENU WINAPI LoadMenuIndirectA(const void* menuTemplate) {
  // Template text is UTF-16 in both variants, so there is nothing to convert.
  return LoadMenuIndirectW(menuTemplate);
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name) {
  auto found = pallux::loader::findResourceBytes(instance, name, RT_MENU);
  if (!found) return nullptr;
  // The reader works on the resource's bytes in place and copies what it keeps, so the menu does
  // not depend on the module afterwards.
  return TemplateReader(found.data, found.size).read();
}

HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  std::string storage;
  return LoadMenuA(instance, pallux::loader::narrowResourceName(name, &storage));
}

BOOL WINAPI InsertMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  // Spans the check of a submenu handle and the insertion, so another thread cannot destroy the
  // submenu in between.
  std::lock_guard lock(menuMutex());
  auto made = itemFromFlags(flags, newItem, text);
  if (!made) return FALSE;
  return insertItem(menu, item, flags, std::move(*made));
}

BOOL WINAPI InsertMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR newItem, LPCSTR text) {
  return withText(flags, text,
                  [&](LPCWSTR wide) { return InsertMenuW(menu, item, flags, newItem, wide); });
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  // Position -1 becomes the largest unsigned value, which insertItem() takes as the end.
  return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, newItem, text);
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR text) {
  return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, newItem, text);
}

BOOL WINAPI ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newItem, LPCWSTR text) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, flags);
  if (!found) return FALSE;
  // The new item is made before the old one is touched, so a bad submenu handle leaves both the
  // item and its present submenu intact.
  auto made = itemFromFlags(flags, newItem, text);
  if (!made) return FALSE;
  MenuItem& it = found->menu->items[found->index];
  // A submenu that is replaced by something else is destroyed, as DeleteMenu would.
  if (it.subMenu != nullptr && it.subMenu != made->subMenu) destroyTree(it.subMenu);
  // The application's value survives a change of text or type. Only an owner-draw item brings a
  // new one, through the text argument.
  made->data = (flags & MF_OWNERDRAW) != 0 ? made->data : it.data;
  it = std::move(*made);
  return TRUE;
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR newItem, LPCSTR text) {
  return withText(flags, text,
                  [&](LPCWSTR wide) { return ModifyMenuW(menu, item, flags, newItem, wide); });
}

// Takes out the item but leaves its submenu alive, so the caller can use it elsewhere or must
// destroy it. DeleteMenu destroys it as well.
BOOL WINAPI RemoveMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, flags);
  if (!found) return FALSE;
  found->menu->items.erase(found->menu->items.begin() + static_cast<std::ptrdiff_t>(found->index));
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, flags);
  if (!found) return FALSE;
  // Read before the erase, after which the index refers to the next item or to none.
  HMENU sub = found->menu->items[found->index].subMenu;
  found->menu->items.erase(found->menu->items.begin() + static_cast<std::ptrdiff_t>(found->index));
  if (sub != nullptr) destroyTree(sub);
  return TRUE;
}

// The structure's type selects the ANSI or wide text functions in setInfo(), so the A and W
// variants differ in nothing else.
BOOL WINAPI InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  return setInfo(menu, item, byPosition, info, true);
}
BOOL WINAPI InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  return setInfo(menu, item, byPosition, info, true);
}
BOOL WINAPI GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  return getInfo(menu, item, byPosition, info);
}
BOOL WINAPI GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  return getInfo(menu, item, byPosition, info);
}
BOOL WINAPI SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  return setInfo(menu, item, byPosition, info, false);
}
BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  return setInfo(menu, item, byPosition, info, false);
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, enable);
  if (!found) return -1;
  MenuItem& it = found->menu->items[found->index];
  // The same argument carries the new state and the way of addressing. MF_ENABLED is 0, so
  // enabling clears both bits; a grayed item that gets enabled returns MF_GRAYED.
  UINT previous = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, check);
  // Told apart from a real answer, which is either 0 or MF_CHECKED.
  if (!found) return static_cast<DWORD>(-1);
  MenuItem& it = found->menu->items[found->index];
  DWORD previous = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  if (object == nullptr) return FALSE;
  auto target = findItem(object, check, (flags & MF_BYPOSITION) != 0);
  auto low = findItem(object, first, (flags & MF_BYPOSITION) != 0);
  auto high = findItem(object, last, (flags & MF_BYPOSITION) != 0);
  // The range lies in one menu, the one that holds the first item.
  if (!target || !low || !high || low->menu != high->menu || target->menu != low->menu ||
      low->index > high->index) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // With positions 2 to 5 and 4 to be checked, item 4 gets the check and the radio type while 2, 3
  // and 5 lose their check. Their type is not changed.
  for (std::size_t i = low->index; i <= high->index; ++i) {
    MenuItem& it = low->menu->items[i];
    if (i == target->index) {
      it.state |= MF_CHECKED;
      it.type |= MFT_RADIOCHECK;
    } else {
      it.state &= ~MF_CHECKED;
    }
  }
  return TRUE;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  // A bad handle gives -1, so that it cannot be taken for an empty menu, which gives 0.
  return object == nullptr ? -1 : static_cast<int>(object->items.size());
}

UINT WINAPI GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  if (object == nullptr || position < 0 ||
      static_cast<std::size_t>(position) >= object->items.size())
    return static_cast<UINT>(-1);
  const MenuItem& it = object->items[static_cast<std::size_t>(position)];
  // An item that opens a submenu has no command to report and gives -1, the same as a bad
  // position.
  return it.subMenu != nullptr ? static_cast<UINT>(-1) : it.id;
}

int WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, flags);
  // Done before the result is tested, so the caller's buffer holds an empty string even when the
  // item is not found.
  if (text != nullptr && maxCount > 0) text[0] = 0;
  if (!found) return 0;
  const std::u16string& s = found->menu->items[found->index].text;
  if (text == nullptr || maxCount <= 0) return static_cast<int>(s.size());
  // One place is kept for the terminator: 10 characters with a maxCount of 5 copy 4 and return 4.
  // Without a buffer the full length was returned above.
  std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(maxCount) - 1);
  std::copy_n(s.data(), n, text);
  text[n] = 0;
  return static_cast<int>(n);
}

int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR text, int maxCount, UINT flags) {
  // The text is copied under the lock and converted after it is released; lengths below count
  // bytes of the ANSI text.
  std::u16string wide;
  {
    std::lock_guard lock(menuMutex());
    auto found = locate(menu, item, flags);
    if (text != nullptr && maxCount > 0) text[0] = 0;
    if (!found) return 0;
    wide = found->menu->items[found->index].text;
  }
  std::string s = pallux::base::wideToAnsi(wide);
  if (text == nullptr || maxCount <= 0) return static_cast<int>(s.size());
  std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(maxCount) - 1);
  // Never keep half of a double-byte character.
  std::size_t kept = 0;
  // Walks whole characters up to the limit. With room for 3 bytes and two double-byte characters,
  // the first is kept and the second would reach 4, so the copy ends at 2.
  while (kept < n) {
    std::size_t width = IsDBCSLeadByte(static_cast<BYTE>(s[kept])) ? 2 : 1;
    if (kept + width > n) break;
    kept += width;
  }
  std::copy_n(s.data(), kept, text);
  text[kept] = 0;
  return static_cast<int>(kept);
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(menuMutex());
  auto found = locate(menu, item, flags);
  if (!found) return static_cast<UINT>(-1);
  const MenuItem& it = found->menu->items[found->index];
  UINT state = flagsOf(it);
  // For a submenu the second byte is its number of items and the low byte the flags: 3 items give
  // 0x300 plus the flags. The count stops at 255 to stay within that byte.
  if (it.subMenu != nullptr) {
    auto sub = menus().get(valueOf(it.subMenu));
    UINT count =
        sub == nullptr ? 0 : static_cast<UINT>(std::min<std::size_t>(sub->items.size(), 255));
    return (count << 8) | (state & 0xFF);
  }
  return state;
}

HMENU WINAPI GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  if (object == nullptr || position < 0 ||
      static_cast<std::size_t>(position) >= object->items.size())
    return nullptr;
  // Null both for a plain item and for a bad position.
  return object->items[static_cast<std::size_t>(position)].subMenu;
}

BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  if (object == nullptr) return FALSE;
  // -1: no default item. Only items of this menu can be its default.
  std::optional<std::size_t> chosen;
  if (item != static_cast<UINT>(-1)) {
    for (std::size_t i = 0; i < object->items.size(); ++i) {
      // Ids are compared in this menu alone, without the descent into submenus that findItem()
      // makes; the first match is taken.
      bool match = byPosition ? i == item : object->items[i].id == item;
      if (match) {
        chosen = i;
        break;
      }
    }
    if (!chosen) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
  }
  // Starts after the item was found, so a failed call keeps the old default. Clearing the bit
  // elsewhere leaves at most one default; with -1 all are cleared.
  for (std::size_t i = 0; i < object->items.size(); ++i) {
    if (chosen && i == *chosen)
      object->items[i].state |= MF_DEFAULT;
    else
      object->items[i].state &= ~MF_DEFAULT;
  }
  return TRUE;
}

// Looks at this menu alone and does not follow the default into a submenu; the flags argument has
// no effect. Without a default the answer is -1.
UINT WINAPI GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
  std::lock_guard lock(menuMutex());
  auto object = findMenu(menu);
  if (object == nullptr) return static_cast<UINT>(-1);
  for (std::size_t i = 0; i < object->items.size(); ++i)
    if (object->items[i].state & MF_DEFAULT)
      return byPosition ? static_cast<UINT>(i) : object->items[i].id;
  return static_cast<UINT>(-1);
}

// The reserved value and the rectangle are not used; both tracking calls behave the same.
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return track(menu, flags, x, y, owner);
}

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS*) {
  return track(menu, flags, x, y, owner);
}
