// Menus built, changed and queried without any window; menus and accelerator tables loaded from
// another module's resources; the pop-up menu driven as a user would; accelerators dispatching
// their commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/tests/modules/loadertest_ids.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/resources/winmenu.h"
#include "platform/ui/tests/resources/qt_support.h"

namespace {

// The buffer starts full of 0x7F, and the result is cut by the count the call returns, so a wrong
// count or a missing write shows up in the comparison. room includes the terminator: 5 leaves
// space for 4 characters.
std::string menuStringA(HMENU menu, UINT item, UINT flags, int room = 100) {
  std::string buffer(static_cast<std::size_t>(room), '\x7F');
  int n = GetMenuStringA(menu, item, buffer.data(), room, flags);
  return buffer.substr(0, static_cast<std::size_t>(n));
}

std::u16string menuStringW(HMENU menu, UINT item, UINT flags) {
  char16_t buffer[100];
  int n = GetMenuStringW(menu, item, buffer, 100, flags);
  return std::u16string(buffer, static_cast<std::size_t>(n));
}

// menusBefore_ is taken when the fixture is constructed, before any SetUp or test body runs.
// TearDown compares against it, so a test must destroy each menu it makes or hand it to an owner
// that does. The code page goes back to 1252 because some tests switch it to 932.
class MenuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(pallux::ui::menuCount(), menusBefore_) << "menus leaked";
    pallux::base::setAnsiCodePage(1252);
  }
  std::size_t menusBefore_ = pallux::ui::menuCount();
};

