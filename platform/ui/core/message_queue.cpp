#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/ui/core/remote_windows.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/core/wait_source.h"

namespace pallux::ui::detail {
namespace {

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the queue's thread; Qt delivers it a pump event when the queue has work, and its
// timer fires when the next window timer falls due.
class Pump final : public QObject {
 public:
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
  for (auto& q : all) q->wake();
}

void ensureClockListener() {
  static std::once_flag once;
  std::call_once(once, [] { pallux::base::addAdvanceListener(wakeAllQueues); });
}

bool inRange(UINT message, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  return message >= min && message <= max;
}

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
    // Nobody reads this thread's queue any more: its watched descriptors go back to their owners.
    queue->dropSources();
    std::lock_guard lock(queuesMutex);
    queues().erase(queue->threadId());
  }
};

// Which queue watches each descriptor handed to watchFdOnWindowThread.
std::mutex sourcesMutex;
std::uint64_t nextSourceId = 1;
std::map<std::uint64_t, std::weak_ptr<ThreadQueue>>& sourceQueues() {
  static std::map<std::uint64_t, std::weak_ptr<ThreadQueue>> map;
  return map;
}

void forgetSource(std::uint64_t id) {
  std::lock_guard lock(sourcesMutex);
  sourceQueues().erase(id);
}

}  // namespace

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

std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId) {
  std::lock_guard lock(queuesMutex);
  auto it = queues().find(threadId);
  return it == queues().end() ? nullptr : it->second.lock();
}

void ThreadQueue::wake() {
  {
    // Under the lock, so the dispatcher cannot go away between the load and the call.
    std::lock_guard lock(mutex_);
    ++wakeups_;
    if (dispatcher_ != nullptr) dispatcher_->wakeUp();
    if (pump_ != nullptr && !pumpPosted_ && QCoreApplication::instance() != nullptr) {
      pumpPosted_ = true;
      QCoreApplication::postEvent(pump_, new QEvent(kPumpEvent));
    }
    // The owner itself is not waiting; it sees the count before it waits next.
    if (wakeFd_ >= 0 && GetCurrentThreadId() != threadId_) {
      std::uint64_t one = 1;
      if (::write(wakeFd_, &one, sizeof one) < 0) {
        // Saturated: the owner is due to wake anyway.
      }
    }
  }
  cv_.notify_all();
}

ThreadQueue::~ThreadQueue() {
  delete pump_;
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ThreadQueue::addSource(std::uint64_t id, int fd, std::function<void()> readable,
                            std::function<void()> dropped) {
  {
    std::lock_guard lock(mutex_);
    if (pump_ != nullptr) return false;
    if (wakeFd_ < 0) {
      wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wakeFd_ < 0) return false;
    }
    sources_.push_back(Source{id, fd, std::move(readable), std::move(dropped)});
    sourceCount_ = sources_.size();
  }
  wake();  // a thread waiting without sources starts to watch this one
  return true;
}

void ThreadQueue::addQtSource(std::uint64_t id, int fd, std::function<void()> readable,
                              std::function<void()> dropped) {
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  auto state = std::make_shared<QtWatch>();
  // Level-triggered: what one call leaves unread makes Qt call again.
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [notifier, state, readable = std::move(readable)] {
                     // Unwatched from another thread, which cannot switch it off itself.
                     if (!state->watched.load()) {
                       notifier->setEnabled(false);
                       return;
                     }
                     state->calling = true;
                     readable();
                     state->calling = false;
                   });
  std::lock_guard lock(mutex_);
  qtSources_.push_back(QtSource{id, notifier, std::move(state), std::move(dropped)});
}

