// Shared state of the window layer: the per-thread queues and the window table.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QPicture>
#include <QPointer>
#include <QWidget>

#include "platform/base/handle_table.h"
#include "platform/ui/core/winuser.h"

class QAbstractEventDispatcher;
class QObject;

namespace pallux::ui::detail {

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool wide;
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

  // Descriptors the owner thread watches while it reads its queue (wait_source.h). addSource
  // fails once Qt runs the thread's events.
  bool addSource(std::uint64_t id, int fd, std::function<void()> readable,
                 std::function<void()> dropped);
  // The same on the owner thread once Qt runs its events: a socket notifier of that thread, which
  // Qt's loop polls with everything else it waits for.
  void addQtSource(std::uint64_t id, int fd, std::function<void()> readable,
                   std::function<void()> dropped);
  void removeSource(std::uint64_t id);
  // Hands every source back to its owner (their `dropped` runs).
  void dropSources();
  // Owner thread: runs `readable` of the sources with data waiting, without blocking; true when
  // one ran.
  bool pollSources();
  // Owner thread: PeekMessage calls that found nothing since the last wait.
  int peeksSinceWait = 0;

 private:
  void runSentMessages();
  void schedulePumpTimer();
  // Waits on the sources and the wake-up descriptor until one is ready or the deadline passes.
  void waitOnSources(std::uint64_t deadline);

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
  struct Source {
    std::uint64_t id;
    int fd;
    std::function<void()> readable;
    std::function<void()> dropped;
  };
  std::vector<Source> sources_;
  std::atomic<std::size_t> sourceCount_{0};
  struct QtWatch {
    std::atomic<bool> watched{true};
    bool calling = false;  // owner thread: inside the notifier's call
  };
  struct QtSource {
    std::uint64_t id;
    QObject* notifier;  // lives on the owner thread
    std::shared_ptr<QtWatch> state;
    std::function<void()> dropped;
  };
  std::vector<QtSource> qtSources_;
  int wakeFd_ = -1;  // eventfd that wakes a wait on the sources; made with the first source
};

using pallux::ui::handleValue;
using pallux::ui::toHwnd;
using pallux::ui::widgetOf;
using pallux::ui::windowOfWidget;

// What a window class keeps besides its procedure; each class of control has one.
struct ControlState {
  virtual ~ControlState() = default;
};

// Makes the widget of a system class's window (null: a plain painted widget).
using WidgetMaker = QWidget* (*)(HWND hwnd, DWORD style, QWidget* parent);

struct Window {
  std::uint32_t handle = 0;
  std::string className;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // the parent of a child window, the owner of a top-level one
  std::shared_ptr<ThreadQueue> queue;
  std::mutex mutex;  // guards the fields below
  WNDPROC proc = nullptr;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  std::vector<LONG_PTR> extra;
  std::vector<std::uint32_t> children;
  bool destroying = false;
  bool muted = false;  // the control's notifications are held back (programmatic changes)
  bool unicode = false;
  UINT classStyle = 0;
  HBRUSH background = nullptr;
  HFONT font = nullptr;
  HICON icons[2] = {nullptr, nullptr};
  // Owner thread only.
  QPointer<QWidget> widget;
  std::shared_ptr<ControlState> control;
  QRect invalid;  // what waits to be painted
  RECT rect{};    // the placement of a window without a widget
  int lastWidth = -1, lastHeight = -1, lastX = INT32_MIN, lastY = INT32_MIN;
  int showState = 0;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or 0
  UINT ctlColor = 0;  // the WM_CTLCOLOR* message a control asks its parent before painting
  // The window's own scroll bars (SB_HORZ, SB_VERT).
  SCROLLINFO scroll[2] = {{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0},
                          {sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0}};
  QPointer<QWidget> scrollBars[2];
  // Drawings made through GetDC, shown over the next paint and then dropped.
  std::vector<QPicture> overlays;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId);
std::shared_ptr<Window> findWindow(HWND hwnd);
WNDPROC windowProc(HWND hwnd);
// Keeps the thread's key state (GetKeyState) as keyboard messages leave its queue.
void noteKeyMessage(const MSG& msg);
// Child windows in creation order (which is the z-order and the tab order of dialogs).
std::vector<HWND> childrenOf(HWND hwnd);
// The top-level window of a window (itself when it has no parent).
HWND topLevelOf(HWND hwnd);

// Whether the messages being handled on this thread carry text in UTF-16 (a W call) or in the
// ANSI code page (an A call).
bool wideCall();
class TextForm {
 public:
  explicit TextForm(bool wide);
  ~TextForm();
  TextForm(const TextForm&) = delete;
  TextForm& operator=(const TextForm&) = delete;

 private:
  bool saved_;
};
// DefWindowProcA or DefWindowProcW, by the form of the current call.
inline LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return wideCall() ? DefWindowProcW(hwnd, msg, wParam, lParam)
                    : DefWindowProcA(hwnd, msg, wParam, lParam);
}
// A text parameter of the current form (null gives an empty text).
std::u16string textParam(LPARAM text);
// Copies text into a buffer of room characters of the current form, cut and terminated;
// returns the characters copied without the terminator.
LRESULT copyTextOut(const std::u16string& text, LPARAM buffer, std::size_t room);
// Length of a text in characters of the current form.
LRESULT textLength(const std::u16string& text);
QString toQString(const std::u16string& text);
std::u16string fromQString(const QString& text);

