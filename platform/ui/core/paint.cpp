// The paint cycle (invalidation, WM_ERASEBKGND and WM_PAINT, BeginPaint/EndPaint), the seam to
// the GDI layer's screen device contexts, owner-draw requests, system colours and metrics, and
// the seam to the resource layer's pictures.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui::detail {
namespace {

struct PaintScope {
  HWND hwnd;
  QWidget* widget;
  QRect area;
  std::unique_ptr<QPainter> painter;
  bool began = false;
};
thread_local std::vector<PaintScope*> paints;

// Placeholder device contexts: a painter (or none) on a widget.
struct ScreenDc {
  QPainter* painter;
  QWidget* widget;
};
base::HandleTable<ScreenDc>& screenDcs() {
  static base::HandleTable<ScreenDc> table(0x00DC0001);
  return table;
}

// GetDC contexts of windows with a widget record their drawing; ReleaseDC hands the recording
// to the window, which shows it over its next paint.
struct WindowDcRecord {
  HWND hwnd;
  QPicture picture;
  QPainter painter;
};
std::mutex& recordsMutex() {
  static std::mutex m;
  return m;
}
std::map<HDC, std::unique_ptr<WindowDcRecord>>& records() {
  static std::map<HDC, std::unique_ptr<WindowDcRecord>> map;
  return map;
}

// Fonts the window layer makes itself (dialog fonts).
base::HandleTable<QFont>& fonts() {
  static base::HandleTable<QFont> table(0x00F00001);
  return table;
}

std::atomic<const ScreenGdi*> gdi{nullptr};
std::atomic<ImageResolver> images{nullptr};

constexpr std::uint32_t kSysBrushBase = 0x00B80000;

// The classic scheme the suite's dialogs were drawn for.
constexpr COLORREF kSysColors[] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // gray text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(223, 223, 223),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
};
constexpr int kSysColorCount = static_cast<int>(sizeof(kSysColors) / sizeof(kSysColors[0]));

QColor fromColorRef(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Repaints part of a window's widget (in its coordinates), now or later: a scroll area's viewport
// too, which a repaint of the area itself leaves as it was.
void repaintPart(QWidget* widget, const QRect& part, bool now) {
  auto refresh = [now](QWidget* w, const QRect& r) { now ? w->repaint(r) : w->update(r); };
  refresh(widget, part);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    QWidget* view = area->viewport();
    refresh(view, part.translated(-view->pos()).intersected(view->rect()));
  }
}

}  // namespace

HDC makeDc(QPainter* painter, QWidget* widget) {
  if (const ScreenGdi* g = gdi.load(); g != nullptr && g->make != nullptr)
    return g->make(painter, widget);
  auto value = screenDcs().add(std::make_shared<ScreenDc>(ScreenDc{painter, widget}));
  return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(value));
}

void releaseDc(HDC dc) {
  if (dc == nullptr) return;
  if (const ScreenGdi* g = gdi.load(); g != nullptr && g->release != nullptr) {
    g->release(dc);
    return;
  }
  screenDcs().remove(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(dc)));
}

QColor sysColor(int index) {
  return fromColorRef(GetSysColor(index));
}

QColor brushColor(HBRUSH brush, QColor fallback) {
  if (int index = 0; pallux::ui::sysColorOfBrush(brush, &index)) return sysColor(index);
  COLORREF c = 0;
  if (const ScreenGdi* g = gdi.load();
      g != nullptr && g->brushColor != nullptr && g->brushColor(brush, &c))
    return fromColorRef(c);
  return fallback;
}

QFont fontOf(HFONT font) {
  if (auto own = fonts().get(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(font))))
    return *own;
  QFont out;
  if (const ScreenGdi* g = gdi.load(); g != nullptr && g->font != nullptr && g->font(font, &out))
    return out;
  return QApplication::font();
}

HFONT fontHandle(const QFont& font) {
  auto value = fonts().add(std::make_shared<QFont>(font));
  return reinterpret_cast<HFONT>(static_cast<std::uintptr_t>(value));
}

void paintCycle(HWND hwnd, QWidget* widget, const QRect& area) {
  auto window = findWindow(hwnd);
  if (window) window->invalid = QRect();
  PaintScope scope{hwnd, widget, area, nullptr};
  paints.push_back(&scope);
  SendMessageA(hwnd, WM_PAINT, 0, 0);
  paints.pop_back();
  // What was drawn through GetDC stays over the window's own painting until it is invalidated.
  window = findWindow(hwnd);
  if (window && !window->overlays.empty() && widget != nullptr) {
    QPainter painter(widget);
    for (const QPicture& picture : window->overlays) painter.drawPicture(0, 0, picture);
  }
}