void ThreadQueue::removeSource(std::uint64_t id) {
  std::vector<QtSource> removed;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [id](const Source& s) { return s.id == id; });
    sourceCount_ = sources_.size();
    for (auto it = qtSources_.begin(); it != qtSources_.end();) {
      if (it->id != id) {
        ++it;
        continue;
      }
      removed.push_back(std::move(*it));
      it = qtSources_.erase(it);
    }
  }
  const bool owner = GetCurrentThreadId() == threadId_;
  for (auto& s : removed) {
    s.state->watched.store(false);
    if (owner && !s.state->calling) {
      delete s.notifier;
    } else {
      // Inside its own call, or on another thread: the owner thread's loop deletes it.
      if (owner) static_cast<QSocketNotifier*>(s.notifier)->setEnabled(false);
      s.notifier->deleteLater();
    }
  }
}

void ThreadQueue::dropSources() {
  std::vector<Source> dropped;
  std::vector<QtSource> droppedQt;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(sources_);
    sourceCount_ = 0;
    droppedQt.swap(qtSources_);
  }
  for (auto& s : dropped) {
    forgetSource(s.id);
    if (s.dropped) s.dropped();
  }
  // Owner thread (it ends): its loop will not run again to delete them later.
  for (auto& s : droppedQt) {
    s.state->watched.store(false);
    delete s.notifier;
    forgetSource(s.id);
    if (s.dropped) s.dropped();
  }
}

namespace {

// The descriptors of one look at the sources and what to call for each (copied, so that they
// run unlocked and may add or remove sources); the usual few are kept without allocating.
class SourceLook {
 public:
  void add(int fd, const std::function<void()>* readable) {
    if (count_ < kInline) {
      fds_[count_] = pollfd{fd, POLLIN, 0};
      if (readable != nullptr) calls_[count_] = *readable;
    } else {
      moreFds_.push_back(pollfd{fd, POLLIN, 0});
      moreCalls_.push_back(readable != nullptr ? *readable : std::function<void()>());
    }
    ++count_;
  }
  // Polls them all; the number ready, or a negative number on failure.
  int poll(int timeout) {
    if (count_ <= kInline) return ::poll(fds_, count_, timeout);
    std::vector<pollfd> all(fds_, fds_ + kInline);
    all.insert(all.end(), moreFds_.begin(), moreFds_.end());
    int ready = ::poll(all.data(), all.size(), timeout);
    std::copy(all.begin(), all.begin() + kInline, fds_);
    std::copy(all.begin() + kInline, all.end(), moreFds_.begin());
    return ready;
  }
  std::size_t size() const { return count_; }
  bool ready(std::size_t i) const {
    return (i < kInline ? fds_[i] : moreFds_[i - kInline]).revents != 0;
  }
  void call(std::size_t i) {
    auto& f = i < kInline ? calls_[i] : moreCalls_[i - kInline];
    if (f) f();
  }

 private:
  static constexpr std::size_t kInline = 4;
  pollfd fds_[kInline];
  std::function<void()> calls_[kInline];
  std::size_t count_ = 0;
  std::vector<pollfd> moreFds_;
  std::vector<std::function<void()>> moreCalls_;
};

}  // namespace

bool ThreadQueue::pollSources() {
  if (sourceCount_ == 0) return false;
  SourceLook look;
  {
    std::lock_guard lock(mutex_);
    for (auto& s : sources_) look.add(s.fd, &s.readable);
  }
  if (look.poll(0) <= 0) return false;
  for (std::size_t i = 0; i < look.size(); ++i)
    if (look.ready(i)) look.call(i);
  return true;
}

