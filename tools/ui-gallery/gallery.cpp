// ui-gallery: opens the dialogs of its resources, one of each kind the suite's programs use, for
// trying the window layer by eye.
//
//   ui-gallery              a chooser lists the dialogs; each opens modally
//   ui-gallery NAME         opens that dialog (controls, ownerdraw, common, painting, menu,
//                           japanese, states)
//   ui-gallery --shot DIR   shows each dialog in turn and saves it as DIR/NAME.png (for a screen
//                           without a display, QT_QPA_PLATFORM=offscreen)
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"
#include "tools/ui-gallery/gallery_ids.h"

namespace {

// The name serves as command-line argument, as line in the chooser's list and as base name of the
// saved picture, so it has to be usable in a file name.
struct Entry {
  const char* name;
  int id;
};
// The chooser adds these names in this order and uses the selected index to look up the id here,
// so its list box must not sort.
constexpr Entry kDialogs[] = {{"controls", IDD_CONTROLS}, {"ownerdraw", IDD_OWNERDRAW},
                              {"common", IDD_COMMON},     {"painting", IDD_PAINTING},
                              {"menu", IDD_MENU},         {"japanese", IDD_JAPANESE},
                              {"states", IDD_STATES}};

// Runs parallel to kSwatchNames: item 2 is "Bleu" and RGB(0, 0, 200). A new colour needs an entry
// in both arrays and a change to the literal 4 in fill and drawItem.
constexpr COLORREF kSwatches[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200), RGB(230, 180, 0)};
const char* const kSwatchNames[] = {"Rouge", "Vert", "Bleu", "Jaune"};

// Fills the controls of whichever gallery dialog is starting. One routine serves them all, so it
// also sends to ids that a given dialog lacks and relies on those sends having no effect.
void fill(HWND dialog) {
  for (const char* s : {"Bac 1", "Bac 2", "Bac manuel"})
    SendDlgItemMessageA(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageA(dialog, IDC_LIST, LB_SETCURSEL, 1, 0);
  // The printer dialog's combo lists periods; the Japanese dialog's lists faces.
  static const char16_t* const kFaces[] = {u"\uff2d\uff33 \u30b4\u30b7\u30c3\u30af",
                                           u"Courier New"};
  static const char16_t* const kPeriods[] = {u"Secondes", u"Minutes", u"Heures"};
  // The dialog is told apart by its lack of IDC_LIST, so giving the Japanese dialog a control with
  // that id would put the periods in its combo.
  const bool japanese = GetDlgItem(dialog, IDC_LIST) == nullptr;
  for (const char16_t* s : japanese ? std::span<const char16_t* const>(kFaces)
                                    : std::span<const char16_t* const>(kPeriods))
    SendDlgItemMessageW(dialog, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageA(dialog, IDC_COMBO, CB_SETCURSEL, 0, 0);
  SetDlgItemTextA(dialog, IDC_DISABLED_EDIT, "15");
  CheckDlgButton(dialog, IDC_DISABLED_CHECK, BST_CHECKED);
  // Items go in the order of kSwatchNames because drawItem picks colour and name by item index,
  // not by the stored text.
  for (int i = 0; i < 4; ++i) {
    SendDlgItemMessageA(dialog, IDC_OWNERLIST, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(kSwatchNames[i]));
    SendDlgItemMessageA(dialog, IDC_OWNERCOMBO, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(kSwatchNames[i]));
  }
  SendDlgItemMessageA(dialog, IDC_OWNERLIST, LB_SETCURSEL, 2, 0);
  SendDlgItemMessageA(dialog, IDC_OWNERCOMBO, CB_SETCURSEL, 0, 0);
  CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED);
  CheckRadioButton(dialog, IDC_RADIO1, IDC_RADIO2, IDC_RADIO2);
  // UDM_SETRANGE takes the upper limit in the low word and the lower in the high word, so this is
  // 1 to 300. The trackbar's TBM_SETRANGE below has the opposite order, minimum first.
  SendDlgItemMessageA(dialog, IDC_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(300, 1));
  SendDlgItemMessageA(dialog, IDC_UPDOWN, UDM_SETPOS, 0, 30);
  SendDlgItemMessageA(dialog, IDC_TRACKBAR, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  SendDlgItemMessageA(dialog, IDC_TRACKBAR, TBM_SETPOS, TRUE, 60);
  if (HWND list = GetDlgItem(dialog, IDC_LISTVIEW)) {
    // These are single-byte strings for the A messages; \xC9 is a capital E acute in code page
    // 1252. A hex escape runs on through any hex digits after it, so a letter from a to f
    // following one needs a split literal.
    const char* columns[] = {"Imprimante", "Port", "\xC9tat"};
    for (int i = 0; i < 3; ++i) {
      LVCOLUMNA c{LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM, 0, i == 0 ? 150 : 90,
                  const_cast<LPSTR>(columns[i]),         0, i};
      SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c));
    }
    const char* rows[][3] = {{"Bureau 2e \xE9tage", "IP_10.0.0.12", "Pr\xEAte"},
                             {"Accueil", "LPT1:", "Papier \xE9puis\xE9"},
                             {"Atelier", "IP_10.0.0.40", "Hors ligne"}};
    for (int r = 0; r < 3; ++r) {
      // The row has to exist before its other cells can be set: the insert supplies column 0, then
      // LVM_SETITEMTEXTA takes the row from wParam and the column from iSubItem.
      LVITEMA item{LVIF_TEXT, r, 0, 0, 0, const_cast<LPSTR>(rows[r][0]), 0, 0, 0, 0};
      SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      for (int c = 1; c < 3; ++c) {
        LVITEMA sub{LVIF_TEXT, r, c, 0, 0, const_cast<LPSTR>(rows[r][c]), 0, 0, 0, 0};
        SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&sub));
      }
    }
  }
}

