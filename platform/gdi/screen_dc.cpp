// Screen and memory device contexts: the shared drawing state over a painter back end. The window
// layer asks for screen contexts through its seam (BeginPaint, GetDC, owner-draw and control
// colour messages); CreateCompatibleDC makes memory contexts that draw on their own bitmap.
#include <QFont>
#include <QWidget>

#include <algorithm>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/device_calls.h"
#include "platform/gdi/painter_backend.h"
#include "platform/gdi/screen_dc.h"
#include "platform/gdi/text_fonts.h"
#include "platform/ui/core/winuser.h"

namespace pallux::gdi {

namespace {

DeviceInfo screenInfo(int width, int height) {
  DeviceInfo info;
  info.width = std::max(width, 1);
  info.height = std::max(height, 1);
  return info;
}

DeviceInfo widgetInfo(const QWidget* widget) {
  if (widget == nullptr)
    return screenInfo(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return screenInfo(widget->width(), widget->height());
}

HDC makeScreenDc(QPainter* painter, QWidget* widget) {
  auto dc = std::make_shared<PainterDc>(PainterDc::Kind::Screen);
  if (painter != nullptr)
    dc->setPainter(painter, widgetInfo(widget));
  else
    dc->setNowhere(widgetInfo(widget));
  return addDc(std::move(dc));
}

void releaseScreenDc(HDC handle) {
  auto dc = removeDc(handle);
  if (!dc) return;
  std::lock_guard lock(dc->mutex);
  dc->deleted = true;
  dc->close();
}

QPainter* painterOf(HDC handle) {
  LockedDc locked = lockDc(handle);
  auto* dc = locked ? dynamic_cast<PainterDc*>(locked.dc.get()) : nullptr;
  return dc != nullptr ? dc->painter() : nullptr;
}

bool solidBrushColor(HBRUSH handle, COLORREF* color) {
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_BRUSH || object->brush->style != BS_SOLID) return false;
  *color = object->brush->color & 0x00FFFFFF;
  return true;
}

// The Qt font of a GDI font on the screen: the installed face the font mapper picks, at the em
// height the font asks for at 96 dots per inch.
bool qtFont(HFONT handle, QFont* out) {
  LOGFONTW log{};
  if (!logFontOf(handle, log)) return false;
  DcState state;
  state.font = std::make_shared<const Font>(Font{log});
  auto realized = realizeFont(state, DeviceInfo{1, 1, 96, 96});
  if (!realized) return false;
  QFont font(QString::fromStdU16String(realized->face.ownFamily));
  font.setPixelSize(std::max<int>(1, realized->spec.emPixels));
  if (log.lfWeight > 0)
    font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(log.lfWeight, 1, 1000)));
  font.setItalic(log.lfItalic != 0);
  font.setUnderline(log.lfUnderline != 0);
  font.setStrikeOut(log.lfStrikeOut != 0);
  *out = font;
  return true;
}

bool drawImageOn(HDC handle, int x, int y, int cx, int cy, const QImage& image) {
  return withDc(handle, false, [&](DeviceContext& dc) {
    auto* painterDc = dynamic_cast<PainterDc*>(&dc);
    if (painterDc == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    const QRect target = logicalToDevice(dc.state, normalRect(x, y, x + cx, y + cy)).boundingRect();
    return painterDc->drawImage(target, image, dc.state.clip) != FALSE;
  });
}

// A control's font: its own when it is a GDI font, else the GDI font of its Qt font, made once
// per distinct font and kept for the process.
void selectControlFont(HDC handle, HFONT own, const QFont& font) {
  if (auto object = findObject(own); object && object->type == OBJ_FONT) {
    SelectObject(handle, own);
    return;
  }
  LOGFONTW log{};
  const int pixels =
      font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() * 96 / 72 + 0.5);
  log.lfHeight = -std::max(pixels, 1);
  log.lfWeight = font.weight();
  log.lfItalic = font.italic() ? 1 : 0;
  log.lfUnderline = font.underline() ? 1 : 0;
  log.lfStrikeOut = font.strikeOut() ? 1 : 0;
  log.lfCharSet = DEFAULT_CHARSET;
  const std::u16string family = font.family().toStdU16String().substr(0, LF_FACESIZE - 1);
  family.copy(reinterpret_cast<char16_t*>(log.lfFaceName), family.size());
  static std::mutex lock;
  static std::map<std::vector<BYTE>, HFONT> made;
  const auto* raw = reinterpret_cast<const BYTE*>(&log);
  std::vector<BYTE> key(raw, raw + sizeof log);
  HFONT gdiFont = nullptr;
  {
    std::lock_guard guard(lock);
    HFONT& slot = made[key];
    if (slot == nullptr) slot = CreateFontIndirectW(&log);
    gdiFont = slot;
  }
  if (gdiFont != nullptr) SelectObject(handle, gdiFont);
}

