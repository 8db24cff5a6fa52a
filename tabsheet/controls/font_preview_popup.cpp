/*
 * Shows one line of text, a face's name written in that face, in a small borderless-caption window
 * that does not take the focus. ShowAt builds the font, sizes the window to the text and forces a
 * repaint; the paint handlers then draw from m_face and m_font. The object owns both the window
 * and the font, and Create must have succeeded before ShowAt has an effect.
 */
#include "tabsheet/controls/font_preview_popup.h"

#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/framework/winapp.h"

namespace pallux::tabsheet {

namespace {

constexpr char kPopupClass[] = "DivmakerFontPreview";

}  // namespace

BEGIN_MESSAGE_MAP(CFontPreviewPopup, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CFontPreviewPopup::~CFontPreviewPopup() {
  // The window goes before the font that its painting uses.
  if (m_hWnd != nullptr) DestroyWindow();
  if (m_font != nullptr) DeleteObject(m_font);
}

BOOL CFontPreviewPopup::Create() {
  // No cursor, brush or icon: the pop-up paints all of itself. A second combo finds the class
  // registered already.
  WNDCLASSA wc{};
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kPopupClass;
  if (RegisterClassA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
  return CreateEx(WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr,
                  nullptr);
}

void CFontPreviewPopup::ShowAt(int x, int y, const std::string& face) {
  // The combo's timer calls again and again; an unchanged face costs no new font and no repaint.
  if (m_hWnd == nullptr || face == m_face) return;
  m_face = face;
  LOGFONTA lf{};
  // A negative height asks for a character height of 18 pixels, without the internal leading.
  lf.lfHeight = -18;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  // The structure is zeroed, so a name cut at 31 characters still ends in a null.
  std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
  HFONT font = CreateFontIndirectA(&lf);
  if (m_font != nullptr) DeleteObject(m_font);
  m_font = font;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_font);
  SIZE extent{};
  GetTextExtentPoint32A(dc, face.c_str(), static_cast<int>(face.size()), &extent);
  // A font still selected into a device context could not be deleted by the next call.
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  ::SetWindowPos(m_hWnd, nullptr, x, y, extent.cx + 8, extent.cy + 8,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CFontPreviewPopup::Hide() {
  if (m_hWnd != nullptr) ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CFontPreviewPopup::OnEraseBkgnd(CDC* dc) {
  RECT box{};
  GetClipBox(dc->m_hDC, &box);
  FillRect(dc->m_hDC, &box, GetSysColorBrush(COLOR_INFOBK));
  // Tells the system that the background is done.
  return TRUE;
}

void CFontPreviewPopup::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HGDIOBJ old = m_font != nullptr ? SelectObject(dc, m_font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  // DT_NOPREFIX keeps an ampersand in a face name visible.
  DrawTextA(dc, m_face.c_str(), static_cast<int>(m_face.size()), &client,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old != nullptr) SelectObject(dc, old);
  EndPaint(m_hWnd, &ps);
}

}  // namespace pallux::tabsheet
