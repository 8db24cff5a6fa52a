// Blits on a window whose raster operation reads what the window shows: every class of ROP3 (and
// ROP4 with a mask) drawn during a paint and through a window's GetDC context must give the same
// pixels as the same drawing on a memory device context, with a clip region and with a mapping
// mode that stretches and mirrors.
#include <QImage>
#include <QWidget>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A 32-bit top-down DIB section of `w` x `h` whose pixels are `color(x, y)` (0x00RRGGBB).
HBITMAP makeDib(int w, int h, const std::function<DWORD(int, int)>& color, DWORD** bitsOut) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  auto* pixels = static_cast<DWORD*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[y * w + x] = color(x, y);
  if (bitsOut != nullptr) *bitsOut = pixels;
  return bitmap;
}

// What the window shows under the blits: every pixel a different mix of bits.
DWORD backgroundAt(int x, int y) {
  return static_cast<DWORD>(((x * 37) & 0xFF) << 16 | ((y * 53) & 0xFF) << 8 |
                            ((x ^ y) * 29 & 0xFF));
}

// The drawing both device contexts get: the background, then the case's state and operation.
struct Case {
  std::string name;
  // Selects the clip and the mapping mode before the operation.
  std::function<void(HDC)> setUp;
  // The operation; what it returns is compared with TRUE.
  std::function<BOOL(HDC)> draw;
};