// The shell extension's way: a context menu from a host, a tools submenu put in by position.
TEST_F(MenuTest, BuiltChangedAndQueriedWithoutAWindow) {
  HMENU context = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(context, MF_STRING, 1, "Ouvrir"));
  ASSERT_TRUE(AppendMenuA(context, MF_STRING, 2, "Propri\xE9t\xE9s"));
  HMENU tools = CreatePopupMenu();
  ASSERT_TRUE(InsertMenuA(tools, 0, MF_BYPOSITION | MF_STRING, 100, "Readme"));
  ASSERT_TRUE(InsertMenuA(tools, 1, MF_BYPOSITION | MF_STRING, 101, "Kindelo"));
  // MF_BYCOMMAND makes 101 the id to insert before, not a position. The submenu's order becomes
  // 100, 102, 101.
  ASSERT_TRUE(InsertMenuA(tools, 101, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 102, "Jobdrop"));
  ASSERT_TRUE(InsertMenuA(context, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  // From here tools belongs to context and is destroyed along with it. The finished order of
  // context is Ouvrir, separator, Outils, separator, Propriétés, at positions 0 to 4.
  ASSERT_TRUE(InsertMenuA(context, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(tools),
                          "Outils"));
  ASSERT_TRUE(InsertMenuA(context, 3, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));

  // The results are widened to long long so that counts, ids, states and truth values fit one
  // table. Calls that return an unsigned -1 are cast to int first, or they would arrive as
  // 4294967295.
  struct Query {
    const char* what;
    std::function<long long()> call;
    long long expected;
  };
  // The rows run in order and some change the menu, so later rows depend on earlier ones: 102 is
  // grayed, then enabled, then read as 0. A search by command goes down into submenus, which is
  // how context finds 102. The state of a submenu item carries its item count in the second byte,
  // here 3 << 8 = 768, plus MF_POPUP.
  const Query queries[] = {
      {"count", [&] { return GetMenuItemCount(context); }, 5},
      {"submenu count", [&] { return GetMenuItemCount(tools); }, 3},
      {"id by position", [&] { return GetMenuItemID(context, 4); }, 2},
      {"separator id", [&] { return GetMenuItemID(context, 1); }, 0},
      {"submenu id", [&] { return static_cast<int>(GetMenuItemID(context, 2)); }, -1},
      {"id past the end", [&] { return static_cast<int>(GetMenuItemID(context, 9)); }, -1},
      {"inserted before the command", [&] { return GetMenuItemID(tools, 1); }, 102},
      {"state of a grayed item", [&] { return GetMenuState(context, 102, MF_BYCOMMAND); },
       MF_GRAYED},
      {"state of a separator", [&] { return GetMenuState(context, 1, MF_BYPOSITION); },
       MF_SEPARATOR},
      {"state of a submenu", [&] { return GetMenuState(context, 2, MF_BYPOSITION); },
       (3 << 8) | MF_POPUP},
      {"state of nothing",
       [&] { return static_cast<int>(GetMenuState(context, 999, MF_BYCOMMAND)); }, -1},
      {"submenu", [&] { return GetSubMenu(context, 2) == tools; }, 1},
      {"no submenu", [&] { return GetSubMenu(context, 0) == nullptr; }, 1},
      {"enable returns the old state", [&] { return EnableMenuItem(context, 102, MF_ENABLED); },
       MF_GRAYED},
      {"enabled now", [&] { return GetMenuState(context, 102, MF_BYCOMMAND); }, 0},
      {"gray by position", [&] { return EnableMenuItem(tools, 0, MF_BYPOSITION | MF_GRAYED); }, 0},
      {"enable nothing", [&] { return EnableMenuItem(context, 999, MF_ENABLED); }, -1},
      {"check returns the old state", [&] { return CheckMenuItem(context, 1, MF_CHECKED); },
       MF_UNCHECKED},
      {"checked now", [&] { return CheckMenuItem(context, 1, MF_UNCHECKED); }, MF_CHECKED},
      {"check nothing", [&] { return static_cast<int>(CheckMenuItem(context, 9, 0)); }, -1},
      {"string length", [&] { return GetMenuStringA(context, 2, nullptr, 0, MF_BYPOSITION); }, 6},
  };
  for (const auto& q : queries) EXPECT_EQ(q.call(), q.expected) << q.what;

  EXPECT_EQ(menuStringA(context, 2, MF_BYCOMMAND), "Propri\xE9t\xE9s");
  // The text went in as 1252 bytes and comes out as UTF-16, so the menu has to convert between the
  // two forms.
  EXPECT_EQ(menuStringW(context, 2, MF_BYCOMMAND), u"Propriétés");
  EXPECT_EQ(menuStringA(context, 2, MF_BYCOMMAND, 5), "Prop") << "cut to the room";
  EXPECT_EQ(menuStringA(context, 101, MF_BYCOMMAND), "Kindelo") << "found in the submenu";

  // Radio check in a range, default item, modify, remove and delete.
  ASSERT_TRUE(CheckMenuRadioItem(tools, 0, 2, 1, MF_BYPOSITION));
  // Position 1 is the item with id 102. Position 0 below still has the gray given to it by the
  // query table, which shows that the radio check leaves the other state bits alone.
  EXPECT_EQ(GetMenuState(tools, 1, MF_BYPOSITION), MF_CHECKED);
  EXPECT_EQ(GetMenuState(tools, 0, MF_BYPOSITION), MF_GRAYED);
  ASSERT_TRUE(SetMenuDefaultItem(context, 1, FALSE));
  // FALSE above set the default by id 1, while TRUE here asks for a position, so the answer is 0.
  EXPECT_EQ(GetMenuDefaultItem(context, TRUE, 0), 0u);
  // Unlike the searches by command above, this one does not go down into the submenu that holds
  // 101.
  EXPECT_FALSE(SetMenuDefaultItem(context, 101, FALSE)) << "only items of that menu";
  ASSERT_TRUE(ModifyMenuW(context, 1, MF_BYCOMMAND | MF_STRING, 7, u"Ouvrir avec"));
  EXPECT_EQ(menuStringW(context, 7, MF_BYCOMMAND), u"Ouvrir avec");
  // ModifyMenu changed the id from 1 to 7 and left the item where it was.
  EXPECT_EQ(GetMenuItemID(context, 0), 7u);
  ASSERT_TRUE(RemoveMenu(context, 2, MF_BYPOSITION));
  // Once removed, tools has no owner. It must be put back or destroyed, or the menu count in
  // TearDown would be off by one.
  EXPECT_TRUE(IsMenu(tools)) << "RemoveMenu keeps the submenu";
  ASSERT_TRUE(InsertMenuW(context, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(tools),
                          u"Outils"));
  ASSERT_TRUE(DeleteMenu(context, 2, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(tools)) << "DeleteMenu destroys the submenu";
  EXPECT_FALSE(DeleteMenu(context, 42, MF_BYCOMMAND));
  EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
  EXPECT_TRUE(DestroyMenu(context));
  EXPECT_FALSE(DestroyMenu(context));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  // A destroyed menu answers -1, which a caller can tell from the 0 of an empty one.
  EXPECT_EQ(GetMenuItemCount(context), -1);
}

TEST_F(MenuTest, ItemInfoInBothForms) {
  HMENU menu = CreatePopupMenu();
  MENUITEMINFOW insert{};
  insert.cbSize = sizeof(insert);
  // fMask says which fields of the structure count. A field filled in without its bit would not be
  // part of the request.
  insert.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_DATA | MIIM_FTYPE;
  insert.fType = MFT_RADIOCHECK;
  insert.fState = MFS_CHECKED | MFS_DEFAULT;
  insert.wID = 57600;
  insert.dwItemData = 0xABCD;
  // The structure declares its text as writable because the same field receives text on a query.
  // Inserting only reads it, hence the const_cast.
  insert.dwTypeData = const_cast<LPWSTR>(u"新規作成(&N)");
  ASSERT_TRUE(InsertMenuItemW(menu, 0, TRUE, &insert));

  MENUITEMINFOA get{};
  get.cbSize = sizeof(get);
  get.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_DATA | MIIM_FTYPE | MIIM_SUBMENU;
  char text[32];
  get.dwTypeData = text;
  // On the way in cch is the room in the buffer, on the way out the length of the text without its
  // terminator.
  get.cch = sizeof(text);
  // Set before the query, since the A call converts the stored text to the code page in force at
  // that moment.
  pallux::base::setAnsiCodePage(932);
  ASSERT_TRUE(GetMenuItemInfoA(menu, 57600, FALSE, &get));
  EXPECT_EQ(get.wID, 57600u);
  EXPECT_EQ(get.fType, MFT_RADIOCHECK);
  EXPECT_EQ(get.fState, MFS_CHECKED | MFS_DEFAULT);
  EXPECT_EQ(get.dwItemData, 0xABCDu);
  EXPECT_EQ(get.hSubMenu, nullptr);
  EXPECT_EQ(std::string(text), "\x90\x56\x8B\x4B\x8D\xEC\x90\xAC(&N)");
  // Four double-byte characters make 8 bytes and "(&N)" adds 4, so 12. The W query further down
  // counts UTF-16 units instead and gets 4 + 4 = 8.
  EXPECT_EQ(get.cch, 12u);

  MENUITEMINFOA set{};
  set.cbSize = sizeof(set);
  set.fMask = MIIM_STATE;
  set.fState = MFS_GRAYED;
  ASSERT_TRUE(SetMenuItemInfoA(menu, 0, TRUE, &set));
  // The new state replaces the old one whole, so the check and default marks are gone. The id was
  // not in the mask and still finds the item. MFS_GRAYED covers both the grayed and the disabled
  // bit.
  EXPECT_EQ(GetMenuState(menu, 57600, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
  // Asking for the length only.
  MENUITEMINFOW length{};
  length.cbSize = sizeof(length);
  length.fMask = MIIM_STRING;
  // dwTypeData is null from the zero initialisation, so no text is copied and only cch is filled
  // in.
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &length));
  EXPECT_EQ(length.cch, 8u);
  MENUITEMINFOW small{};
  // cbSize tells the call how large the caller's structure is. A size of 8 can't hold the fields,
  // so the call must refuse it before touching them.
  small.cbSize = 8;
  EXPECT_FALSE(GetMenuItemInfoW(menu, 0, TRUE, &small));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DestroyMenu(menu);
}

// Texts keep their code page: the French module's menu in 1252, the Japanese one in 932, both
// the same UTF-16 through the W calls.
TEST_F(MenuTest, LoadedFromAnotherModulesResources) {
  HMODULE fr = pallux::testing::loadTestModule("loadertest_fr.so");
  HMODULE ja = pallux::testing::loadTestModule("loadertest_ja.so");
  ASSERT_NE(fr, nullptr);
  ASSERT_NE(ja, nullptr);

  HMENU tools = LoadMenuA(fr, MAKEINTRESOURCE(IDR_TOOLS));
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(GetMenuItemCount(tools), 1);
  EXPECT_EQ(menuStringA(tools, 0, MF_BYPOSITION), "Outils");
  // The submenu's handle belongs to tools and dies with it, so it gets no DestroyMenu of its own.
  HMENU sub = GetSubMenu(tools, 0);
  ASSERT_EQ(GetMenuItemCount(sub), 4);
  EXPECT_EQ(GetMenuItemID(sub, 0), static_cast<UINT>(ID_TOOL_STATWATCH));
  EXPECT_EQ(GetMenuState(sub, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(menuStringA(sub, ID_TOOL_README, MF_BYCOMMAND), "D\xE9tection auto.");
  EXPECT_EQ(menuStringW(sub, ID_TOOL_README, MF_BYCOMMAND), u"Détection auto.");
  EXPECT_EQ(GetMenuState(sub, ID_TOOL_README, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(sub, ID_TOOL_GAMMA, MF_BYCOMMAND), MF_CHECKED);
  DestroyMenu(tools);

  // Switched only now, because the checks on the French menu above expect its A texts in 1252.
  pallux::base::setAnsiCodePage(932);
  HMENU main = LoadMenuW(ja, MAKEINTRESOURCEW(129));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(menuStringW(main, 0, MF_BYPOSITION), u"ファイル(&F)");
  // The four katakana take two bytes each, so the name is 8 bytes followed by "(&F)".
  EXPECT_EQ(menuStringA(main, 0, MF_BYPOSITION), "\x83\x74\x83\x40\x83\x43\x83\x8B(&F)");
  EXPECT_EQ(menuStringW(main, 57600, MF_BYCOMMAND), u"新規作成(&N)\tCtrl+N");
  // A cut never keeps half of a double-byte character.
  EXPECT_EQ(menuStringA(main, 0, MF_BYPOSITION, 4), "\x83\x74");
  DestroyMenu(main);

  SetLastError(0);
  EXPECT_EQ(LoadMenuA(fr, MAKEINTRESOURCE(999)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(fr);
  FreeLibrary(ja);
}

// MENUEX templates, and templates cut short.
TEST_F(MenuTest, ExtendedTemplatesAndBrokenOnes) {
  // The template is written byte by byte through the helpers below: numbers go low byte first, and
  // text is UTF-16 with a zero at the end, padded to a multiple of 4 because each item must start
  // on such a boundary.
  std::vector<std::uint8_t> t;
  auto u16 = [&](std::uint32_t v) {
    t.push_back(static_cast<std::uint8_t>(v));
    t.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto text = [&](std::u16string_view s) {
    for (char16_t c : s) u16(c);
    u16(0);
    while (t.size() % 4 != 0) t.push_back(0);
  };
  // Version 1 marks the extended form. The offset 4 counts from the end of this field, so it skips
  // the help id and the first item starts at byte 8.
  u16(1), u16(4), u32(0);
  // Each item is type, state, id, flags and text. In the flags 0x01 means that a submenu follows
  // and 0x80 marks the last item of its level, so 0x81 is a single top item with a submenu. Only
  // such an item has a help id after its text, the closing zero here.
  u32(0), u32(0), u32(300), u16(0x81), text(u"Outils"), u32(0);
  u32(MFT_RADIOCHECK), u32(MFS_CHECKED), u32(301), u16(0), text(u"Un");
  u32(MFT_SEPARATOR), u32(0), u32(0), u16(0), text(u"");
  // The flag 0x80 ends the submenu. Without it the reader would look for another item past the end
  // of the data.
  u32(0), u32(MFS_GRAYED), u32(302), u16(0x80), text(u"Deux");
  HMENU menu = LoadMenuIndirectW(t.data());
  ASSERT_NE(menu, nullptr);
  HMENU sub = GetSubMenu(menu, 0);
  ASSERT_EQ(GetMenuItemCount(sub), 3);
  EXPECT_EQ(GetMenuState(sub, 301, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(sub, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(sub, 302, MF_BYCOMMAND), MF_GRAYED | MF_DISABLED);
  EXPECT_EQ(menuStringW(sub, 302, MF_BYCOMMAND), u"Deux");
  DestroyMenu(menu);
  // Unknown versions are refused and leave no menu behind.
  std::vector<std::uint8_t> bad = {7, 0, 0, 0, 0, 0};
  // The menu count in TearDown is what catches a half-built menu left over from this refusal.
  EXPECT_EQ(LoadMenuIndirectA(bad.data()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// Sets up an owner window that records its messages in log_, and a menu with 10 and 11 at
// positions 0 and 1 and a submenu holding 20 at position 2. TearDown destroys both before it calls
// MenuTest::TearDown, since the base counts the menus still alive.
class TrackTest : public MenuTest {
 protected:
  void SetUp() override {
    owner_ = pallux::testing::makeRecordingWindow(&log_);
    menu_ = CreatePopupMenu();
    AppendMenuA(menu_, MF_STRING, 10, "Statwatch");
    AppendMenuA(menu_, MF_STRING, 11, "Readme");
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 20, "Kindelo");
    AppendMenuA(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Outils");
  }
  void TearDown() override {
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    MenuTest::TearDown();
  }

  // Chooses the action at the end of the path of texts in the open pop-up, opening submenus
  // with the Right key as a user would; Escape when a text is not there. seen: the texts (and
  // grayed states) of the first menu.
  static void choose(std::vector<QString> path, std::vector<QString>* seen = nullptr,
                     QWidget* previous = nullptr) {
    // choose only sets up the reaction and has to be called before the call that opens the menu,
    // because TrackPopupMenu returns only once the menu is closed. The path is captured by value
    // as it is used after choose has returned. seen is a plain pointer and must live until the
    // menu is done.
    pallux::testing::whenShown(
        [previous]() -> QWidget* {
          // While a submenu is about to open, its parent is still the active pop-up. Passing the
          // parent as previous keeps it from being taken for the new menu.
          QWidget* popup = QApplication::activePopupWidget();
          return popup != previous ? popup : nullptr;
        },
        [path, seen](QWidget* widget) {
          auto* menu = qobject_cast<QMenu*>(widget);
          ASSERT_NE(menu, nullptr);
          if (seen != nullptr)
            for (QAction* action : menu->actions())
              seen->push_back(action->text() + (action->isEnabled() ? "" : " (grayed)"));
          for (QAction* action : menu->actions()) {
            // The texts are compared exactly, so an ampersand in an item's text belongs in the
            // path too.
            if (action->text() != path.front()) continue;
            menu->setActiveAction(action);
            if (path.size() > 1) {
              // The rest of the path is set up before the Right key is sent, so the next step is
              // already waiting when the submenu appears.
              choose({path.begin() + 1, path.end()}, nullptr, menu);
              pallux::testing::pressKey(menu, Qt::Key_Right);
            } else {
              pallux::testing::pressKey(menu, Qt::Key_Return);
            }
            return;
          }
          // Reached only when no text matched. Closing the menu lets the waiting TrackPopupMenu
          // return, so a wrong name gives 0 instead of a hang.
          pallux::testing::pressKey(menu, Qt::Key_Escape);
        });
  }

  std::vector<pallux::testing::RecordedMessage> log_;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
};

TEST_F(TrackTest, ReturnsTheChosenCommand) {
  choose({"Readme"});
  // With TPM_RETURNCMD the chosen id is the return value itself. The test after this one leaves
  // the flag out and finds the command in the message queue.
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON, 40, 30, 0, owner_, nullptr), 11);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front().message, WM_INITMENUPOPUP);
  EXPECT_EQ(log_.front().wParam, reinterpret_cast<WPARAM>(menu_));

  // A submenu's command; the submenu too is prepared by its owner, with its position.
  log_.clear();
  choose({"Outils", "Kindelo"});
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 20);
  std::vector<std::pair<WPARAM, LPARAM>> prepared;
  for (const auto& m : log_)
    if (m.message == WM_INITMENUPOPUP) prepared.emplace_back(m.wParam, m.lParam);
  // WM_INITMENUPOPUP carries the menu's handle in wParam and its position in the parent in lParam.
  // The submenu sits third, so 2. The outer menu has no parent and gives 0.
  EXPECT_EQ(prepared, (std::vector<std::pair<WPARAM, LPARAM>>{
                          {reinterpret_cast<WPARAM>(menu_), 0},
                          {reinterpret_cast<WPARAM>(GetSubMenu(menu_, 2)), 2}}));

  // TPM_NONOTIFY: the owner hears nothing.
  log_.clear();
  choose({"Statwatch"});
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner_, nullptr), 10);
  EXPECT_TRUE(log_.empty());

  choose({"nothing of that name"});  // Escape
  // Escape chooses nothing, and 0 is how the caller learns it.
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
}

TEST_F(TrackTest, PostsTheCommandAndLetsTheOwnerPrepareTheMenu) {
  // The owner grays an item when asked to prepare the menu, as the status monitor does.
  log_.clear();
  SetWindowLongPtrA(owner_, GWLP_USERDATA, 0);
  // The window procedure below must be a plain function pointer, so its lambda can't capture
  // menu_. The handle reaches it through this static variable.
  static HMENU graying = nullptr;
  graying = menu_;
  SetWindowLongPtrA(owner_, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                      // The message arrives before the pop-up is built for display, so a change
                      // made here already shows in it. That is why the first text in seen ends in
                      // "(grayed)".
                      if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(w) == graying)
                        EnableMenuItem(graying, 10, MF_GRAYED);
                      return DefWindowProcA(h, m, w, l);
                    }));
  std::vector<QString> seen;
  choose({"Readme"}, &seen);
  // Without TPM_RETURNCMD the result only says that the call succeeded, and the choice is posted
  // to the owner as WM_COMMAND.
  EXPECT_TRUE(TrackPopupMenuEx(menu_, 0, 10, 10, owner_, nullptr));
  EXPECT_EQ(seen, (std::vector<QString>{"Statwatch (grayed)", "Readme", "Outils"}));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // A command from a menu has 0 in the high word of wParam, so the whole value equals the id 11.
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_EQ(msg.lParam, 0);
}

TEST_F(TrackTest, RefusesBadHandles) {
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(12345), 0, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), 1400u);
}

// A window's menu bar and system menu, used as a user would.
TEST_F(TrackTest, MenuBarAndSystemMenu) {
  HMODULE fr = pallux::testing::loadTestModule("loadertest_fr.so");
  ASSERT_NE(fr, nullptr);
  HMENU bar = LoadMenuA(fr, MAKEINTRESOURCE(IDR_TOOLS));
  // After this the window owns the menu. The test never destroys bar and checks at the end that it
  // went with the window.
  ASSERT_TRUE(SetMenu(owner_, bar));
  EXPECT_EQ(GetMenu(owner_), bar);
  QMenuBar* qtBar = pallux::ui::menuBarOf(owner_);
  ASSERT_NE(qtBar, nullptr);
  ASSERT_EQ(qtBar->actions().size(), 1);
  EXPECT_EQ(qtBar->actions()[0]->text(), "Outils");
  ShowWindow(owner_, SW_SHOW);
  MoveWindow(owner_, 0, 0, 321, 100, TRUE);
  EXPECT_EQ(qtBar->width(), pallux::ui::widgetOf(owner_)->width()) << "the bar follows the width";

  // The program changes its menu and redraws the bar.
  ModifyMenuA(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(bar, 0)),
              "&Outils");
  // ModifyMenuA was given the item's own submenu again, so only the text changes and the drop-down
  // with its four items lives on for the checks below.
  ASSERT_TRUE(DrawMenuBar(owner_));
  EXPECT_EQ(qtBar->actions()[0]->text(), "&Outils");

  // Opening the menu asks the owner to prepare it; choosing an item posts its command.
  log_.clear();
  QMenu* tools = qtBar->actions()[0]->menu();
  ASSERT_NE(tools, nullptr);
  // popup() shows the menu and returns at once, unlike a tracked menu, so the test can go on and
  // drive it directly.
  tools->popup(QPoint(0, 20));
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front().message, WM_INITMENUPOPUP);
  EXPECT_EQ(log_.front().wParam, reinterpret_cast<WPARAM>(GetSubMenu(bar, 0)));
  EXPECT_EQ(log_.front().lParam, 0);
  ASSERT_EQ(tools->actions().size(), 4);
  // Separators count as actions. Index 1 is the separator, which puts the grayed item at index 2.
  EXPECT_FALSE(tools->actions()[2]->isEnabled()) << "grayed in the resource";
  tools->setActiveAction(tools->actions()[0]);
  pallux::testing::pressKey(tools, Qt::Key_Return);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, owner_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(ID_TOOL_STATWATCH));

  // divmaker's way: an item of its own at the end of the system menu, reached by Alt+Space.
  HMENU system = GetSystemMenu(owner_, FALSE);
  // FALSE asks for the window's own copy of the system menu, which may be changed. Asking again
  // must return the same handle, or the items appended below would be lost.
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(GetSystemMenu(owner_, FALSE), system);
  EXPECT_EQ(GetMenuItemCount(system), 7);
  AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system, MF_STRING, 16, u"キンデロ(&A)");
  log_.clear();
  // Set up before the key press below, which is what opens the system menu.
  choose({"キンデロ(&A)"});
  QWidget* widget = pallux::ui::widgetOf(owner_);
  ASSERT_NE(widget, nullptr);
  pallux::testing::pressKey(widget, Qt::Key_Space, Qt::AltModifier);
  std::vector<std::pair<UINT, WPARAM>> got;
  // Other messages recorded meanwhile are left out. Each pair keeps the parameter that matters:
  // the command for WM_SYSCOMMAND, the position word for WM_INITMENUPOPUP.
  for (const auto& m : log_)
    if (m.message == WM_SYSCOMMAND || m.message == WM_INITMENUPOPUP)
      got.emplace_back(m.message, m.message == WM_SYSCOMMAND ? m.wParam : m.lParam);
  // The high word of 1 << 16 marks the system menu, and the low word is its position, 0.
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_INITMENUPOPUP, 1 << 16},
                                                       {WM_SYSCOMMAND, 16}}));

  // Menus are the window's: they go with it.
  HWND child = CreateWindowExA(0, "PalluxRecordingWindow", "", WS_CHILD, 0, 0, 5, 5, owner_,
                               nullptr, nullptr, nullptr);
  // A child window can't have a menu bar, so the call fails and bar stays with its present owner.
  EXPECT_FALSE(SetMenu(child, bar));
  EXPECT_EQ(GetLastError(), ERROR_CHILD_WINDOW_MENU);
  DestroyWindow(owner_);
  // Cleared so that TearDown doesn't pass on the handle of a window already destroyed.
  owner_ = nullptr;
  // Qt carries out a deferred deletion from its event loop, which this test is not running here.
  // Delivering it by hand has the widget gone before the handles are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the widget goes
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(system));
  FreeLibrary(fr);
}

