/*
 * Wraps GDI handles and device contexts in objects that own them. A creation function passes the
 * new handle to Attach, and the destructor deletes what is still held; Detach gives the handle up.
 * FromHandle instead lends a temporary object from a map kept per class, for handles owned
 * elsewhere, and DeleteTempMap empties the maps, which ends the life of those pointers. CDC
 * forwards drawing and settings to its context and hands back the previously selected object as
 * such a temporary. The paint and client contexts return their handle to the window system
 * themselves and detach it before the base destructor can delete it.
 */
#include "platform/framework/gdi.h"

#include <mutex>
#include <vector>

#include "platform/framework/handle_map.h"
#include "platform/framework/winapp.h"
#include "platform/framework/wnd.h"
#include "platform/ui/resources/winimage.h"

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)

namespace {

using pallux::framework::TemporaryObjects;

// One map of temporaries per class, so that each is an object of the class it is used as.
std::mutex clearersMutex;
// A static inside a function exists from its first call on, so registration does not depend on the
// order in which globals are built.
std::vector<void (*)()>& clearers() {
  static std::vector<void (*)()> list;
  return list;
}

// The two functions put a handle into a temporary and take it out again. Taking it out matters: an
// object destroyed while holding a handle deletes it in ~CGdiObject, and a temporary does not own
// its handle.
template <class T>
TemporaryObjects<T, HGDIOBJ>& gdiTemporaries() {
  static TemporaryObjects<T, HGDIOBJ> map([](T& o, HGDIOBJ h) { o.m_hObject = h; },
                                          [](T& o) { o.m_hObject = nullptr; });
  // Runs once per class, at the first use of its map, so DeleteTempMap knows just the maps that
  // exist.
  static const bool registered = [] {
    std::lock_guard lock(clearersMutex);
    clearers().push_back([] { gdiTemporaries<T>().clear(); });
    return true;
  }();
  (void)registered;
  return map;
}

// Null in, null out: a failed or skipped selection reaches the caller as a null pointer, not as an
// object without a handle.
template <class T>
T* temporaryOf(HGDIOBJ object) {
  return object == nullptr ? nullptr : gdiTemporaries<T>().find(object);
}

// Sets both handles of a temporary and clears both again, since ~CDC would otherwise delete a
// context that belongs to someone else.
TemporaryObjects<CDC, HDC>& dcTemporaries() {
  static TemporaryObjects<CDC, HDC> map(
      [](CDC& dc, HDC h) {
        dc.m_hDC = h;
        dc.m_hAttribDC = h;
      },
      [](CDC& dc) {
        dc.m_hDC = nullptr;
        dc.m_hAttribDC = nullptr;
      });
  return map;
}

// System-colour brushes are shared: the object that holds one never deletes it.
bool isSysColorBrush(HGDIOBJ object) {
  for (int i = 0; i <= COLOR_INFOBK; ++i)
    if (object == ::GetSysColorBrush(i)) return true;
  return false;
}

}  // namespace

// ---- GDI objects ------------------------------------------------------------------------------

CGdiObject::~CGdiObject() {
  DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  return temporaryOf<CGdiObject>(object);
}
CPen* CPen::FromHandle(HPEN pen) {
  return temporaryOf<CPen>(pen);
}
CBrush* CBrush::FromHandle(HBRUSH brush) {
  return temporaryOf<CBrush>(brush);
}
CFont* CFont::FromHandle(HFONT font) {
  return temporaryOf<CFont>(font);
}
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
  return temporaryOf<CBitmap>(bitmap);
}
CRgn* CRgn::FromHandle(HRGN region) {
  return temporaryOf<CRgn>(region);
}
CPalette* CPalette::FromHandle(HPALETTE palette) {
  return temporaryOf<CPalette>(palette);
}

// Pointers obtained from the FromHandle functions of the GDI classes, or returned by the
// CDC::SelectObject overloads, must not be used after this. Temporary CDC objects have their own
// CDC::DeleteTempMap.
void CGdiObject::DeleteTempMap() {
  std::vector<void (*)()> all;
  {
    std::lock_guard lock(clearersMutex);
    // The list is copied so that the clearing runs without the lock. A first use of another
    // class's map during it would register that map and lock the mutex again, which one thread
    // cannot do twice.
    all = clearers();
  }
  for (auto clear : all) clear();
}

// Refusing null is what turns a failed creation into FALSE in the functions built on this. A
// handle already held is not replaced: call DeleteObject or Detach before creating again in the
// same object.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr || m_hObject != nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // The object is emptied first, so it can be reused whatever the system call returns.
  HGDIOBJ object = Detach();
  if (isSysColorBrush(object)) return TRUE;
  return ::DeleteObject(object);
}

// The stock object is held like an owned one; GDI does not destroy stock objects when asked to
// delete them.
BOOL CGdiObject::CreateStockObject(int index) {
  return Attach(::GetStockObject(index));
}

int CGdiObject::GetObject(int size, LPVOID buffer) const {
  return ::GetObjectA(m_hObject, size, buffer);
}

UINT CGdiObject::GetObjectType() const {
  return static_cast<UINT>(::GetObjectType(m_hObject));
}