bool dcTextColor(HDC handle, COLORREF* color) {
  return withDc(handle, false, [&](DeviceContext& dc) {
    *color = dc.state.textColor & 0x00FFFFFF;
    return true;
  });
}

const ui::ScreenGdi kScreenGdi{makeScreenDc, releaseScreenDc, painterOf,         solidBrushColor,
                               qtFont,       drawImageOn,     selectControlFont, dcTextColor};

// The window layer draws through these from the moment the library is loaded.
[[maybe_unused]] const bool registered = (ui::setScreenGdi(&kScreenGdi), true);

}  // namespace

PainterDc::PainterDc(Kind kind) : DeviceContext(static_cast<DcBackend&>(*this)), kind_(kind) {
  if (kind_ == Kind::Memory) {
    state.bitmapHandle = reinterpret_cast<HGDIOBJ>(defaultBitmap());
    state.bitmap = findObject(state.bitmapHandle)->bitmap;
    selectBitmap(state.bitmap);
  }
}

BOOL PainterDc::selectBitmap(const std::shared_ptr<Bitmap>& bitmap) {
  if (kind_ != Kind::Memory || !bitmap) return DcBackend::selectBitmap(bitmap);
  bitmap_ = bitmap;
  setImage(nullptr,
           DeviceInfo{std::max<LONG>(bitmap->width, 1), std::max<LONG>(bitmap->height, 1), 96, 96});
  return TRUE;
}

QImage* PainterDc::beginImage() {
  if (!bitmap_) return PainterBackend::beginImage();
  BitmapView view = viewBitmap(*bitmap_);
  viewShared_ = view.shared;
  view_ = std::move(view.image);
  // Pictures of indexed colours take the drawing as 32 bits and go back through the table.
  if (view_.format() == QImage::Format_Mono || view_.format() == QImage::Format_MonoLSB ||
      view_.format() == QImage::Format_Indexed8) {
    view_ = view_.convertToFormat(QImage::Format_RGB32);
    viewShared_ = false;
  }
  return &view_;
}

void PainterDc::endImage() {
  if (!bitmap_) return;
  if (!viewShared_) writeBack(*bitmap_, view_);
  view_ = QImage();
}

std::shared_ptr<const Brush> systemColorBrush(HBRUSH handle) {
  int index = 0;
  if (!ui::sysColorOfBrush(handle, &index)) return nullptr;
  auto brush = std::make_shared<Brush>();
  brush->color = GetSysColor(index);
  return brush;
}

HDC createImageDc(QImage* image) {
  if (image == nullptr || image->isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_shared<PainterDc>(PainterDc::Kind::Screen);
  dc->setImage(image, DeviceInfo{image->width(), image->height(), 96, 96});
  return addDc(std::move(dc));
}

}  // namespace pallux::gdi

using namespace pallux::gdi;

HDC WINAPI CreateCompatibleDC(HDC handle) {
  if (handle != nullptr && !lockDc(handle)) return nullptr;
  return addDc(std::make_shared<PainterDc>(PainterDc::Kind::Memory));
}

namespace {

constexpr ULONG kDstInvert = DSTINVERT >> 16;
constexpr ULONG kPatInvert = PATINVERT >> 16;

// Paints the logical rectangle's region with a brush and a ROP3.
BOOL paintRect(HDC handle, const RECT* rect, const Brush& brush, ULONG rop3, bool frameOnly) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return withDc(handle, FALSE, [&](DeviceContext& dc) {
    if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
    QRegion area = normalRect(rect->left, rect->top, rect->right, rect->bottom);
    if (frameOnly)
      area -= normalRect(rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
    return paintRegion(dc, logicalToDevice(dc.state, area), brush, rop3);
  });
}

// Every other pixel white, on an 8 x 8 cell anchored at the device origin.
Brush dotBrush() {
  Brush b;
  b.style = BS_PATTERN;
  b.pattern.width = 8;
  b.pattern.height = 8;
  b.pattern.bitsPerPixel = 1;
  b.pattern.palette = {RGB(0, 0, 0), RGB(255, 255, 255)};
  for (int y = 0; y < 8; ++y) {
    const BYTE row[4] = {static_cast<BYTE>(y % 2 == 0 ? 0xAA : 0x55), 0, 0, 0};
    b.pattern.bits.insert(b.pattern.bits.end(), row, row + 4);
  }
  return b;
}

}  // namespace

BOOL WINAPI DrawFocusRect(HDC handle, const RECT* rect) {
  static const Brush dots = dotBrush();
  return paintRect(handle, rect, dots, kPatInvert, true);
}

BOOL WINAPI InvertRect(HDC handle, const RECT* rect) {
  static const Brush none;
  return paintRect(handle, rect, none, kDstInvert, false);
}