// A dialog template compiled with a menu and an icon static: the dialog gets both from the
// module the template comes from.
TEST_F(MenuTest, DialogTemplateMenuAndIcon) {
  HMODULE fr = pallux::testing::loadTestModule("loadertest_fr.so");
  ASSERT_NE(fr, nullptr);
  // The dialog procedure answers FALSE to every message, so what the checks see comes from the
  // template and the default handling alone.
  HWND dialog = CreateDialogParamA(
      fr, MAKEINTRESOURCE(IDD_TOOLS), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr);
  HMENU menu = GetMenu(dialog);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menuStringW(menu, 0, MF_BYPOSITION), u"Outils");
  QMenuBar* bar = pallux::ui::menuBarOf(dialog);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->actions().size(), 1);
  HANDLE icon = reinterpret_cast<HANDLE>(
      SendMessageA(GetDlgItem(dialog, IDC_TOOLS_ICON), STM_GETIMAGE, IMAGE_ICON, 0));
  QImage picture;
  ASSERT_TRUE(pallux::ui::pictureOf(icon, IMAGE_ICON, &picture));
  EXPECT_EQ(picture.size(), QSize(32, 32));
  // The template's size is the client area's, below the bar; the controls keep their places.
  RECT expected{0, 0, 160, 80};
  // Template sizes are in dialog units, which depend on the dialog's font. Converting them with
  // MapDialogRect keeps the test free of fixed pixel numbers.
  MapDialogRect(dialog, &expected);
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  RECT button{105, 60, 155, 74};
  MapDialogRect(dialog, &button);
  RECT placed{};
  GetWindowRect(GetDlgItem(dialog, IDCANCEL), &placed);
  // GetWindowRect answers in screen coordinates. A RECT is two points, so mapping 2 of them turns
  // the whole rectangle into client coordinates, where a button pushed down by the menu bar would
  // show a different top.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.top, button.top);
  EXPECT_EQ(placed.left, button.left);
  ShowWindow(dialog, SW_SHOW);
  QApplication::processEvents();
  // The picture is saved only when the variable names a folder. No check depends on it.
  if (const char* shots = std::getenv("PALLUX_SCREENSHOTS"))
    pallux::ui::widgetOf(dialog)->grab().save(QString(shots) + "/dialog_menu_icon.png");
  DestroyWindow(dialog);
  // The widget is deleted here, ahead of the unloading of the module and the menu count in
  // TearDown.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FreeLibrary(fr);
}

