// Common controls: trackbar, up-down, list view (icon, small-icon, list and report views) and
// image lists, with their
// messages, notifications and records.
#pragma once

#include "platform/ui/core/winuser.h"

// Fixes the contract between a program and the common controls: class names, style bits, message
// numbers, notification codes and the records that messages point to. A program creates a control
// by class name and steers it with messages whose LPARAM often carries a record's address. The
// control answers through WM_NOTIFY with a record that begins with NMHDR. Image lists are no
// windows but opaque handles passed to plain functions, and a list view is lent them with
// LVM_SETIMAGELIST. Numbers and field order follow the Windows SDK, so changing one breaks
// programs written against it.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;

// The classes are registered from the start; these only say that they are there.
PALLUX_EXPORT void WINAPI InitCommonControls();
// Returns TRUE only for a non-null record whose dwSize equals sizeof(INITCOMMONCONTROLSEX), so set
// dwSize before the call.
PALLUX_EXPORT BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

#define TRACKBAR_CLASSA "msctls_trackbar32"
#define UPDOWN_CLASSA "msctls_updown32"
#define WC_LISTVIEWA "SysListView32"

// Common notifications.
constexpr UINT NM_FIRST = 0;
// Codes count down from zero in unsigned arithmetic: 0 - 2 wraps to 0xFFFFFFFE, which is -2 when
// read as an int.
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;

// Trackbar.
constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_HORZ = 0x0000;
// TBS_TOP and TBS_LEFT are the same bit, told apart by TBS_VERT. The zero styles, such as
// TBS_BOTTOM, can't be tested with &; they hold when the other bit is clear.
constexpr DWORD TBS_TOP = 0x0004;
constexpr DWORD TBS_BOTTOM = 0x0000;
constexpr DWORD TBS_LEFT = 0x0004;
constexpr DWORD TBS_RIGHT = 0x0000;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
// Numbers from WM_USER up belong to the window class, so these mean a trackbar request only when
// sent to a trackbar.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// Up-down.
constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETACCEL = WM_USER + 107;
constexpr UINT UDM_GETACCEL = WM_USER + 108;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
// -721 wraps to 0xFFFFFD2F, and UDN_DELTAPOS is one lower, -722.
constexpr UINT UDN_FIRST = static_cast<UINT>(-721);
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct UDACCEL {
  UINT nSec;
  UINT nInc;
};

// The header must stay first: the receiver gets an NMHDR pointer and casts it to the whole record
// once it knows the code.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};

// List view.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
// The views are values 0 to 3, not flags: LVS_LIST equals LVS_REPORT | LVS_SMALLICON. Mask before
// comparing; style 0x0007 gives 3, the list view, with LVS_SINGLESEL left out.
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
// The sort styles choose the place of an item when it is inserted, overriding iItem; changing its
// text later does not move it.
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_SORTDESCENDING = 0x0020;
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// Extended styles live apart from the window style and go through LVM_SETEXTENDEDLISTVIEWSTYLE,
// where wParam masks the bits to change and 0 means all of them.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
// wParam is an LVSIL_* slot and the result is the handle that was there before, so the caller can
// still destroy it.
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETITEMA = LVM_FIRST + 5;
constexpr UINT LVM_SETITEMA = LVM_FIRST + 6;
constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
// The search starts after the item in wParam, so -1 begins with item 0, and the result is -1 when
// nothing matches.
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
// The caller puts an LVIR_* code in the rectangle's left field before sending; the answer
// overwrites it.
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_GETITEMPOSITION = LVM_FIRST + 16;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_ARRANGE = LVM_FIRST + 22;
constexpr UINT LVM_EDITLABELA = LVM_FIRST + 23;
constexpr UINT LVM_GETEDITCONTROL = LVM_FIRST + 24;
constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
// An index of -1 applies the change to every item. Only bits set in stateMask change: state 3 with
// new state 0 and mask 2 becomes 1.
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
constexpr UINT LVM_SETITEMTEXTA = LVM_FIRST + 46;
// lParam is the comparison and wParam its third argument. It is given the items' lParam data, not
// their indexes or texts.
constexpr UINT LVM_SORTITEMS = LVM_FIRST + 48;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_GETITEMSPACING = LVM_FIRST + 51;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
// The A and W forms have their own numbers because the number alone tells the control which text
// type pszText points to.
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;
constexpr UINT LVM_EDITLABELW = LVM_FIRST + 118;
// The mark is the fixed end of a Shift selection. It moves with insertions and deletions before it
// and becomes -1 when its own item is deleted.
constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;