void ThreadQueue::waitOnSources(std::uint64_t deadline) {
  SourceLook look;
  {
    std::lock_guard lock(mutex_);
    if (wakeups_ != seenWakeups_) return;
    // Any wake from here on leaves the descriptor readable, so poll cannot miss it.
    look.add(wakeFd_, nullptr);
    for (auto& s : sources_) look.add(s.fd, &s.readable);
  }
  int timeout = -1;
  if (deadline != UINT64_MAX) {
    std::uint64_t now = pallux::base::clock().nowMs();
    if (deadline <= now) return;
    timeout = static_cast<int>(std::min<std::uint64_t>(deadline - now, INT32_MAX));
  }
  if (look.poll(timeout) <= 0) return;
  if (look.ready(0)) {
    std::uint64_t count;
    if (::read(wakeFd_, &count, sizeof count) < 0) {
      // Already drained.
    }
  }
  for (std::size_t i = 1; i < look.size(); ++i)
    if (look.ready(i)) look.call(i);
}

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
  // Qt's loop waits for this thread from now on, and it does not watch our descriptors.
  dropSources();
  wake();  // anything already queued gets delivered by Qt's loop too
}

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
  pump->timer_.start(
      static_cast<int>(std::min<std::uint64_t>(deadline > now ? deadline - now : 0, INT32_MAX)));
}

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
    pumpPosted_ = false;
  }
  // Our own GetMessage/PeekMessage on this thread reads the queue itself.
  if (readingDepth > 0) return;
  MSG m;
  for (;;) {
    ++readingDepth;
    bool got = peek(&m, nullptr, 0, 0, false);
    // WM_QUIT stays for the thread's own message loop.
    if (got && m.message != WM_QUIT) got = peek(&m, nullptr, 0, 0, true);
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

void ThreadQueue::postQuit(int code) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quitCode_ = code;
  }
  wake();
}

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

bool ThreadQueue::killTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

void ThreadQueue::dropWindow(HWND hwnd) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
  std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == hwnd; });
}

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
    TextForm form(sent->wide);
    LRESULT result = callProc(proc, sent->hwnd, sent->message, sent->wParam, sent->lParam);
    sent->result.set_value(result);
  }
}

bool ThreadQueue::peek(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  std::unique_lock lock(mutex_);
  if (!sent_.empty()) {
    lock.unlock();
    runSentMessages();
    lock.lock();
  }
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
  if (!inRange(WM_TIMER, min, max)) return false;
  std::uint64_t now = pallux::base::clock().nowMs();
  Timer* best = nullptr;
  for (auto& t : timers_) {
    if (t.due > now) continue;
    if (filter != nullptr && t.hwnd != filter) continue;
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

bool ThreadQueue::hasTimers() {
  std::lock_guard lock(mutex_);
  return !timers_.empty();
}

void ThreadQueue::wait() {
  peeksSinceWait = 0;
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
    std::lock_guard lock(mutex_);
    dispatcher_ = nullptr;
    return;
  }
  if (sourceCount_ != 0) {
    waitOnSources(deadline);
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

LRESULT callProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (proc == nullptr) return 0;
  auto window = findWindow(hwnd);
  bool wide = wideCall();
  // The system classes read text in either form; another procedure gets its window's form.
  if (!window || isSystemProc(proc) || window->unicode == wide)
    return proc(hwnd, msg, wParam, lParam);
  TextForm theirs(window->unicode);
  if (msg == WM_SETTEXT && lParam != 0) {
    std::u16string text;
    {
      TextForm ours(wide);
      text = textParam(lParam);
    }
    if (window->unicode) return proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    std::string ansi = pallux::base::wideToAnsi(text);
    return proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(ansi.c_str()));
  }
  if (msg == WM_GETTEXT && lParam != 0 && wParam != 0) {
    // Read in their form with room for every character, then copy out in ours.
    std::size_t room = static_cast<std::size_t>(wParam) * 2 + 1;
    std::u16string text;
    if (window->unicode) {
      std::u16string buffer(room, u'\0');
      LRESULT n = proc(hwnd, msg, room, reinterpret_cast<LPARAM>(buffer.data()));
      text = buffer.substr(0, static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
    } else {
      std::string buffer(room, '\0');
      LRESULT n = proc(hwnd, msg, room, reinterpret_cast<LPARAM>(buffer.data()));
      text = pallux::base::ansiToWide(
          buffer.substr(0, static_cast<std::size_t>(std::max<LRESULT>(n, 0))));
    }
    TextForm ours(wide);
    return copyTextOut(text, lParam, static_cast<std::size_t>(wParam));
  }
  return proc(hwnd, msg, wParam, lParam);
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

namespace {
LRESULT dispatchMessage(const MSG* msg);
}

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

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto queue = threadId == GetCurrentThreadId() ? currentQueue() : queueOfThread(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  queue->post(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}});
  return TRUE;
}

namespace {

LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
  TextForm form(wide);
  auto window = findWindow(hwnd);
  if (!window) return sendToOtherProcess(hwnd, msg, wParam, lParam);
  if (window->queue->threadId() == GetCurrentThreadId())
    return callProc(windowProc(hwnd), hwnd, msg, wParam, lParam);
  // Another thread's window: its thread runs the procedure when it next reads its queue.
  auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, wide, {}});
  auto future = sent->result.get_future();
  window->queue->send(std::move(sent));
  return future.get();
}

}  // namespace

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hwnd, msg, wParam, lParam, false);
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hwnd, msg, wParam, lParam, true);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd, msg, wParam, lParam);
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return GetMessageA(msg, hwnd, filterMin, filterMax);
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  return PeekMessageA(msg, hwnd, filterMin, filterMax, removeMsg);
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  TextForm form(true);
  return dispatchMessage(msg);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto queue = currentQueue();
  ++queue->readingDepth;
  // A thread that spins on PeekMessage keeps Qt's events (its other windows) going too.
  if (QCoreApplication::instance() != nullptr) {
    if (auto* dispatcher = QThread::currentThread()->eventDispatcher())
      dispatcher->processEvents(QEventLoop::AllEvents);
  }
  bool remove = (removeMsg & PM_REMOVE) != 0;
  bool got = queue->peek(msg, hwnd, filterMin, filterMax, remove);
  // Watched descriptors are looked at only when the queue has nothing: what they bring comes
  // after what is queued already.
  // The first look after a wait skips them (the wait looked; a request that was just sent has
  // no answer yet); a thread that keeps peeking without waiting finds them from its second look.
  if (!got && queue->peeksSinceWait++ > 0 && queue->pollSources())
    got = queue->peek(msg, hwnd, filterMin, filterMax, remove);
  --queue->readingDepth;
  queue->afterReading();
  return got ? TRUE : FALSE;
}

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