// Gives each test a recording window and the Japanese module with its accelerator table. run()
// feeds key messages through the real message queue, so the tests cover the same path as a
// program's own loop.
class AcceleratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = pallux::testing::makeRecordingWindow(&log_);
    ja_ = pallux::testing::loadTestModule("loadertest_ja.so");
    ASSERT_NE(ja_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    FreeLibrary(ja_);
  }

  // Posts the key messages, then reads the queue as a program's loop does: what the table
  // translates becomes a command, the rest goes to the window.
  std::vector<WPARAM> run(HACCEL table, const std::vector<MSG>& keys) {
    // Only message, wParam and lParam are used. The window is given here, which is why key() can
    // leave its handle null.
    for (const MSG& k : keys) PostMessageA(window_, k.message, k.wParam, k.lParam);
    log_.clear();
    MSG msg;
    // Runs until the queue is empty, so nothing is left over for the next case. A translated
    // message must not be dispatched too, or the window would get both the command and the key.
    while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE)) {
      if (!TranslateAcceleratorA(window_, table, &msg)) DispatchMessageA(&msg);
    }
    std::vector<WPARAM> commands;
    for (const auto& m : log_)
      if (m.message == WM_COMMAND) commands.push_back(m.wParam);
    return commands;
  }

  static MSG key(UINT message, WPARAM vk, LPARAM lParam = 0) {
    return MSG{nullptr, message, vk, lParam, 0, {0, 0}};
  }

  std::vector<pallux::testing::RecordedMessage> log_;
  HWND window_ = nullptr;
  HMODULE ja_ = nullptr;
};

