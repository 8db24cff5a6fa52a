/*
 * Records window messages, compares them with expected tables and checks that a test leaves no
 * windows behind. recordingProc and subclassRecorder append to one shared log through the same
 * filter, and sequenceIs reads that log back. UiTest clears log and filter before a test and takes
 * window counts that TearDown compares with later ones. Both counts come after settle, which lets
 * pending deletions finish first. main creates the offscreen application before the tests run.
 */
#include "platform/ui/tests/widgets/ui_fixture.h"

#include <QTest>
#include <map>
#include <sstream>

namespace pallux::ui::testing {
namespace {

std::vector<UINT> filter;
// The procedure each recorded window had before recordWindow replaced it.
std::map<HWND, WNDPROC> recordedProcs;

bool wanted(UINT msg) {
  if (filter.empty()) return true;
  return std::find(filter.begin(), filter.end(), msg) != filter.end();
}

// Logging comes before forwarding, so messages sent while the old procedure runs appear after the
// one that caused them. A window without a map entry gets 0 and no further handling.
LRESULT CALLBACK subclassRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wanted(msg)) messageLog().push_back({hwnd, msg, wParam, lParam});
  auto it = recordedProcs.find(hwnd);
  return it == recordedProcs.end() ? 0 : CallWindowProcA(it->second, hwnd, msg, wParam, lParam);
}

}  // namespace

std::vector<Message>& messageLog() {
  static std::vector<Message> log;
  return log;
}

// The new list replaces the earlier filter rather than adding to it.
void recordOnly(std::vector<UINT> messages) {
  messageLog().clear();
  filter = std::move(messages);
}

std::string messageName(UINT msg) {
  static const std::map<UINT, const char*> names = {
      {WM_CREATE, "WM_CREATE"},
      {WM_DESTROY, "WM_DESTROY"},
      {WM_MOVE, "WM_MOVE"},
      {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"},
      {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"},
      {WM_SETTEXT, "WM_SETTEXT"},
      {WM_GETTEXT, "WM_GETTEXT"},
      {WM_PAINT, "WM_PAINT"},
      {WM_CLOSE, "WM_CLOSE"},
      {WM_ERASEBKGND, "WM_ERASEBKGND"},
      {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
      {WM_NCCREATE, "WM_NCCREATE"},
      {WM_NCDESTROY, "WM_NCDESTROY"},
      {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"},
      {WM_CHAR, "WM_CHAR"},
      {WM_INITDIALOG, "WM_INITDIALOG"},
      {WM_COMMAND, "WM_COMMAND"},
      {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
      {WM_NOTIFY, "WM_NOTIFY"},
      {WM_DRAWITEM, "WM_DRAWITEM"},
      {WM_MEASUREITEM, "WM_MEASUREITEM"},
      {WM_SETFONT, "WM_SETFONT"},
      {WM_HSCROLL, "WM_HSCROLL"},
      {WM_VSCROLL, "WM_VSCROLL"},
      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
      {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
      {WM_GETDLGCODE, "WM_GETDLGCODE"},
      {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"},
      {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
      {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
      {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
  };
  // A message missing from the table is named by its hex value, so 1025 gives "0x401".
  auto it = names.find(msg);
  if (it != names.end()) return it->second;
  std::ostringstream out;
  out << "0x" << std::hex << msg;
  return out.str();
}

::testing::AssertionResult sequenceIs(const std::vector<Expected>& expected, HWND only) {
  std::vector<Message> got;
  for (auto& m : messageLog())
    if (only == nullptr || m.hwnd == only) got.push_back(m);
  auto describe = [&] {
    std::ostringstream out;
    out << "\n  expected:";
    for (auto& e : expected) out << ' ' << messageName(e.msg);
    out << "\n  got:     ";
    for (auto& m : got) out << ' ' << messageName(m.msg) << '(' << m.wParam << ')';
    return out.str();
  };
  // Runs to the longer length, so extra and missing rows are both caught: with two expected and
  // three logged, and the first two matching, i = 2 reports "row 2: unexpected".
  for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
    if (i >= expected.size())
      return ::testing::AssertionFailure()
             << "row " << i << ": unexpected " << messageName(got[i].msg) << describe();
    if (i >= got.size())
      return ::testing::AssertionFailure()
             << "row " << i << ": missing " << messageName(expected[i].msg) << describe();
    if (got[i].msg != expected[i].msg ||
        (expected[i].wParam != Expected::kAny && got[i].wParam != expected[i].wParam))
      return ::testing::AssertionFailure()
             << "row " << i << ": expected " << messageName(expected[i].msg) << " ("
             << expected[i].wParam << "), got " << messageName(got[i].msg) << " (" << got[i].wParam
             << ")" << describe();
  }
  return ::testing::AssertionSuccess();
}

LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wanted(msg)) messageLog().push_back({hwnd, msg, wParam, lParam});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void recordWindow(HWND hwnd) {
  recordedProcs[hwnd] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassRecorder)));
}

void settle() {
  // Handling an event can post others, hence several rounds. Deferred deletes are sent explicitly
  // because processEvents does not process them when no event loop is running.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

int visibleTopLevels() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) ++n;
  return n;
}

void UiTest::SetUp() {
  // Deletions left over from an earlier test must finish before the counts are taken, or the
  // baseline would be too high.
  settle();
  messageLog().clear();
  filter.clear();
  windowsBefore_ = windowCount();
  topLevelsBefore_ = QApplication::topLevelWidgets().size();
}

void UiTest::TearDown() {
  settle();
  filter.clear();
  EXPECT_EQ(windowCount(), windowsBefore_) << "a window leaked";
  EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevelsBefore_)
      << "a top-level widget leaked";
  // Cleared after settle, whose events may still reach recorded windows and need their old
  // procedures.
  recordedProcs.clear();
}

QImage screenshot(HWND hwnd, const char* fileName) {
  QImage image = widgetOf(hwnd)->grab().toImage();
  const std::string path = ::testing::TempDir() + fileName;
  // A failed save just prints no path; the image is returned either way.
  if (image.save(QString::fromStdString(path))) std::printf("screenshot: %s\n", path.c_str());
  return image;
}

HWND activeDialog() {
  // Climbs from the focused control past WS_CHILD windows, so focus on an edit inside a dialog
  // yields the dialog.
  HWND focus = GetFocus();
  while (focus != nullptr && (GetWindowLongPtrA(focus, GWL_STYLE) & WS_CHILD))
    focus = GetParent(focus);
  return focus != nullptr ? focus : GetActiveWindow();
}

}  // namespace pallux::ui::testing

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt chooses its platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