class ScreenBlits : public UiTest {
 protected:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      current_->paintBackground(dc);
      if (current_->paintCase_ != nullptr) {
        const int saved = SaveDC(dc);
        current_->paintCase_->setUp(dc);
        current_->paintResult_ = current_->paintCase_->draw(dc);
        RestoreDC(dc, saved);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  void SetUp() override {
    UiTest::SetUp();
    current_ = this;
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "PalluxBlitCanvas";
    RegisterClassA(&wc);  // kept across tests
    background_ = makeDib(kWidth, kHeight, backgroundAt, nullptr);
    // The source: bands of colour that differ from the background's bits.
    source_ = makeDib(
        48, 40,
        [](int x, int y) {
          return static_cast<DWORD>(((x * 91 + y * 7) & 0xFF) << 16 | ((x * 11) & 0xFF) << 8 |
                                    ((y * 61) & 0xFF));
        },
        nullptr);
    sourceDc_ = CreateCompatibleDC(nullptr);
    oldSource_ = SelectObject(sourceDc_, source_);
    // An 8 x 8 pattern of eight colours, and a mask of diagonal bands.
    pattern_ = makeDib(
        8, 8,
        [](int x, int y) {
          return static_cast<DWORD>((x & 1 ? 0xF00000 : 0x0F0000) | (y & 2 ? 0xC300 : 0x3C00) |
                                    ((x + y) & 4 ? 0x99 : 0x66));
        },
        nullptr);
    brush_ = CreatePatternBrush(pattern_);
    BYTE maskRows[40 * 8]{};
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x)
        if (((x + y) / 5) % 2 == 0) maskRows[y * 8 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    mask_ = CreateBitmap(48, 40, 1, 1, maskRows);
  }

  void TearDown() override {
    SelectObject(sourceDc_, oldSource_);
    DeleteDC(sourceDc_);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(background_), static_cast<HGDIOBJ>(source_),
                      static_cast<HGDIOBJ>(pattern_), static_cast<HGDIOBJ>(brush_),
                      static_cast<HGDIOBJ>(mask_)})
      DeleteObject(o);
    current_ = nullptr;
    UiTest::TearDown();
  }

  void paintBackground(HDC dc) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, background_);
    BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }

 public:
  // The case drawn on a memory device context over the background, as 0x00RRGGBB pixels.
  std::vector<DWORD> onMemory(const Case& c) {
    DWORD* bits = nullptr;
    HBITMAP target = makeDib(kWidth, kHeight, backgroundAt, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    HGDIOBJ oldBrush = SelectObject(dc, brush_);
    SetBrushOrgEx(dc, 3, 5, nullptr);
    c.setUp(dc);
    EXPECT_TRUE(c.draw(dc)) << "on the memory context";
    std::vector<DWORD> out(bits, bits + kWidth * kHeight);
    for (DWORD& p : out) p &= 0xFFFFFF;
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    return out;
  }

  // The case drawn on the window during its paint, as the window shows it.
  QImage duringPaint(HWND w, const Case& c) {
    Case withBrush{c.name,
                   [this, &c](HDC dc) {
                     SelectObject(dc, brush_);
                     SetBrushOrgEx(dc, 3, 5, nullptr);
                     c.setUp(dc);
                   },
                   c.draw};
    paintCase_ = &withBrush;
    paintResult_ = FALSE;
    QImage image = widgetOf(w)->grab().toImage();
    paintCase_ = nullptr;
    EXPECT_TRUE(paintResult_) << "during the paint";
    return image;
  }

  // The case drawn through the window's GetDC context over the window's own painting.
  QImage throughGetDc(HWND w, const Case& c) {
    InvalidateRect(w, nullptr, TRUE);  // no earlier drawing stays over the painting
    UpdateWindow(w);
    HDC dc = GetDC(w);
    HGDIOBJ oldBrush = SelectObject(dc, brush_);
    SetBrushOrgEx(dc, 3, 5, nullptr);
    c.setUp(dc);
    EXPECT_TRUE(c.draw(dc)) << "through GetDC";
    SelectObject(dc, oldBrush);
    ReleaseDC(w, dc);
    settle();
    return widgetOf(w)->grab().toImage();
  }

 protected:
  HWND canvas() {
    HWND w = CreateWindowExA(0, "PalluxBlitCanvas", "Toile", WS_OVERLAPPED | WS_VISIBLE, 20, 20,
                             kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    settle();
    return w;
  }

  static inline ScreenBlits* current_ = nullptr;
  const Case* paintCase_ = nullptr;
  BOOL paintResult_ = FALSE;
  HBITMAP background_ = nullptr;
  HBITMAP source_ = nullptr;
  HDC sourceDc_ = nullptr;
  HGDIOBJ oldSource_ = nullptr;
  HBITMAP pattern_ = nullptr;
  HBRUSH brush_ = nullptr;
  HBITMAP mask_ = nullptr;
};

// Where the window's pixels differ from the memory context's: none when they are equal.
::testing::AssertionResult samePixels(const QImage& window, const std::vector<DWORD>& memory) {
  if (window.width() != kWidth || window.height() != kHeight)
    return ::testing::AssertionFailure()
           << "the window is " << window.width() << " x " << window.height();
  int differ = 0;
  std::ostringstream first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const DWORD shown = window.pixel(x, y) & 0xFFFFFFu;
      const DWORD want = memory[static_cast<std::size_t>(y * kWidth + x)];
      if (shown == want) continue;
      if (differ++ == 0)
        first << std::hex << "first at (" << std::dec << x << ", " << y << "): window " << std::hex
              << shown << ", memory " << want;
    }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ; " << first.str();
}

// The clip: an ellipse and a rectangle apart from it, in device units.
void clipTwoShapes(HDC dc) {
  HRGN ellipse = CreateEllipticRgn(4, 2, 40, 34);
  HRGN bar = CreateRectRgn(44, 10, 60, 44);
  CombineRgn(ellipse, ellipse, bar, RGN_OR);
  SelectClipRgn(dc, ellipse);
  DeleteObject(ellipse);
  DeleteObject(bar);
}

// One logical unit 1.5 device pixels across and 2 down, the y axis upwards from the bottom.
void stretchAndMirror(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2, 2, nullptr);
  SetViewportExtEx(dc, 3, -4, nullptr);
  SetViewportOrgEx(dc, 2, 46, nullptr);
}

