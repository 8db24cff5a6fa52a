/*
 * Draws and runs a square button split by a diagonal, whose upper left half steps a number up and
 * whose lower right half steps it down. The number is kept in the text of a buddy edit box, read
 * and written again at each step. A press sets state_ to the half that was hit, Step acts on it,
 * and a timer repeats the step until release clears it. The time variant adds a combo box of units
 * and has a Step of its own that keeps to the unit's range. Attach must come before SetBuddy or
 * Setup, which need the owner window.
 */
#include "monitor/controls/px_spin_button.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "monitor/controls/px_utilities.h"
#include "monitor/src/strings.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::monitor {
namespace {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct Unit {
  PX_TimeUnit unit;
  unsigned name;
  LONGLONG seconds;
  int low, high;  // the range a step keeps to
};
// The order matters: Setup fills the combo box in it, and SetValue relies on the larger units
// coming later.
constexpr Unit kUnits[] = {{kUnitSeconds, IDS_UNIT_SECONDS, 1, 1, 59},
                           {kUnitMinutes, IDS_UNIT_MINUTES, 60, 1, 59},
                           {kUnitHours, IDS_UNIT_HOURS, 3600, 1, 24},
                           {kUnitDays, IDS_UNIT_DAYS, 86400, 1, 30}};

const Unit* unitOf(PX_TimeUnit u) {
  for (const auto& x : kUnits)
    if (x.unit == u) return &x;
  return nullptr;
}

// LineTo leaves out its end point, so a closed outline has to name its first point again. The list
// must hold at least one point.
void line(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  auto it = points.begin();
  MoveToEx(dc, it->x, it->y, nullptr);
  for (++it; it != points.end(); ++it) LineTo(dc, it->x, it->y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// A unit that is not in the table counts 0 seconds, so GetValue is 0 when no unit is selected.
LONGLONG PX_UnitSeconds(PX_TimeUnit unit) {
  const Unit* u = unitOf(unit);
  return u != nullptr ? u->seconds : 0;
}

// ---- the plain spin
// ------------------------------------------------------------------------------

BOOL PX_CSpinButton::Attach(int controlId, HWND owner) {
  owner_ = owner;
  HWND button = ::GetDlgItem(owner, controlId);
  return button != nullptr && SubclassWindow(button);
}

void PX_CSpinButton::SetBuddy(int editId, const char* text, bool report) {
  buddyId_ = editId;
  report_ = report;
  SetDlgItemTextA(owner_, editId, text);
}

int PX_CSpinButton::buddyNumber() const {
  char text[32] = {};
  GetDlgItemTextA(owner_, buddyId_, text, sizeof text);
  // Text that does not start with a number reads as 0, so a step up from an empty box gives 1.
  return std::atoi(text);
}

void PX_CSpinButton::setBuddyNumber(int n) const {
  SetDlgItemTextA(owner_, buddyId_, FormatDecimal(n));
}

// Needs no pressed half, which lets CArrowEdit call it for its keys. Going down stops at 0, and a
// negative number also goes to 0.
void PX_CSpinButton::StepBuddy(bool up) {
  int n = buddyNumber();
  if (up)
    setBuddyNumber(n + 1);
  else
    setBuddyNumber(std::max(0, n - 1));
}

void PX_CSpinButton::Step() {
  if (state_ == kNone) return;
  // The owner gets 1 for up and 0 for down; the buddy's text is left alone, so changing the number
  // is up to the owner.
  if (report_) {
    ::SendMessageA(owner_, kSpinReport, state_ == kUpper ? 1 : 0, 0);
    return;
  }
  StepBuddy(state_ == kUpper);
}

PX_CSpinButton::State PX_CSpinButton::HitTest(int x, int y) const {
  RECT r{};
  ::GetClientRect(m_hWnd, &r);
  // In a window of 20 by 30 the side is 20: (5, 25) hits nothing, (10, 9) is the upper half and
  // (10, 10) the lower.
  int side = std::min(r.right - r.left, r.bottom - r.top);
  if (x < 0 || y < 0 || x >= side || y >= side) return kNone;
  // The diagonal from (side, 0) to (0, side) parts the square.
  return x + y < side ? kUpper : kLower;
}

void PX_CSpinButton::release() {
  ::KillTimer(m_hWnd, kSpinTimer);
  // Another window may have taken the capture meanwhile, and it must keep it.
  if (GetCapture() == m_hWnd) ReleaseCapture();
  state_ = kNone;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void PX_CSpinButton::paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT r{};
  ::GetClientRect(m_hWnd, &r);
  int side = std::min(r.right - r.left, r.bottom - r.top);
  HBRUSH face = CreateSolidBrush(kFace);
  RECT square{0, 0, side, side};
  FillRect(dc, &square, face);
  DeleteObject(face);
  // Outline, then a raised edge that is sunk on the pressed half.
  line(dc, kBlack, {{0, 0}, {side - 1, 0}, {side - 1, side - 1}, {0, side - 1}, {0, 0}});
  bool upper = state_ == kUpper, lower = state_ == kLower;
  // Raised means light at the top left and dark at the bottom right; a pressed half swaps the
  // colour of its own edge.
  line(dc, upper ? kShadow : kLight, {{1, side - 3}, {1, 1}, {side - 3, 1}});
  line(dc, lower ? kLight : kShadow, {{side - 2, 2}, {side - 2, side - 2}, {2, side - 2}});
  // Triangles: base 2 x 3/20 of the side, height 3/20, centred at 30 % and 70 %.
  int h = side * 3 / 20;
  bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
  HBRUSH fill = CreateSolidBrush(enabled ? kBlack : kShadow);
  HPEN pen = CreatePen(PS_SOLID, 1, enabled ? kBlack : kShadow);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // With a side of 40, h is 6: the upper triangle, centred at 12, has its base from x 6 to 18 at y
  // 15 and its tip at y 9. When pressed it moves one pixel right and down.
  auto triangle = [&](int centre, bool up, bool pressed) {
    int cx = centre + (pressed ? 1 : 0), cy = centre + (pressed ? 1 : 0);
    POINT p[3];
    if (up) {
      p[0] = {cx - h, cy + h / 2};
      p[1] = {cx + h, cy + h / 2};
      p[2] = {cx, cy - h / 2};
    } else {
      p[0] = {cx - h, cy - h / 2};
      p[1] = {cx + h, cy - h / 2};
      p[2] = {cx, cy + h / 2};
    }
    Polygon(dc, p, 3);
  };
  triangle(side * 30 / 100, true, upper);
  triangle(side * 70 / 100, false, lower);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(fill);
  DeleteObject(pen);
  EndPaint(m_hWnd, &ps);
}

BEGIN_MESSAGE_MAP(PX_CSpinButton, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_ENABLE()
END_MESSAGE_MAP()

void PX_CSpinButton::OnPaint() {
  paint();
}

// A press steps at once, again after a second, then every 100 ms while held.
void PX_CSpinButton::OnLButtonDown(UINT, CPoint point) {
  state_ = HitTest(point.x, point.y);
  Step();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  if (buddyId_ != 0) ::SetFocus(::GetDlgItem(owner_, buddyId_));
  ::SetCapture(m_hWnd);
  ::SetTimer(m_hWnd, kSpinTimer, 1000, nullptr);
}

void PX_CSpinButton::OnLButtonDblClk(UINT flags, CPoint point) {
  // The second of two quick presses arrives as a double click; without this, fast clicking would
  // lose steps.
  OnLButtonDown(flags, point);
}

void PX_CSpinButton::OnTimer(UINT_PTR id) {
  if (id != kSpinTimer) {
    CWnd::OnTimer(id);
    return;
  }
  // Setting a timer with the same id replaces the running one, which is how the long first wait
  // turns into the short repeat.
  Step();
  ::SetTimer(m_hWnd, kSpinTimer, 100, nullptr);
}

// Moving onto the other half, or off the square, ends the press.
void PX_CSpinButton::OnMouseMove(UINT, CPoint point) {
  if (state_ != kNone && HitTest(point.x, point.y) != state_) release();
}

void PX_CSpinButton::OnLButtonUp(UINT, CPoint) {
  if (state_ != kNone) release();
}

void PX_CSpinButton::OnEnable(BOOL enable) {
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  CWnd::OnEnable(enable);
}

// ---- the time spin
// -------------------------------------------------------------------------------

void PX_CSpinButtonTimeManager::Setup(int editId, int comboId, UINT unitMask, CTimeSpan span) {
  comboId_ = comboId;
  mask_ = unitMask;
  // The "0" is only a start value, which SetValue replaces below once the mask shows at least one
  // unit.
  SetBuddy(editId, "0", false);
  SendDlgItemMessageA(owner_, comboId, CB_RESETCONTENT, 0, 0);
  for (const auto& u : kUnits)
    if (unitMask & u.unit)
      SendDlgItemMessageA(
          owner_, comboId, CB_ADDSTRING, 0,
          reinterpret_cast<LPARAM>(static_cast<const char*>(SWG_LoadString(u.name))));
  SetValue(span);
}

void PX_CSpinButtonTimeManager::SetValue(CTimeSpan span) {
  LONGLONG seconds = span.GetTotalSeconds();
  // Entries of the combo box in order, with the unit of each.
  std::vector<const Unit*> shown;
  // Must choose the same units in the same order as Setup, or the entry number would select
  // another unit.
  for (const auto& u : kUnits)
    if (mask_ & u.unit) shown.push_back(&u);
  if (shown.empty()) return;
  // A span of zero or less shows as 1 of the smallest unit offered.
  int entry = 0;
  LONGLONG number = 1;
  if (seconds > 0) {
    // The largest unit that divides the span; without one, the smallest unit shown, rounded.
    entry = -1;
    // With all units shown, 7200 seconds is no whole number of days but 2 whole hours, so it shows
    // as 2 hours; 90 stays 90 seconds.
    for (int i = static_cast<int>(shown.size()) - 1; i >= 0 && entry < 0; --i)
      if (seconds % shown[i]->seconds == 0) entry = i;
    if (entry < 0) entry = 0;
    // With minutes as the smallest unit, 100 seconds gives (100 + 30) / 60 = 2, while 20 seconds
    // would round to 0 and is raised to 1.
    number = std::max<LONGLONG>(1, (seconds + shown[entry]->seconds / 2) / shown[entry]->seconds);
  }
  SendDlgItemMessageA(owner_, comboId_, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  setBuddyNumber(static_cast<int>(std::min<LONGLONG>(number, 0x7FFFFFFF)));
}

PX_TimeUnit PX_CSpinButtonTimeManager::GetUnit() const {
  LRESULT selected = SendDlgItemMessageA(owner_, comboId_, CB_GETCURSEL, 0, 0);
  if (selected < 0) return kUnitNone;
  char text[64] = {};
  SendDlgItemMessageA(owner_, comboId_, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                      reinterpret_cast<LPARAM>(text));
  // The combo box may hold only some of the units, so its index does not fit kUnits and the unit
  // is found by its text. The unit names must therefore differ from each other.
  for (const auto& u : kUnits)
    if (std::string(SWG_LoadString(u.name)) == text) return u.unit;
  return kUnitNone;
}

CTimeSpan PX_CSpinButtonTimeManager::GetValue() const {
  return static_cast<LONGLONG>(buddyNumber()) * PX_UnitSeconds(GetUnit());
}

void PX_CSpinButtonTimeManager::Step() {
  if (state_ == kNone) return;
  int n = buddyNumber() + (state_ == kUpper ? 1 : -1);
  if (const Unit* u = unitOf(GetUnit())) {
    // At 59 minutes a step up asks for 60, beeps and stays at 59. A typed number is pulled in as
    // well: 90 minutes stepped down becomes 59.
    if (n < u->low || n > u->high) {
      n = std::clamp(n, u->low, u->high);
      MessageBeep(0xFFFFFFFFu);
    }
  }
  setBuddyNumber(n);
}

}  // namespace pallux::monitor
