// Blits on a live window: a whole paint of a 512 x 384 window that blits a picture of its size
// with a ROP, beside the same blit on a memory device context. A ROP that reads what the window
// shows is worked out pixel by pixel, as on a memory context, then laid over the window by the
// painter; SRCCOPY is the plain picture drawn, for comparison. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QWidget>

#include <cstdio>

#include "platform/gdi/wingdi.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/core/winuser.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;
constexpr DWORD kPsdpxax = 0x00B8074A;

// A memory device context holding a picture of the window's size, and a pattern brush.
struct Picture {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 160, 255));
  Picture() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = static_cast<DWORD>(i * 2654435761u);
    old = SelectObject(dc, bitmap);
  }
  ~Picture() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(brush);
  }
  // What a paint or a memory context draws: the background, then the blit.
  bool blitOnto(HDC target, DWORD rop) const {
    RECT all{0, 0, kWidth, kHeight};
    FillRect(target, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    HGDIOBJ oldBrush = SelectObject(target, brush);
    const bool ok = BitBlt(target, 0, 0, kWidth, kHeight, dc, 0, 0, rop) != FALSE;
    SelectObject(target, oldBrush);
    return ok;
  }
};

const Picture* picture = nullptr;
DWORD windowRop = SRCCOPY;
bool windowBlitFailed = false;
int paints = 0;

LRESULT CALLBACK canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!picture->blitOnto(dc, windowRop)) windowBlitFailed = true;
  ++paints;
  EndPaint(hwnd, &ps);
  return 0;
}

void BM_WindowPaint(benchmark::State& state) {
  Picture pic;
  picture = &pic;
  windowRop = static_cast<DWORD>(state.range(0));
  windowBlitFailed = false;
  HWND w = CreateWindowExA(0, "PalluxBenchCanvas", "Bench", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                           kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  QWidget* widget = pallux::ui::widgetOf(w);
  if (widget == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  // The window's whole paint into a picture of it, as a screenshot takes it.
  paints = 0;
  for (auto _ : state) benchmark::DoNotOptimize(widget->grab());
  if (windowBlitFailed || paints < state.iterations()) state.SkipWithError("the blit failed");
  DestroyWindow(w);
  picture = nullptr;
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MemoryBlit(benchmark::State& state) {
  Picture pic;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  for (auto _ : state)
    if (!pic.blitOnto(dc, static_cast<DWORD>(state.range(0))))
      state.SkipWithError("the blit failed");
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_WindowPaint)
    ->Arg(SRCCOPY)
    ->Arg(SRCINVERT)
    ->Arg(kPsdpxax)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryBlit)
    ->Arg(SRCCOPY)
    ->Arg(SRCINVERT)
    ->Arg(kPsdpxax)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!pallux::ui::ensureQtApplication()) {
    std::fprintf(stderr, "screen_blit_bench: no Qt widget application can be made\n");
    return 1;
  }
  WNDCLASSA canvas{};
  canvas.lpfnWndProc = canvasProc;
  canvas.lpszClassName = "PalluxBenchCanvas";
  RegisterClassA(&canvas);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