void sendDrawItem(HWND control, QPainter* painter, DRAWITEMSTRUCT item, QWidget* surface) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  item.hwndItem = control;
  // The context covers what the painter paints: items of an open list lie below the closed
  // combo box's own height.
  item.hDC = makeDc(painter, surface != nullptr ? surface : widgetOf(control));
  // The item is drawn in the control's font, as the control shows its own text.
  if (const ScreenGdi* g = gdi.load(); g != nullptr && g->selectFont != nullptr)
    if (auto window = findWindow(control); window && window->font != nullptr)
      g->selectFont(item.hDC, window->font, fontOf(window->font));
  SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  releaseDc(item.hDC);
}

UINT sendMeasureItem(HWND control, UINT type, UINT itemId, ULONG_PTR itemData, UINT height) {
  HWND parent = GetParent(control);
  MEASUREITEMSTRUCT m{type, static_cast<UINT>(GetDlgCtrlID(control)), itemId, 0, height, itemData};
  if (parent != nullptr)
    SendMessageA(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  return m.itemHeight;
}

void applyControlColor(HWND control, UINT ctlColorMsg, QWidget* widget) {
  HWND parent = GetParent(control);
  if (parent == nullptr || widget == nullptr) return;
  HDC dc = makeDc(nullptr, widget);
  auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
      parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  // The text is written in the context's text colour as the parent left it (push buttons keep
  // their own).
  COLORREF text = 0;
  const ScreenGdi* g = gdi.load();
  const bool hasText = brush != nullptr && ctlColorMsg != WM_CTLCOLORBTN &&
                       ctlColorMsg != WM_CTLCOLORSCROLLBAR && g != nullptr &&
                       g->textColor != nullptr && g->textColor(dc, &text);
  releaseDc(dc);
  if (brush == nullptr) return;
  QPalette palette = widget->palette();
  const bool field = ctlColorMsg == WM_CTLCOLOREDIT || ctlColorMsg == WM_CTLCOLORLISTBOX;
  if (QColor color = brushColor(brush, QColor()); color.isValid()) {
    if (field) {
      // A disabled edit is drawn on the button face, whatever brush its parent gives.
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, color);
      const auto window = findWindow(control);
      const bool edit = window && window->className == "EDIT";
      palette.setColor(QPalette::Disabled, QPalette::Base, edit ? sysColor(COLOR_3DFACE) : color);
    } else {
      palette.setColor(QPalette::Window, color);
      palette.setColor(QPalette::Button, color);
    }
  }
  if (hasText) {
    // A disabled control keeps the style's gray text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Text, fromColorRef(text));
      if (!field) palette.setColor(group, QPalette::WindowText, fromColorRef(text));
    }
  }
  if (palette != widget->palette()) widget->setPalette(palette);
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

namespace pallux::ui {

void setScreenGdi(const ScreenGdi* g) {
  gdi.store(g);
}

QPainter* painterOfDc(HDC dc) {
  if (const ScreenGdi* g = gdi.load(); g != nullptr && g->painter != nullptr) return g->painter(dc);
  auto own = screenDcs().get(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(dc)));
  return own ? own->painter : nullptr;
}

bool drawImageOnDc(HDC dc, int x, int y, int cx, int cy, const QImage& image) {
  const ScreenGdi* g = gdi.load();
  if (g == nullptr || g->drawImage == nullptr || dc == nullptr) return false;
  return g->drawImage(dc, x, y, cx, cy, image);
}

void setImageResolver(ImageResolver resolver) {
  images.store(resolver);
}