// The result is not passed on: a failure shows only in an object that holds no handle.
CPen::CPen(int style, int width, COLORREF color) {
  CreatePen(style, width, color);
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  return Attach(::CreatePen(style, width, color));
}

BOOL CPen::CreatePenIndirect(LOGPEN* pen) {
  return Attach(::CreatePenIndirect(pen));
}

CBrush::CBrush(COLORREF color) {
  CreateSolidBrush(color);
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  return Attach(::CreateSolidBrush(color));
}

BOOL CBrush::CreateHatchBrush(int index, COLORREF color) {
  return Attach(::CreateHatchBrush(index, color));
}

BOOL CBrush::CreatePatternBrush(CGdiObject* bitmap) {
  return bitmap != nullptr && Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject)));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) {
  return Attach(::CreateBrushIndirect(brush));
}

// Attaches a brush shared with the whole system; DeleteObject recognizes it and only lets go of
// it.
BOOL CBrush::CreateSysColorBrush(int index) {
  return Attach(::GetSysColorBrush(index));
}

BOOL CBitmap::LoadBitmap(UINT id) {
  // The number travels in the name pointer, the usual form for resources with integer ids.
  return LoadBitmap(MAKEINTRESOURCEA(id));
}

BOOL CBitmap::LoadBitmap(LPCSTR name) {
  return Attach(::LoadBitmapA(AfxGetResourceHandle(), name));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                           const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect) {
  return Attach(::CreateRectRgnIndirect(rect));
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateEllipticRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  return Attach(::CreateRoundRectRgn(left, top, right, bottom, width, height));
}

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int mode) {
  return Attach(::CreatePolygonRgn(points, count, mode));
}

// The result replaces the contents of this region, which must exist already, for instance as an
// empty rectangle. A null operand suits RGN_COPY, which reads only the first. The return value is
// the kind of region, with ERROR for failure, not a BOOL.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  return ::CombineRgn(*this, a != nullptr ? static_cast<HRGN>(*a) : nullptr,
                      b != nullptr ? static_cast<HRGN>(*b) : nullptr, mode);
}

int CRgn::OffsetRgn(int x, int y) {
  return ::OffsetRgn(*this, x, y);
}

BOOL CRgn::PtInRegion(int x, int y) const {
  return ::PtInRegion(*this, x, y);
}

int CRgn::GetRgnBox(LPRECT box) const {
  return ::GetRgnBox(*this, box);
}

// ---- device contexts -----------------------------------------------------------------------

CDC::~CDC() {
  DeleteDC();
}

CDC* CDC::FromHandle(HDC dc) {
  return dc == nullptr ? nullptr : dcTemporaries().find(dc);
}

void CDC::DeleteTempMap() {
  dcTemporaries().clear();
}

void CDC::ForgetTemporary(HDC dc) {
  dcTemporaries().forget(dc);
}

// Output and settings use m_hDC, most queries m_hAttribDC. Both are the same context here; they
// are separate members so that questions can be answered by another context than the one drawn on.
BOOL CDC::Attach(HDC dc) {
  if (dc == nullptr || m_hDC != nullptr) return FALSE;
  m_hDC = dc;
  m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = nullptr;
  m_hAttribDC = nullptr;
  return dc;
}

BOOL CDC::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData) {
  return Attach(::CreateDCA(driver, device, output, initData));
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  // Detach clears both handles before the call, so the destructor finds nothing more to delete.
  return ::DeleteDC(Detach());
}

namespace {
// A null object leaves the context unchanged and gives null.
HGDIOBJ selectInto(HDC dc, const CGdiObject* object) {
  return object == nullptr ? nullptr : ::SelectObject(dc, object->m_hObject);
}
}  // namespace

