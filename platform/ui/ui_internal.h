// Shared state of the window layer: the per-thread queues and the window table.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/ui/winuser.h"

class QAbstractEventDispatcher;
class QObject;

namespace pallux::ui::detail {

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT> result;
};

struct Timer {
  HWND hwnd;  // null for thread timers
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  std::uint64_t due;
};

// The message queue of one thread.
class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId) : threadId_(threadId) {}
  ~ThreadQueue();

  DWORD threadId() const { return threadId_; }

  void post(const MSG& msg);
  void send(std::shared_ptr<SentMessage> sent);
  void postQuit(int code);
  UINT_PTR setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
  bool killTimer(HWND hwnd, UINT_PTR id);
  void dropWindow(HWND hwnd);

  // Owner thread only.
  bool peek(MSG* out, HWND filter, UINT min, UINT max, bool remove);
  void wait();
  // Whether a timer of the thread is set.
  bool hasTimers();
  void wake();
  // Lets Qt's own loops (a modal dialog's, the application's) deliver this queue's messages
  // and timers while the thread is not reading it itself; made once a Qt application exists.
  void attachToQt();
  // Runs what is due when Qt's loop runs and our own reading does not (the pump's event).
  void pumpFromQt();
  // Called when the owner thread's own reading ends: Qt's loop takes over what is left.
  void afterReading();
  // Depth of GetMessage/PeekMessage calls on the owner thread.
  int readingDepth = 0;

 private:
  void runSentMessages();
  void schedulePumpTimer();

  const DWORD threadId_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t wakeups_ = 0;
  std::uint64_t seenWakeups_ = 0;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  std::vector<Timer> timers_;
  bool quit_ = false;
  int quitCode_ = 0;
  UINT_PTR nextThreadTimerId_ = 1;
  QAbstractEventDispatcher* dispatcher_ = nullptr;  // set while the owner waits in Qt
  QObject* pump_ = nullptr;                         // owner thread's Qt-side receiver
  bool pumpPosted_ = false;
};

struct Window {
  std::uint32_t handle = 0;
  std::string className;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;
  std::shared_ptr<ThreadQueue> queue;
  std::mutex mutex;  // guards the fields below
  WNDPROC proc = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  std::vector<LONG_PTR> extra;
  std::vector<std::uint32_t> children;
  bool destroying = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId);
std::shared_ptr<Window> findWindow(HWND hwnd);
WNDPROC windowProc(HWND hwnd);

}  // namespace pallux::ui::detail