bool imageOf(HANDLE image, UINT type, QImage* picture) {
  ImageResolver r = images.load();
  return image != nullptr && r != nullptr && r(image, type, picture);
}

}  // namespace pallux::ui

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto window = findWindow(hwnd);
  if (!window) {
    if (hwnd == nullptr) return TRUE;  // the whole screen: every window repaints on its own
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QWidget* w = window->widget.data();
  if (w == nullptr) return TRUE;
  QRect r = rect != nullptr
                ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
                      .translated(clientArea(hwnd).topLeft())
                : w->rect();
  window->invalid = window->invalid.united(r.intersected(w->rect()));
  // The window paints itself anew: what was drawn over it through GetDC goes.
  window->overlays.clear();
  repaintPart(w, r, false);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  window->invalid = QRect();
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags) {
  if (hwnd == nullptr) hwnd = GetDesktopWindow();
  auto window = findWindow(hwnd);
  if (!window) return hwnd == GetDesktopWindow();
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QWidget* w = window->widget.data();
  // Painting happens now when something is invalid and the window can be seen.
  if (w != nullptr && !window->invalid.isEmpty() && w->isVisible())
    repaintPart(w, window->invalid, true);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QRect r = window->invalid.translated(-clientArea(hwnd).topLeft());
  if (rect != nullptr)
    *rect = r.isEmpty() ? RECT{0, 0, 0, 0}
                        : RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return r.isEmpty() ? FALSE : TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  auto window = findWindow(hwnd);
  if (!window || paint == nullptr) {
    SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  PaintScope* scope = nullptr;
  for (auto it = paints.rbegin(); it != paints.rend(); ++it)
    if ((*it)->hwnd == hwnd && !(*it)->began) {
      scope = *it;
      break;
    }
  if (scope == nullptr) {
    // WM_PAINT sent by hand: nothing is invalid, so there is nothing to paint.
    paint->hdc = makeDc(nullptr, window->widget.data());
    window->invalid = QRect();
    return paint->hdc;
  }
  scope->began = true;
  scope->painter = std::make_unique<QPainter>(scope->widget);
  // Client coordinates: below the menu bar, which the painting never covers.
  const QRect client = clientArea(hwnd);
  const QRect area =
      scope->area.translated(-client.topLeft()).intersected(QRect(QPoint(0, 0), client.size()));
  scope->painter->translate(client.topLeft());
  scope->painter->setClipRect(area);
  paint->hdc = makeDc(scope->painter.get(), scope->widget);
  paint->rcPaint =
      RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0
                      ? TRUE
                      : FALSE;
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  releaseDc(paint->hdc);
  for (auto it = paints.rbegin(); it != paints.rend(); ++it)
    if ((*it)->hwnd == hwnd && (*it)->began && (*it)->painter) {
      (*it)->painter->end();
      (*it)->painter.reset();
      break;
    }
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (hwnd != nullptr && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr) return makeDc(nullptr, nullptr);
  auto record = std::make_unique<WindowDcRecord>();
  record->hwnd = hwnd;
  record->picture.setBoundingRect(widget->rect());
  record->painter.begin(&record->picture);
  if (const QRect client = clientArea(hwnd); client.topLeft() != QPoint(0, 0)) {
    record->painter.translate(client.topLeft());
    record->painter.setClipRect(
        QRect(0, 0, widget->width() - client.left(), widget->height() - client.top()));
  }
  HDC dc = makeDc(&record->painter, widget);
  std::lock_guard lock(recordsMutex());
  records()[dc] = std::move(record);
  return dc;
}

HDC WINAPI GetWindowDC(HWND hwnd) {
  return GetDC(hwnd);
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
  if (dc == nullptr) return 0;
  std::unique_ptr<WindowDcRecord> record;
  {
    std::lock_guard lock(recordsMutex());
    if (auto it = records().find(dc); it != records().end()) {
      record = std::move(it->second);
      records().erase(it);
    }
  }
  releaseDc(dc);
  if (record) {
    record->painter.end();
    auto window = findWindow(record->hwnd);
    QWidget* widget = window ? window->widget.data() : nullptr;
    // Drawing on a window nobody sees is lost, as it would be on a screen.
    if (widget != nullptr && widget->isVisible() && !record->picture.isNull()) {
      auto& overlays = window->overlays;
      overlays.push_back(record->picture);
      // A window drawn through GetDC again and again keeps one recording of it all.
      if (overlays.size() > 16) {
        QPicture merged;
        QPainter painter(&merged);
        for (const QPicture& picture : overlays) painter.drawPicture(0, 0, picture);
        painter.end();
        overlays.assign(1, merged);
      }
      widget->update(record->picture.boundingRect());
    }
  }
  return 1;
}

DWORD WINAPI GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return kSysColors[index];
}

namespace pallux::ui {

bool sysColorOfBrush(HBRUSH brush, int* index) {
  const auto v = reinterpret_cast<std::uintptr_t>(brush);
  int i = -1;
  if (v >= 1 && v <= static_cast<std::uintptr_t>(kSysColorCount))  // COLOR_* + 1
    i = static_cast<int>(v - 1);
  else if (v >= kSysBrushBase && v < kSysBrushBase + kSysColorCount)
    i = static_cast<int>(v - kSysBrushBase);
  if (i < 0) return false;
  if (index != nullptr) *index = i;
  return true;
}

}  // namespace pallux::ui

HBRUSH WINAPI GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(kSysBrushBase + index));
}

int WINAPI GetSystemMetrics(int index) {
  QSize screen(1024, 768);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) screen = s->geometry().size();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return screen.width();
    case SM_CYSCREEN:
      return screen.height();
    case SM_CYFULLSCREEN:
      return screen.height() - 18;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
      return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CMOUSEBUTTONS:
      return 3;
    default:
      return 0;
  }
}