// The old pen comes back as a temporary, even if a CPen of the program owns it, and lasts until
// DeleteTempMap. Select it back before the new pen is destroyed: GDI does not delete a pen that is
// selected into a context. The same holds for the brush, font and bitmap overloads.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(selectInto(m_hDC, pen)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(selectInto(m_hDC, brush)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(selectInto(m_hDC, font)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(selectInto(m_hDC, bitmap)));
}
// Regions take another way because selecting one yields the kind of region, not the handle of an
// old object. A null region removes the clipping.
int CDC::SelectObject(CRgn* region) {
  return SelectClipRgn(region);
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return CGdiObject::FromHandle(selectInto(m_hDC, object));
}
// The old object comes from the map of plain CGdiObject temporaries, so it is not a CPen or CBrush
// even when its handle is a pen or a brush, and must not be cast to one.
CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}
int CDC::SaveDC() {
  return ::SaveDC(m_hDC);
}
// Takes the number SaveDC returned, or a negative one counted back from the latest state: -1
// undoes the last SaveDC.
BOOL CDC::RestoreDC(int saved) {
  return ::RestoreDC(m_hDC, saved);
}
COLORREF CDC::SetTextColor(COLORREF color) {
  return ::SetTextColor(m_hDC, color);
}
COLORREF CDC::GetTextColor() const {
  return ::GetTextColor(m_hAttribDC);
}
COLORREF CDC::SetBkColor(COLORREF color) {
  return ::SetBkColor(m_hDC, color);
}
COLORREF CDC::GetBkColor() const {
  return ::GetBkColor(m_hAttribDC);
}
int CDC::SetBkMode(int mode) {
  return ::SetBkMode(m_hDC, mode);
}
int CDC::GetBkMode() const {
  return ::GetBkMode(m_hAttribDC);
}
int CDC::SetROP2(int mode) {
  return ::SetROP2(m_hDC, mode);
}
int CDC::SetMapMode(int mode) {
  return ::SetMapMode(m_hDC, mode);
}
int CDC::GetMapMode() const {
  return ::GetMapMode(m_hAttribDC);
}
CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint old;
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
  CPoint old;
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CSize CDC::SetViewportExt(int x, int y) {
  CSize old;
  ::SetViewportExtEx(m_hDC, x, y, &old);
  return old;
}
CSize CDC::SetWindowExt(int x, int y) {
  CSize old;
  ::SetWindowExtEx(m_hDC, x, y, &old);
  return old;
}
void CDC::LPtoDP(LPPOINT points, int count) const {
  ::LPtoDP(m_hAttribDC, points, count);
}
void CDC::DPtoLP(LPPOINT points, int count) const {
  ::DPtoLP(m_hAttribDC, points, count);
}
int CDC::GetDeviceCaps(int index) const {
  return ::GetDeviceCaps(m_hAttribDC, index);
}
CPoint CDC::MoveTo(int x, int y) {
  CPoint old;
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}
BOOL CDC::LineTo(int x, int y) {
  return ::LineTo(m_hDC, x, y);
}
BOOL CDC::Polyline(const POINT* points, int count) {
  return ::Polyline(m_hDC, points, count);
}
BOOL CDC::Polygon(const POINT* points, int count) {
  return ::Polygon(m_hDC, points, count);
}
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  return ::Rectangle(m_hDC, left, top, right, bottom);
}
BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  return ::RoundRect(m_hDC, left, top, right, bottom, width, height);
}
BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  return ::Ellipse(m_hDC, left, top, right, bottom);
}
void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  ::FillRect(m_hDC, rect, brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr);
}
void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
  ::FrameRect(m_hDC, rect, brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr);
}
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  // The brush is passed to FillRect and not selected by this object, so the context's own brush
  // stays and this one can be deleted at once.
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // Sizes become edges, right and bottom exclusive: x 10 and cx 5 give 10 to 15, the columns 10 to
  // 14.
  CRect rect(x, y, x + cx, y + cy);
  FillSolidRect(&rect, color);
}
void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
             bottomRight);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left lines stop one short, which leaves the top right and bottom left corners to
  // the second colour. With x 0 and cx 10 the top line covers columns 0 to 8.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  // A size of -1 counts back from the far edge: with x 0 and cx 10 the rectangle runs from 10 to
  // 9.
  FillSolidRect(x + cx, y, -1, cy, bottomRight);
  FillSolidRect(x, y + cy, cx, -1, bottomRight);
}
BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
  return ::PatBlt(m_hDC, x, y, width, height, rop);
}
// Both pointers are dereferenced and must not be null, unlike the brush of FillRect.
BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
  return ::FillRgn(m_hDC, *region, *brush);
}
BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height) {
  return ::FrameRgn(m_hDC, *region, *brush, width, height);
}
int CDC::SelectClipRgn(CRgn* region) {
  return ::SelectClipRgn(m_hDC, region != nullptr ? static_cast<HRGN>(*region) : nullptr);
}
int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  return ::IntersectClipRect(m_hDC, left, top, right, bottom);
}
int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
  return ::ExcludeClipRect(m_hDC, left, top, right, bottom);
}
int CDC::GetClipBox(LPRECT box) const {
  return ::GetClipBox(m_hDC, box);
}
int CDC::StartDoc(LPCSTR documentName) {
  DOCINFOA info{};
  // The system reads the structure's size from this field; the remaining fields stay zero, so no
  // output file is named.
  info.cbSize = sizeof info;
  info.lpszDocName = documentName;
  return StartDoc(&info);
}
int CDC::StartDoc(const DOCINFOA* info) {
  return ::StartDocA(m_hDC, info);
}
int CDC::StartPage() {
  return ::StartPage(m_hDC);
}
int CDC::EndPage() {
  return ::EndPage(m_hDC);
}
int CDC::EndDoc() {
  return ::EndDoc(m_hDC);
}
int CDC::AbortDoc() {
  return ::AbortDoc(m_hDC);
}

// The window must not be null. Its handle and m_ps are kept because EndPaint needs the same pair
// that BeginPaint was given.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  // EndPaint gives the context back. The base destructor runs after this one and would call
  // DeleteDC on it if it were still attached.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

// A null window gives the context of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->m_hWnd : nullptr) {
  Attach(::GetDC(m_hWnd));
}

// Detach hands over the context and empties the object in one step, so ~CDC has nothing left to
// delete: a context from GetDC must be released, not deleted.
CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, Detach());
}