// Owner-drawn items: a swatch of the item's colour and its name, highlighted when selected.
void drawItem(const DRAWITEMSTRUCT& d) {
  HDC dc = d.hDC;
  RECT r = d.rcItem;
  if (d.CtlType == ODT_BUTTON) {
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // Swapping the two edge colours makes the button look sunken while pressed: the light pen
    // draws left and top, the dark one right and bottom.
    HPEN light =
        CreatePen(PS_SOLID, 0, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 0, GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, light);
    // One continuous path: the dark pen carries on from the top right corner where the light one
    // stopped. The -1 keeps the lines inside, since a RECT's right and bottom edges are exclusive.
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, dark);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    // Both pens must be out of the device context before they are deleted.
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, "Bouton dessin\xE9", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (d.itemState & ODS_FOCUS) {
      RECT inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
      DrawFocusRect(dc, &inner);
    }
    return;
  }
  // An itemID of -1 means there is no item to draw, as in an empty list. Without this return,
  // 4294967295 % 4 would be 3 and "Jaune" would appear.
  if (d.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (d.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  HBRUSH swatch = CreateSolidBrush(kSwatches[d.itemID % 4]);
  // The swatch is 22 pixels wide, and the text starts 6 pixels after its right edge. With the
  // 18-pixel rows set in galleryProc, the swatch is 14 high.
  RECT box{r.left + 2, r.top + 2, r.left + 24, r.bottom - 2};
  FillRect(dc, &box, swatch);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteObject(swatch);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text{r.left + 30, r.top, r.right, r.bottom};
  DrawTextA(dc, kSwatchNames[d.itemID % 4], -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

// A star laid over what the window shows, without a box of its own: its mask ANDed in (black
// inside, white outside), then its colours XORed over it (black outside).
void drawSprite(HDC dc, int x, int y) {
  constexpr int kSize = 32;
  const POINT star[] = {{16, 0},  {20, 11}, {31, 12}, {22, 19}, {25, 31},
                        {16, 24}, {7, 31},  {10, 19}, {1, 12},  {12, 11}};
  HDC memory = CreateCompatibleDC(dc);
  // Made compatible with dc rather than memory: a new memory context holds a 1x1 monochrome
  // bitmap, and bitmaps compatible with it would be monochrome too.
  HBITMAP mask = CreateCompatibleBitmap(dc, kSize, kSize);
  HBITMAP colours = CreateCompatibleBitmap(dc, kSize, kSize);
  HBRUSH orange = CreateSolidBrush(RGB(255, 120, 0));
  HGDIOBJ oldBitmap = SelectObject(memory, mask);
  // Without a pen the polygon has no outline, so the mask and the colour picture cover exactly the
  // same pixels.
  HGDIOBJ oldPen = SelectObject(memory, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(BLACK_BRUSH));
  PatBlt(memory, 0, 0, kSize, kSize, WHITENESS);
  Polygon(memory, star, static_cast<int>(std::size(star)));
  // White outside the star leaves the window's pixels as they are; black inside clears them to 0,
  // so that the later XOR yields the plain orange there.
  BitBlt(dc, x, y, kSize, kSize, memory, 0, 0, SRCAND);
  SelectObject(memory, colours);
  SelectObject(memory, orange);
  PatBlt(memory, 0, 0, kSize, kSize, BLACKNESS);
  Polygon(memory, star, static_cast<int>(std::size(star)));
  BitBlt(dc, x, y, kSize, kSize, memory, 0, 0, SRCINVERT);
  // The bitmaps and the brush can be deleted only once they are no longer selected, hence the old
  // objects go back first.
  SelectObject(memory, oldBrush);
  SelectObject(memory, oldPen);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  DeleteObject(mask);
  DeleteObject(colours);
  DeleteObject(orange);
}

// The painting dialog's canvas: a status panel drawn with pens, brushes, shapes, text, icons and
// a sprite.
LRESULT CALLBACK canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // BeginPaint and EndPaint also mark the window as painted; leaving WM_PAINT without them would
  // make it come again and again.
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // main registers the class without a background brush, so the whole client area has to be
  // covered here.
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 160, 255));
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 200, 0));
  HPEN dots = CreatePen(PS_DOT, 0, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, wide);
  HGDIOBJ oldBrush = SelectObject(dc, green);
  Ellipse(dc, 10, 10, 70, 60);
  SelectObject(dc, hatch);
  // Keeps the background showing between the hatch lines, the dots of the pen and the letters
  // drawn below.
  SetBkMode(dc, TRANSPARENT);
  RoundRect(dc, 80, 10, 150, 60, 16, 16);
  // The sprite spans x from 134 to 165, across the rounded rectangle's right edge at 150, so it
  // lies over both the hatching and the black.
  drawSprite(dc, 134, 26);
  SelectObject(dc, dots);
  MoveToEx(dc, 10, 70, nullptr);
  LineTo(dc, rc.right - 10, 70);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // A predefined icon is shared by the system, so it isn't destroyed with the objects below.
  DrawIcon(dc, rc.right - 45, 15, LoadIconA(nullptr, IDI_INFORMATION));
  HFONT courier = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH,
                              "Courier New");
  HGDIOBJ oldFont = SelectObject(dc, courier);
  SetTextColor(dc, RGB(0, 255, 0));
  // The last argument is the number of characters and must change along with the text.
  TextOutA(dc, 10, 78, "PRETE", 5);
  TextOutA(dc, 10, 92, "Bac 1 : A4", 10);
  SelectObject(dc, oldFont);
  DeleteObject(courier);
  RECT focus{rc.right - 90, 80, rc.right - 10, rc.bottom - 10};
  DrawFocusRect(dc, &focus);
  DeleteObject(hatch);
  DeleteObject(green);
  DeleteObject(wide);
  DeleteObject(dots);
  EndPaint(hwnd, &ps);
  return 0;
}