// The mask says which fields of the record count: on a set the others are ignored, on a get they
// are left untouched.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
// Zero filters nothing. The other LVNI_* values match the LVIS_* bits, and an item must meet both
// when both are given.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
// LVSIL_* values index the list view's array of three handles directly, so they must stay 0 to 2.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
// Shares 0x0008 with LVHT_ONITEMSTATEICON, so a point above the control also passes a test against
// LVHT_ONITEM. Check for item -1 as well.
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;
constexpr int LVA_DEFAULT = 0x0000;
constexpr int LVA_ALIGNLEFT = 0x0001;
constexpr int LVA_ALIGNTOP = 0x0002;
constexpr int LVA_SNAPTOGRID = 0x0005;
// In the list view both negative widths are stored as 0, which means a width fitted to the items.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
// Sent while the item is still in the list, so the parent can free what lParam refers to.
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
// A nonzero answer suppresses the LVN_DELETEITEM that would otherwise follow for each item.
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
// A nonzero answer refuses the edit. The edit window already exists, hidden, so the parent can
// adjust it through LVM_GETEDITCONTROL.
constexpr UINT LVN_BEGINLABELEDITA = LVN_FIRST - 5;
// pszText is null when the edit was cancelled; otherwise the new text is kept only if the parent
// answers nonzero.
constexpr UINT LVN_ENDLABELEDITA = LVN_FIRST - 6;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;
constexpr UINT LVN_BEGINLABELEDITW = LVN_FIRST - 75;
constexpr UINT LVN_ENDLABELEDITW = LVN_FIRST - 76;

// The item record; pszText is char* for the A messages and char16_t* for the W ones.
struct LVITEMA {
  UINT mask;
  int iItem;
  // 0 is the item itself. Insertion accepts only 0, and data and image are set only through 0;
  // higher numbers carry text alone.
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  // Read when text is copied out, with a negative value counted as 0; setting text does not
  // consult it.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
// Must match LVITEMA field for field: LVM_GETITEMTEXTW and LVM_SETITEMSTATE read either record
// through an LVITEMA pointer.
struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  // Used only with LVCF_WIDTH; a column inserted without it is 50 wide.
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};
struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
};
// For LVN_COLUMNCLICK iItem is -1 and iSubItem is the column.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
// The caller fills pt in client coordinates; the hit test writes the other fields.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};
struct NMLVDISPINFOW {
  NMHDR hdr;
  LVITEMW item;
};
using PFNLVCOMPARE = int(CALLBACK*)(LPARAM, LPARAM, LPARAM);

// Image lists.
struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;
// Decides whether a mask bitmap or mask colour is applied when images are added. The ILC_COLOR*
// values are numbers, not single bits: 0x18 contains both 0x10 and 0x08.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_MASK = 0x0010;
constexpr UINT ILD_SELECTED = 0x0004;
constexpr UINT ILD_FOCUS = 0x0002;
// Its top byte is set, so it can't equal an RGB colour. It is a new list's background and means
// that none is painted.
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

PALLUX_EXPORT HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
PALLUX_EXPORT BOOL WINAPI ImageList_Destroy(HIMAGELIST list);
PALLUX_EXPORT int WINAPI ImageList_GetImageCount(HIMAGELIST list);
// A bitmap as wide as several images adds them all; a mask bitmap's set bits are transparent.
PALLUX_EXPORT int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Pixels of the mask colour become transparent.
PALLUX_EXPORT int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Index -1 appends the icon.
PALLUX_EXPORT int WINAPI ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
// Index -1 empties the list; removing one image moves those after it down by one.
PALLUX_EXPORT BOOL WINAPI ImageList_Remove(HIMAGELIST list, int index);
PALLUX_EXPORT BOOL WINAPI ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y,
                                         UINT style);
PALLUX_EXPORT BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
PALLUX_EXPORT COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)

class QImage;
namespace pallux::ui {
// The picture of one image of a list (transparent where masked); false for a bad list or index.
PALLUX_API bool imageListPicture(HIMAGELIST list, int index, QImage* picture);
}  // namespace pallux::ui