// Runs a window procedure with the text of WM_SETTEXT / WM_GETTEXT in the form it expects.
LRESULT callProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool isSystemProc(WNDPROC proc);
// Sends a message with the form of the current call.
LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_COMMAND to the parent of a control, with its id and a notification code.
void notifyParent(HWND control, WORD code);
// WM_NOTIFY to the parent of a control; the header's fields are filled in.
LRESULT notifyParent(HWND control, NMHDR* header, UINT code);

// Widgets: made for windows of the thread that runs the Qt application.
bool widgetsAvailable();
// Puts the application's style under one that draws disabled controls as the classic desktop
// does (gray, engraved text); done once, before the first window's widget is made.
void ensureClassicLook();
void attachWidget(HWND hwnd, QWidget* widget, bool painted);
// Whether a disabled window's widget is disabled in Qt too, which grays it and all inside it:
// only controls are. A disabled top-level window or dialog (the owner of a modal dialog) keeps
// drawing its contents as they are, and only its input is held back.
bool grayedWhenDisabled(const QWidget* widget);
// The window's own scroll bars, made for a painted widget with WS_HSCROLL / WS_VSCROLL and laid
// along its edges (the client area is what they leave).
void makeWindowScrollBars(HWND hwnd, QWidget* widget, DWORD style);
void layoutWindowScrollBars(Window& window);
// Where the client area lies in the window's widget: below a menu bar; inside a list box's frame
// and scroll bars (its items' place). Client coordinates count from its top left corner.
QRect clientArea(HWND hwnd);
// Where a top-level window of the size opens when it has no place of its own: centred on its
// owner while the owner shows, else on the screen, and kept on the screen.
QPoint centredPlace(HWND owner, int width, int height);
// The stacking of the thread's top-level windows, front first: a new one goes in front, and so
// does one brought up, with the windows it owns in front of it.
void stackInFront(HWND hwnd);
std::vector<HWND> stackingOrder();
// WM_SIZE and WM_MOVE with the window's present size and place.
void sendSize(HWND hwnd, Window& window, WPARAM kind);
void sendMove(HWND hwnd, Window& window);
// Sub-widgets (a scroll area's viewport, a combo box's edit) whose input is the window's.
void watchInput(HWND hwnd, QWidget* sub);
// Called by the class procedures (through DefWindowProc) for input messages: the Qt event that
// made the message, if any, goes on to the widget's own handling.
void letQtHandle(HWND hwnd, UINT msg);
// While a MuteNotifications lives, the control's widget signals make no notifications.
bool notificationsMuted(HWND hwnd);
class MuteNotifications {
 public:
  explicit MuteNotifications(HWND hwnd);
  ~MuteNotifications();
  MuteNotifications(const MuteNotifications&) = delete;
  MuteNotifications& operator=(const MuteNotifications&) = delete;

 private:
  std::shared_ptr<Window> window_;
  bool saved_;
};

template <class T>
T* controlState(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window ? dynamic_cast<T*>(window->control.get()) : nullptr;
}
template <class W>
W* widgetAs(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window ? qobject_cast<W*>(window->widget.data()) : nullptr;
}

// Painting: a paint event of a painted widget makes WM_ERASEBKGND and WM_PAINT, and BeginPaint
// inside it paints on the widget.
void paintCycle(HWND hwnd, QWidget* widget, const QRect& area);
HDC makeDc(QPainter* painter, QWidget* widget);
void releaseDc(HDC dc);
QColor brushColor(HBRUSH brush, QColor fallback);
QColor sysColor(int index);
// Sends an owner-draw request to the control's parent and paints through its device context.
// `surface` is the widget the painter paints (a list's viewport, or an open combo box's list);
// null: the control itself.
void sendDrawItem(HWND control, QPainter* painter, DRAWITEMSTRUCT item,
                  QWidget* surface = nullptr);
// Sends WM_MEASUREITEM to the parent; returns the height asked for.
UINT sendMeasureItem(HWND control, UINT type, UINT itemId, ULONG_PTR itemData, UINT height);
// The brush and the text colour a parent gives for a control's WM_CTLCOLOR* message, applied
// to its palette.
void applyControlColor(HWND control, UINT ctlColorMsg, QWidget* widget);

// The font of a window as a Qt font.
QFont fontOf(HFONT font);
HFONT fontHandle(const QFont& font);

// The dialog manager: key navigation for a key event of a control inside a dialog.
bool dialogNavigation(HWND dialog, const MSG& msg);
HWND dialogOf(HWND hwnd);
// Strips the mnemonic markers of a control text ("&&" stays one "&").
QString withoutMnemonic(const QString& text);
QChar mnemonicOf(const QString& text);

// The system classes, each in its own file.
LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeButtonWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeStaticWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeEditWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK listBoxProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeListBoxWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK comboBoxProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeComboBoxWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK scrollBarProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeScrollBarWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK dialogClassProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackBarProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeTrackBarWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK upDownProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeUpDownWidget(HWND, DWORD, QWidget*);
LRESULT CALLBACK listViewProc(HWND, UINT, WPARAM, LPARAM);
QWidget* makeListViewWidget(HWND, DWORD, QWidget*);

}  // namespace pallux::ui::detail