// Tells closeDialog how the current dialog was made. It is false for the DialogBoxParamA paths,
// and shoot sets it before creating its first dialog.
bool modeless = false;

// EndDialog ends the loop of a modal dialog but doesn't destroy a modeless one, which needs
// DestroyWindow; the result is then dropped.
void closeDialog(HWND dialog, INT_PTR result) {
  if (modeless)
    DestroyWindow(dialog);
  else
    EndDialog(dialog, result);
}

INT_PTR CALLBACK galleryProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      fill(dialog);
      return TRUE;
    case WM_MEASUREITEM:
      // One height for every owner-drawn control that asks, whatever its id.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 18;
      return TRUE;
    case WM_DRAWITEM:
      drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      // Buttons and menu entries both arrive here with their id in the low word, so one switch
      // handles them together.
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDM_CLOSE:
          closeDialog(dialog, LOWORD(wParam));
          return TRUE;
        case IDM_OPEN: {
          // The open dialog, in the language of the gallery's resources.
          char file[MAX_PATH] = "";
          OPENFILENAMEA ofn{};
          ofn.lStructSize = sizeof ofn;
          ofn.hwndOwner = dialog;
          // The filter is a list of label and pattern pairs that ends with an empty string: the
          // written \0 closes the pattern, and the literal's own terminator closes the list.
          ofn.lpstrFilter = "Tous les fichiers (*.*)\0*.*\0";
          ofn.lpstrFile = file;
          ofn.nMaxFile = sizeof file;
          ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
          GetOpenFileNameA(&ofn);
          return TRUE;
        }
        case IDM_ABOUT:
          MessageBoxW(dialog, u"Galerie de la couche fen\u00eatres", u"\u00c0 propos",
                      MB_ICONINFORMATION);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// Matches the exact spelling, case included. 0 stands for an unknown name, so no dialog in
