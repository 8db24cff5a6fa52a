/*
 * Gives a thread its own message queue and answers the Win32 message and timer calls from it, with
 * Qt's event loop running alongside. Calls that add work change the queue under mutex_ and then
 * call wake(), which reaches a thread blocked in wait() or posts an event to its Pump. Both
 * GetMessageA and Qt's loop, by way of pumpFromQt(), take work out through peek(), which runs sent
 * messages first and then offers posted messages, the quit flag and due timers in that order.
 * readingDepth settles which of the two is reading: while it is above zero the pump stands back.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/ui/remote_windows.h"
#include "platform/ui/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// Registered at run time so that the number cannot clash with another custom event type in the
// process.
const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the queue's thread; Qt delivers it a pump event when the queue has work, and its
// timer fires when the next window timer falls due.
class Pump final : public QObject {
 public:
  // The queue must outlive the pump, which holds it by plain pointer; ThreadQueue's destructor
  // keeps this by deleting the pump itself.
  explicit Pump(ThreadQueue* queue) : queue_(queue) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { queue_->pumpFromQt(); });
  }
  bool event(QEvent* e) override {
    if (e->type() != kPumpEvent) return QObject::event(e);
    queue_->pumpFromQt();
    return true;
  }
  QTimer timer_;

 private:
  ThreadQueue* queue_;
};

std::mutex queuesMutex;
// Maps a thread id to its queue. Callers hold queuesMutex. The pointers are weak, so being listed
// here does not keep a queue alive after its thread and windows let go of it.
std::map<DWORD, std::weak_ptr<ThreadQueue>>& queues() {
  static std::map<DWORD, std::weak_ptr<ThreadQueue>> map;
  return map;
}

// A virtual clock moving must wake every thread that waits for a timer.
void wakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    std::lock_guard lock(queuesMutex);
    for (auto& [id, weak] : queues())
      if (auto q = weak.lock()) all.push_back(std::move(q));
  }
  // The queues are woken after queuesMutex is released, so wake(), which takes each queue's own
  // mutex, never runs with the registry locked.
  for (auto& q : all) q->wake();
}

// Each thread's first queue comes through here, but the listener is added once for the process,
// since one call already wakes all the listed queues.
void ensureClockListener() {
  static std::once_flag once;
  std::call_once(once, [] { pallux::base::addAdvanceListener(wakeAllQueues); });
}

// Both bounds zero means no filter at all. Otherwise the bounds are inclusive, so 0x100 to 0x108
// accepts 0x108 and refuses 0x109.
bool inRange(UINT message, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  return message >= min && message <= max;
}

// A null filter takes messages for any window as well as thread messages; the handle -1 takes only
// thread messages, those whose hwnd is null.
bool matches(const MSG& msg, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (msg.hwnd != nullptr) return false;
  } else if (filter != nullptr && msg.hwnd != filter) {
    return false;
  }
  return inRange(msg.message, min, max);
}

// Keeps the queue alive for the thread's lifetime and unlists it when the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::lock_guard lock(queuesMutex);
    queues().erase(queue->threadId());
  }
};

}  // namespace

// Creates the calling thread's queue on first use. The Qt check is repeated on each call because
// the application object may be made after the queue, and attachToQt() returns early once a pump
// exists.
std::shared_ptr<ThreadQueue> currentQueue() {
  thread_local QueueHolder holder;
  if (!holder.queue) {
    ensureClockListener();
    holder.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    std::lock_guard lock(queuesMutex);
    queues()[holder.queue->threadId()] = holder.queue;
  }
  if (QCoreApplication::instance() != nullptr) holder.queue->attachToQt();
  return holder.queue;
}

// Null when that thread has not made a queue yet, or when its queue is already gone. The returned
// pointer keeps the queue alive while the caller uses it.
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId) {
  std::lock_guard lock(queuesMutex);
  auto it = queues().find(threadId);
  return it == queues().end() ? nullptr : it->second.lock();
}

void ThreadQueue::wake() {
  {
    // Under the lock, so the dispatcher cannot go away between the load and the call.
    std::lock_guard lock(mutex_);
    // wait() compares this counter with the value peek() last saw, so a wake that comes after the
    // read but before the sleep makes wait() return at once.
    ++wakeups_;
    if (dispatcher_ != nullptr) dispatcher_->wakeUp();
    // pumpPosted_ holds the pump to one pending event: a hundred posts in a row give Qt one event,
    // and pumpFromQt() then drains them all in its loop.
    if (pump_ != nullptr && !pumpPosted_ && QCoreApplication::instance() != nullptr) {
      pumpPosted_ = true;
      QCoreApplication::postEvent(pump_, new QEvent(kPumpEvent));
    }
  }
  cv_.notify_all();
}

ThreadQueue::~ThreadQueue() {
  delete pump_;
}

// Must run on the queue's own thread, because a QObject belongs to the thread that creates it and
// the pump's events and timer are delivered there.
void ThreadQueue::attachToQt() {
  if (QCoreApplication::instance() == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    if (pump_ != nullptr) return;
  }
  auto* pump = new Pump(this);
  {
    std::lock_guard lock(mutex_);
    pump_ = pump;
  }
  wake();  // anything already queued gets delivered by Qt's loop too
}

// Arms the pump's timer for the earliest due window timer. With a virtual clock real time says
// nothing about when a timer falls due, so the Qt timer is stopped and the clock's advance
// listener does the waking.
void ThreadQueue::schedulePumpTimer() {
  auto* pump = static_cast<Pump*>(pump_);
  if (pump == nullptr) return;
  std::uint64_t deadline = UINT64_MAX;
  if (!pallux::base::clock().isVirtual()) {
    std::lock_guard lock(mutex_);
    for (auto& t : timers_) deadline = std::min(deadline, t.due);
  }
  if (deadline == UINT64_MAX) {
    pump->timer_.stop();
    return;
  }
  std::uint64_t now = pallux::base::clock().nowMs();
  // QTimer takes an int, so a longer delay is cut to INT32_MAX milliseconds; when that runs out,
  // pumpFromQt() finds nothing due and arms the timer again. An overdue timer gives 0, which fires
  // on the next turn of Qt's loop.
  pump->timer_.start(
      static_cast<int>(std::min<std::uint64_t>(deadline > now ? deadline - now : 0, INT32_MAX)));
}

// A pump event that arrives during a read is used up without delivering anything. Once the
// outermost read ends, this posts a new one if messages are left, for instance ones the caller's
// filter passed over; without it they would sit until the next wake.
void ThreadQueue::afterReading() {
  if (pump_ == nullptr || readingDepth > 0) return;
  schedulePumpTimer();
  std::lock_guard lock(mutex_);
  if ((!posted_.empty() || !sent_.empty()) && !pumpPosted_ &&
      QCoreApplication::instance() != nullptr) {
    pumpPosted_ = true;
    QCoreApplication::postEvent(pump_, new QEvent(kPumpEvent));
  }
}

void ThreadQueue::pumpFromQt() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before any delivery, so a message posted by a handler below can ask for another pump
    // event.
    pumpPosted_ = false;
  }
  // Our own GetMessage/PeekMessage on this thread reads the queue itself.
  if (readingDepth > 0) return;
  MSG m;
  for (;;) {
    ++readingDepth;
    // Looks without removing first, because only the message itself shows whether it is WM_QUIT,
    // which must stay queued.
    bool got = peek(&m, nullptr, 0, 0, false);
    // WM_QUIT stays for the thread's own message loop.
    if (got && m.message != WM_QUIT) got = peek(&m, nullptr, 0, 0, true);
    // Lowered before dispatch, so that if the handler runs a nested Qt loop, such as a modal
    // dialog, the pump still delivers messages inside it.
    --readingDepth;
    if (!got || m.message == WM_QUIT) break;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  schedulePumpTimer();
}

void ThreadQueue::post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(msg);
  }
  wake();
}

void ThreadQueue::send(std::shared_ptr<SentMessage> sent) {
  {
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(sent));
  }
  wake();
}

// Quit is a flag, not a queued message, so posted messages go ahead of it even when they arrive
// later. Post A, quit with 3, post B: an unfiltered reader gets A, B, then WM_QUIT with wParam 3.
// A second call before that replaces the code.
void ThreadQueue::postQuit(int code) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quitCode_ = code;
  }
  wake();
}

// Sets or resets the timer named by hwnd and id; a match keeps its place in the list but starts a
// new period. For a null hwnd the id returned may differ from the one passed: asking for 7 when no
// thread timer 7 exists gives a fresh id, and only that one works for killTimer().
UINT_PTR ThreadQueue::setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::uint64_t due = pallux::base::clock().nowMs() + elapse;
  {
    std::lock_guard lock(mutex_);
    if (hwnd == nullptr) {
      // Thread timers get fresh ids unless an existing one is named.
      auto existing = std::find_if(timers_.begin(), timers_.end(),
                                   [&](const Timer& t) { return t.hwnd == nullptr && t.id == id; });
      if (id == 0 || existing == timers_.end()) id = nextThreadTimerId_++;
    }
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != timers_.end()) {
      it->elapse = elapse;
      it->proc = proc;
      it->due = due;
    } else {
      timers_.push_back(Timer{hwnd, id, elapse, proc, due});
    }
  }
  wake();
  return id;
}

// Due timers are worked out in peek() and not stored as messages, so erasing the entry leaves no
// WM_TIMER from it behind in the queue.
bool ThreadQueue::killTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

// Removes what is queued for one window. Entries in sent_ stay, because each has a sender blocked
// on its result and runSentMessages() must still answer it.
void ThreadQueue::dropWindow(HWND hwnd) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == hwnd; });
}

// Answers calls made by SendMessageA on other threads. Each entry is popped before its procedure
// runs, so a procedure that reads the queue itself does not run it twice, and the lock is dropped
// because the procedure may post, send or set timers here.
void ThreadQueue::runSentMessages() {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard lock(mutex_);
      if (sent_.empty()) return;
      sent = std::move(sent_.front());
      sent_.pop_front();
    }
    WNDPROC proc = windowProc(sent->hwnd);
    LRESULT result =
        proc != nullptr ? proc(sent->hwnd, sent->message, sent->wParam, sent->lParam) : 0;
    // Releases the sender, with 0 when the window has no procedure.
    sent->result.set_value(result);
  }
}

// Finds the next message without blocking and returns false when there is none. Sent messages run
// whatever the filter says, and even when remove is false, so window procedures can be called from
// a mere look at the queue.
bool ThreadQueue::peek(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  runSentMessages();
  std::lock_guard lock(mutex_);
  seenWakeups_ = wakeups_;
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (!matches(*it, filter, min, max)) {
      ++it;
      continue;
    }
    if (it->hwnd != nullptr && !findWindow(it->hwnd)) {
      it = posted_.erase(it);  // its window is gone
      continue;
    }
    *out = *it;
    if (remove) {
      // Key state follows what the thread has read, not what has been posted, so GetKeyState
      // agrees with the message being handled. A look without removal must not change it.
      noteKeyMessage(*out);
      posted_.erase(it);
    }
    return true;
  }
  if (quit_ && (filter == nullptr) && inRange(WM_QUIT, min, max)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount(), {0, 0}};
    if (remove) quit_ = false;
    return true;
  }
  // Timers come last, so a steady flow of matching posted messages holds them back.
  if (!inRange(WM_TIMER, min, max)) return false;
  std::uint64_t now = pallux::base::clock().nowMs();
  Timer* best = nullptr;
  for (auto& t : timers_) {
    if (t.due > now) continue;
    if (filter != nullptr && t.hwnd != filter) continue;
    // The longest overdue timer wins; on a tie the one set earlier in the list does.
    if (best == nullptr || t.due < best->due) best = &t;
  }
  if (best == nullptr) return false;
  *out = MSG{
      best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now),
      {0, 0}};
  // A timer that fell behind fires once, then counts its period from now.
  if (remove) best->due = now + best->elapse;
  return true;
}

// Sleeps until a wake or the next timer and may return with nothing to read, so the caller loops
// back to peek(). In virtual time the deadline stays UINT64_MAX and only a wake ends the sleep.
void ThreadQueue::wait() {
  std::uint64_t deadline = UINT64_MAX;
  bool virtualTime = pallux::base::clock().isVirtual();
  {
    std::lock_guard lock(mutex_);
    if (!virtualTime)
      for (auto& t : timers_) deadline = std::min(deadline, t.due);
  }
  QAbstractEventDispatcher* dispatcher = QCoreApplication::instance() != nullptr
                                             ? QThread::currentThread()->eventDispatcher()
                                             : nullptr;
  if (dispatcher != nullptr) {
    {
      std::lock_guard lock(mutex_);
      if (wakeups_ != seenWakeups_) return;
      dispatcher_ = dispatcher;
    }
    // Qt keeps its own events flowing while we wait; a post or a timer wakes it.
    QTimer timer;
    timer.setSingleShot(true);
    if (deadline != UINT64_MAX) {
      std::uint64_t now = pallux::base::clock().nowMs();
      timer.start(static_cast<int>(std::min<std::uint64_t>(deadline > now ? deadline - now : 0,
                                                           static_cast<std::uint64_t>(INT32_MAX))));
    }
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    // The pointer is cleared under the same lock that wake() holds while using it, so no other
    // thread calls the dispatcher after this wait is over.
    std::lock_guard lock(mutex_);
    dispatcher_ = nullptr;
    return;
  }
  std::unique_lock lock(mutex_);
  if (wakeups_ != seenWakeups_) return;
  if (deadline == UINT64_MAX) {
    cv_.wait(lock, [&] { return wakeups_ != seenWakeups_; });
  } else {
    std::uint64_t now = pallux::base::clock().nowMs();
    if (deadline <= now) return;
    cv_.wait_for(lock, std::chrono::milliseconds(deadline - now),
                 [&] { return wakeups_ != seenWakeups_; });
  }
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

// The kernel's thread id, asked for once per thread and then remembered.
DWORD WINAPI GetCurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) {
    currentQueue()->post(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}});
    return TRUE;
  }
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  window->queue->post(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}});
  return TRUE;
}

// The calling thread gets a queue on demand, but another thread must already have made its own, or
// the call fails.
BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto queue = threadId == GetCurrentThreadId() ? currentQueue() : queueOfThread(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  queue->post(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}});
  return TRUE;
}

// A window of the calling thread has its procedure called directly, ahead of anything queued.
// Otherwise the caller blocks until the owning thread has run it.
LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  if (!window) return sendToOtherProcess(hwnd, msg, wParam, lParam);
  if (window->queue->threadId() == GetCurrentThreadId()) {
    WNDPROC proc = windowProc(hwnd);
    return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
  }
  // Another thread's window: its thread runs the procedure when it next reads its queue.
  auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, {}});
  // Taken before the send, because the move below leaves sent empty.
  auto future = sent->result.get_future();
  window->queue->send(std::move(sent));
  return future.get();
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto queue = currentQueue();
  // Raised before Qt's events run, so a pump event among them does not dispatch the messages this
  // caller is about to read.
  ++queue->readingDepth;
  // A thread that spins on PeekMessage keeps Qt's events (its other windows) going too.
  if (QCoreApplication::instance() != nullptr) {
    if (auto* dispatcher = QThread::currentThread()->eventDispatcher())
      dispatcher->processEvents(QEventLoop::AllEvents);
  }
  bool got = queue->peek(msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0);
  --queue->readingDepth;
  queue->afterReading();
  return got ? TRUE : FALSE;
}

// Has three results: -1 for bad arguments, 0 for WM_QUIT and 1 for any other message. A loop that
// tests only for nonzero therefore goes on after an error.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) &&
      !findWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = currentQueue();
  ++queue->readingDepth;
  for (;;) {
    if (queue->peek(msg, hwnd, filterMin, filterMax, true)) break;
    queue->wait();
  }
  --queue->readingDepth;
  queue->afterReading();
  return msg->message != WM_QUIT;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  // No keyboard input reaches hidden windows, so there are no character messages to make.
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  // peek() puts a timer's callback in lParam. Such a timer goes to the callback instead of the
  // window procedure, which also lets thread timers work without a window.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  WNDPROC proc = windowProc(msg->hwnd);
  if (proc == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  currentQueue()->postQuit(exitCode);
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // Windows raises tiny periods to its minimum; zero would spin.
  elapse = std::max<UINT>(elapse, 10);
  if (hwnd == nullptr) return currentQueue()->setTimer(nullptr, id, elapse, proc);
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  window->queue->setTimer(hwnd, id, elapse, proc);
  // A window timer with id 0 is stored under 0, but 1 is returned, since 0 would tell the caller
  // that the call failed.
  return id != 0 ? id : 1;
}

// Looks in the queue of the window's thread, where SetTimer put the timer, so the call works from
// other threads too.
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd == nullptr) {
    queue = currentQueue();
  } else {
    auto window = findWindow(hwnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = window->queue;
  }
  if (!queue->killTimer(hwnd, id)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no such timer
    return FALSE;
  }
  return TRUE;
}
