// Sorted owner-drawn list and combo boxes without strings: the parent puts items in order by
// WM_COMPAREITEM.
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Adds the same four values to a sorted list box and a sorted combo box and checks where each
// lands. The control sends its parent a comparison request, the parent answers by item data and
// keeps a copy of the request here, and the test then reads back the order and the first request.
std::vector<COMPAREITEMSTRUCT> asked;

// Orders items by their data, smaller first.
LRESULT CALLBACK sortingParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMPAREITEM) {
    const auto* c = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
    asked.push_back(*c);
    // Comparing instead of subtracting keeps the sign right, as the item data is unsigned.
    return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
  }
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 14;
    return TRUE;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(UiTest, SortedOwnerDrawnListsAskTheirParentWhereItemsGo) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = sortingParent;
  wc.lpszClassName = "PalluxSortingParent";
  RegisterClassA(&wc);  // kept across tests
  struct Case {
    const char* cls;
    DWORD style;
    UINT add, data, type;
  } cases[] = {
      {"LISTBOX", LBS_SORT | LBS_OWNERDRAWFIXED, LB_ADDSTRING, LB_GETITEMDATA, ODT_LISTBOX},
      {"COMBOBOX", CBS_SORT | CBS_OWNERDRAWFIXED | CBS_DROPDOWNLIST, CB_ADDSTRING, CB_GETITEMDATA,
       ODT_COMBOBOX},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cls);
    HWND parent = CreateWindowExA(0, "PalluxSortingParent", "", WS_OVERLAPPED, 0, 0, 200, 200,
                                  nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument is its control id, which comes back as CtlID.
    HWND list = CreateWindowExA(0, k.cls, "", WS_CHILD | WS_VISIBLE | k.style, 0, 0, 100, 100,
                                parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    // Both cases share this vector, so it is emptied for asked[0] to belong to the current
    // control.
    asked.clear();
    const LPARAM values[] = {30, 10, 20, 20};
    // 30 enters an empty list at 0, 10 goes before it at 0, 20 between them at 1, and the second
    // 20 after the first at 2.
    const LRESULT expectedAt[] = {0, 0, 1, 2};  // an equal item goes after the one there
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(SendMessageA(list, k.add, 0, values[i]), expectedAt[i]) << i;
    const LRESULT sorted[] = {10, 20, 20, 30};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SendMessageA(list, k.data, i, 0), sorted[i]) << i;
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].CtlType, k.type);
    EXPECT_EQ(asked[0].CtlID, 7u);
    EXPECT_EQ(asked[0].hwndItem, list);
    EXPECT_EQ(asked[0].itemID1, static_cast<UINT>(-1)) << "the new item is not in the list yet";
    // Adding 30 to the empty list asks nothing, so the first request compares the new 10 with the
    // 30 already there.
    EXPECT_EQ(asked[0].itemData1, 10u);
    EXPECT_EQ(asked[0].itemData2, 30u);
    DestroyWindow(parent);
  }
}

}  // namespace
}  // namespace pallux::ui::testing