// kDialogs may have that id.
int idOf(const char* name) {
  for (const Entry& e : kDialogs)
    if (std::strcmp(e.name, name) == 0) return e.id;
  return 0;
}

INT_PTR CALLBACK chooserProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      for (const Entry& e : kDialogs)
        SendDlgItemMessageA(dialog, IDC_NAMES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
      SendDlgItemMessageA(dialog, IDC_NAMES, LB_SETCURSEL, 0, 0);
      return TRUE;
    case WM_COMMAND: {
      // A double-click on a name does the same as the OK button. Other notifications from the
      // list, such as a change of selection, open nothing.
      const bool open =
          LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_NAMES && HIWORD(wParam) == LBN_DBLCLK);
      if (open) {
        // LB_GETCURSEL gives -1 when nothing is selected; the check keeps that from indexing
        // kDialogs.
        const auto at = SendDlgItemMessageA(dialog, IDC_NAMES, LB_GETCURSEL, 0, 0);
        if (at >= 0 && at < static_cast<LRESULT>(std::size(kDialogs)))
          DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kDialogs[at].id), dialog, galleryProc, 0);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Shows each dialog, lets it paint, and saves its picture.
int shoot(const std::string& folder) {
  // Stays set, since main exits with shoot's result.
  modeless = true;
  int failures = 0;
  for (const Entry& e : kDialogs) {
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(e.id), nullptr, galleryProc, 0);
    // A dialog that can't be made is counted and skipped, so the others still get their pictures
    // and the exit status becomes 1.
    if (dialog == nullptr) {
      std::fprintf(stderr, "ui-gallery: the dialog \"%s\" could not be made (error %lu)\n", e.name,
                   static_cast<unsigned long>(GetLastError()));
      ++failures;
      continue;
    }
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    // Lets Qt handle the events still queued from showing the window before the picture is taken.
    QCoreApplication::processEvents();
    const std::string path = folder + "/" + e.name + ".png";
    // The picture comes from the live widget, so the window can be destroyed only afterwards.
    // Saving doesn't create the folder, which must already exist.
    if (!pallux::ui::widgetOf(dialog)->grab().toImage().save(QString::fromStdString(path))) {
      std::fprintf(stderr, "ui-gallery: cannot write %s\n", path.c_str());
      ++failures;
    } else {
      std::printf("%s\n", path.c_str());
    }
    DestroyWindow(dialog);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs its application object before any widget is made, so this comes ahead of every window
  // call.
  if (!pallux::ui::ensureQtApplication()) {
    std::fprintf(stderr, "ui-gallery: no Qt widget application can be made\n");
    return 1;
  }
  InitCommonControls();
  // Registered before any dialog opens, because a dialog template can create a control only from a
  // class that is already known.
  WNDCLASSA canvas{};
  canvas.lpfnWndProc = canvasProc;
  canvas.lpszClassName = "PalluxGalleryCanvas";
  RegisterClassA(&canvas);

  if (argc == 3 && std::strcmp(argv[1], "--shot") == 0) return shoot(argv[2]);
  // A lone "--shot" also lands here, is looked up as a name and ends with status 2.
  if (argc == 2) {
    const int id = idOf(argv[1]);
    if (id == 0) {
      std::fprintf(stderr, "ui-gallery: no dialog named \"%s\"; the names are:", argv[1]);
      for (const Entry& e : kDialogs) std::fprintf(stderr, " %s", e.name);
      std::fprintf(stderr, "\n");
      return 2;
    }
    DialogBoxParamA(nullptr, MAKEINTRESOURCEA(id), nullptr, galleryProc, 0);
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: ui-gallery [NAME | --shot FOLDER]\n");
    return 2;
  }
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_CHOOSER), nullptr, chooserProc, 0);
  return 0;
}
