// Test helper: a process with windows that the copy-data tests talk to. Commands on stdin, one
// per line, answers on stdout:
//   window <class> <title>   makes a top-level window          -> "hwnd <hex>"
//   serve                    reads messages until a copy-data "quit" -> "served"
//   find <title>             FindWindowA(NULL, title)           -> "found <hex>"
//   send <hex> <text>        WM_COPYDATA (wParam 77, dwData 5)  -> "result <hex>"
// Every WM_COPYDATA received prints "copydata <wParam> <dwData> <size> <text>" and answers
// 0xC0DE0000 + size.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/ui/core/copydata.h"

namespace {

LRESULT CALLBACK peerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    std::printf("copydata %lu %lu %u %s\n", static_cast<unsigned long>(wParam),
                static_cast<unsigned long>(cds->dwData), cds->cbData, text.c_str());
    std::fflush(stdout);
    if (text == "quit") PostQuitMessage(0);
    return static_cast<LRESULT>(0xC0DE0000u + cds->cbData);
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string command = line.substr(0, line.find(' '));
    std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (command == "window") {
      std::string cls = rest.substr(0, rest.find(' '));
      std::string title = rest.substr(rest.find(' ') + 1);
      WNDCLASSA wc{};
      wc.lpfnWndProc = peerProc;
      wc.lpszClassName = cls.c_str();
      RegisterClassA(&wc);
      HWND hwnd = CreateWindowExA(0, cls.c_str(), title.c_str(), WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
      std::printf("hwnd %x\n", pallux::ui::handleValue(hwnd));
    } else if (command == "serve") {
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      std::printf("served\n");
    } else if (command == "find") {
      std::printf("found %x\n", pallux::ui::handleValue(FindWindowA(nullptr, rest.c_str())));
    } else if (command == "send") {
      std::uint32_t target =
          static_cast<std::uint32_t>(std::stoul(rest.substr(0, rest.find(' ')), nullptr, 16));
      std::string text = rest.substr(rest.find(' ') + 1);
      COPYDATASTRUCT cds{5, static_cast<DWORD>(text.size() + 1), text.data()};
      LRESULT r =
          SendMessageA(pallux::ui::toHwnd(target), WM_COPYDATA, 77, reinterpret_cast<LPARAM>(&cds));
      std::printf("result %lx\n", static_cast<unsigned long>(r));
    } else if (command == "exit") {
      break;
    }
    std::fflush(stdout);
  }
  return 0;
}