std::vector<Case> casesOf(HDC source, HBITMAP mask) {
  std::vector<Case> out;
  const struct {
    const char* name;
    DWORD rop;
  } rops[] = {
      {"SRCCOPY", SRCCOPY},         {"SRCINVERT", SRCINVERT},   {"SRCAND", SRCAND},
      {"SRCPAINT", SRCPAINT},       {"SRCERASE", SRCERASE},     {"NOTSRCCOPY", NOTSRCCOPY},
      {"NOTSRCERASE", NOTSRCERASE}, {"MERGEPAINT", MERGEPAINT}, {"MERGECOPY", MERGECOPY},
      {"PATPAINT", PATPAINT},       {"DSTINVERT", DSTINVERT},   {"PATINVERT", PATINVERT},
      {"PSDPxax", 0x00B8074A},      {"DSPDxax", 0x00E20746},    {"DSPxx", 0x00960169},
      {"BLACKNESS", BLACKNESS},
  };
  const struct {
    const char* name;
    std::function<void(HDC)> setUp;
  } states[] = {
      {"plain", [](HDC) {}},
      {"clipped", clipTwoShapes},
      {"mapped", stretchAndMirror},
  };
  for (const auto& s : states) {
    auto add = [&](const char* name, std::function<BOOL(HDC)> draw) {
      out.push_back({std::string(s.name) + " / " + name, s.setUp, std::move(draw)});
    };
    for (const auto& r : rops)
      add(r.name,
          [source, rop = r.rop](HDC dc) { return BitBlt(dc, 6, 4, 40, 30, source, 2, 1, rop); });
    add("DSPDxax partly off the window",
        [source](HDC dc) { return BitBlt(dc, -10, 30, 48, 40, source, 0, 0, 0x00E20746); });
    add("StretchBlt mirrored SRCAND",
        [source](HDC dc) { return StretchBlt(dc, 50, 2, -45, 40, source, 0, 0, 30, 25, SRCAND); });
    add("StretchBlt PSDPxax", [source](HDC dc) {
      return StretchBlt(dc, 1, 1, 60, 44, source, 4, 4, 20, 30, 0x00B8074A);
    });
    add("MaskBlt SRCCOPY over what is there", [source, mask](HDC dc) {
      return MaskBlt(dc, 5, 3, 45, 38, source, 0, 0, mask, 2, 1, MAKEROP4(SRCCOPY, 0x00AA0029));
    });
    add("MaskBlt SRCINVERT and PATINVERT", [source, mask](HDC dc) {
      return MaskBlt(dc, 5, 3, 45, 38, source, 0, 0, mask, 0, 0, MAKEROP4(SRCINVERT, PATINVERT));
    });
    add("PatBlt PATINVERT", [](HDC dc) { return PatBlt(dc, 3, 2, 50, 40, PATINVERT); });
    add("InvertRect", [](HDC dc) {
      const RECT r{10, 8, 58, 40};
      return InvertRect(dc, &r);
    });
    add("DrawFocusRect", [](HDC dc) {
      const RECT r{3, 3, 50, 41};
      return DrawFocusRect(dc, &r);
    });
  }
  return out;
}

TEST_F(ScreenBlits, EveryRasterOperationDrawsOnAWindowAsOnAMemoryContext) {
  HWND w = canvas();
  ASSERT_NE(w, nullptr);
  const struct {
    const char* name;
    QImage (ScreenBlits::*draw)(HWND, const Case&);
  } roads[] = {{"during a paint", &ScreenBlits::duringPaint},
               {"through GetDC", &ScreenBlits::throughGetDc}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    for (const Case& c : casesOf(sourceDc_, mask_)) {
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(samePixels((this->*road.draw)(w, c), onMemory(c)));
    }
  }
  DestroyWindow(w);
}

}  // namespace
}  // namespace pallux::ui::testing