TEST_F(AcceleratorTest, KeysBecomeCommands) {
  HACCEL table = LoadAcceleratorsW(ja_, MAKEINTRESOURCEW(138));
  ASSERT_NE(table, nullptr);
  // Bit 29 of lParam is set in key messages sent while Alt is held.
  constexpr LPARAM kAltDown = 1 << 29;
  struct Case {
    const char* what;
    std::vector<MSG> keys;
    std::vector<WPARAM> commands;
  };
  // Modifiers count as down from their own key message until the matching release, so each row
  // lets go of the Ctrl, Shift and Alt it pressed, or the next row would start with them held. A
  // command from an accelerator has 1 in the high word of wParam: (1 << 16) | 57600 = 123136.
  const std::vector<Case> cases = {
      {"Ctrl+N",
       {key(WM_KEYDOWN, 0x11), key(WM_KEYDOWN, 'N'), key(WM_KEYUP, 'N'), key(WM_KEYUP, 0x11)},
       {(1u << 16) | 57600}},
      {"N alone", {key(WM_KEYDOWN, 'N'), key(WM_KEYUP, 'N')}, {}},
      {"Ctrl+Shift+N is another key",
       {key(WM_KEYDOWN, 0x11), key(WM_KEYDOWN, 0x10), key(WM_KEYDOWN, 'N'), key(WM_KEYUP, 0x10),
        key(WM_KEYUP, 0x11)},
       {}},
      {"Alt+Insert",
       {key(WM_SYSKEYDOWN, 0x12, kAltDown), key(WM_SYSKEYDOWN, 0x2D, kAltDown),
        key(WM_SYSKEYUP, 0x12, kAltDown)},
       {(1u << 16) | 32769}},
      {"Insert without Alt", {key(WM_KEYDOWN, 0x2D)}, {}},
      {"Escape", {key(WM_KEYDOWN, 0x1B)}, {(1u << 16) | 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(table, c.keys), c.commands) << c.what;
  // GetKeyState sets the top bit of its signed result while a key is down, so negative means down
  // and zero or more means up.
  EXPECT_GE(GetKeyState(0x11), 0) << "Ctrl is up again";
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
}

// Keys typed into a window's widget count for GetKeyState as well.
TEST_F(AcceleratorTest, KeyStateFollowsTypedKeys) {
  QWidget* widget = pallux::ui::widgetOf(window_);
  ASSERT_NE(widget, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  // The event goes straight to the widget without passing through the posted messages that run()
  // uses, so this covers a second way for the key state to change.
  QApplication::sendEvent(widget, &press);
  EXPECT_LT(GetKeyState(0x11), 0);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
  EXPECT_GE(GetKeyState(0x11), 0);
}

TEST_F(AcceleratorTest, TablesMadeAndCopied) {
  // The first entry is a virtual key that needs Ctrl. The second has no FVIRTKEY, so its key is a
  // character code and is matched against WM_CHAR.
  ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 40001}, {0, 'g', 40011}};
  HACCEL table = CreateAcceleratorTableA(entries, 2);
  ASSERT_NE(table, nullptr);
  // With no buffer the call returns the number of entries, so a caller can size its array first.
  EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 2);
  ACCEL copy[3] = {};
  EXPECT_EQ(CopyAcceleratorTableW(table, copy, 1), 1);
  EXPECT_EQ(copy[0].cmd, 40001);
  // The array started zeroed and the limit was 1, so a 0 here shows that the copy stopped in time.
  EXPECT_EQ(copy[1].cmd, 0);
  // A character entry answers WM_CHAR.
  EXPECT_EQ(run(table, {key(WM_CHAR, 'g')}), std::vector<WPARAM>{(1u << 16) | 40011});
  // Character entries tell upper from lower case, so 'G' does not fire the entry for 'g'.
  EXPECT_EQ(run(table, {key(WM_CHAR, 'G')}), std::vector<WPARAM>{});
  DestroyAcceleratorTable(table);
  // An empty table is refused with null, and the count below shows that the attempt left nothing
  // behind.
  EXPECT_EQ(CreateAcceleratorTableA(entries, 0), nullptr);
  EXPECT_EQ(pallux::ui::acceleratorTableCount(), 0u);
}

}  // namespace