BOOL WINAPI WaitMessage() {
  auto queue = currentQueue();
  // On a virtual clock, time moves only as it is read (or advanced): a thread with a timer must
  // keep looking instead of sleeping until a message that the timer alone would bring.
  if (pallux::base::clock().isVirtual() && queue->hasTimers()) return TRUE;
  ++queue->readingDepth;
  queue->wait();
  --queue->readingDepth;
  queue->afterReading();
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  // Keys reach windows from Qt's key events, which carry their characters already.
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  TextForm form(false);
  return dispatchMessage(msg);
}

namespace {
LRESULT dispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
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
  return callProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
}  // namespace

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
  return id != 0 ? id : 1;
}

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

namespace pallux::ui {

std::uint64_t watchFdOnWindowThread(HWND window, int fd, std::function<void()> readable,
                                    std::function<void()> dropped) {
  if (fd < 0) return 0;
  auto w = findWindow(window);
  if (!w || !w->queue) return 0;
  // With a Qt application, Qt's loop waits for the thread: it watches the descriptor through a
  // notifier, which only the thread itself can make, and only when Qt runs its events.
  const bool qt = QCoreApplication::instance() != nullptr;
  if (qt && (w->queue->threadId() != GetCurrentThreadId() ||
             QThread::currentThread()->eventDispatcher() == nullptr))
    return 0;
  std::uint64_t id;
  {
    std::lock_guard lock(sourcesMutex);
    id = nextSourceId++;
    sourceQueues()[id] = w->queue;
  }
  if (qt) {
    w->queue->addQtSource(id, fd, std::move(readable), std::move(dropped));
  } else if (!w->queue->addSource(id, fd, std::move(readable), std::move(dropped))) {
    forgetSource(id);
    return 0;
  }
  return id;
}

void unwatchFd(std::uint64_t id) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard lock(sourcesMutex);
    auto it = sourceQueues().find(id);
    if (it == sourceQueues().end()) return;
    queue = it->second.lock();
    sourceQueues().erase(it);
  }
  if (queue) queue->removeSource(id);
}

}  // namespace pallux::ui
