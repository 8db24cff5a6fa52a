// PX_CSpinButton: a square spin button drawn by itself over a button of a dialog. Its upper-left
// half steps its buddy edit's number up, its lower-right half down; held, it steps again after a
// second and then every 100 ms. PX_CSpinButtonTimeManager steps a time span shown as a number
// and a unit chosen in a combo box.
#pragma once

#include "platform/framework/datetime.h"
#include "platform/framework/wnd.h"

namespace pallux::monitor {

// Sent to the owner instead of stepping when the spin reports: wParam 1 up, 0 down.
constexpr UINT kSpinReport = WM_USER + 1;
constexpr UINT_PTR kSpinTimer = 1;

class PX_CSpinButton : public CWnd {
 public:
  enum State { kUpper = 0, kLower = 1, kNone = 2 };

  // Takes over the dialog's button with that id.
  BOOL Attach(int controlId, HWND owner);
  // The buddy edit gets the text; with report set, steps are sent to the owner instead.
  void SetBuddy(int editId, const char* text, bool report);
  // One step in the pressed half.
  virtual void Step();
  // The plain steps: the buddy's number plus one, or minus one but not below 0.
  void StepBuddy(bool up);

  // The half of the square under a point of the client area.
  State HitTest(int x, int y) const;
  State state() const { return state_; }

 protected:
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnEnable(BOOL enable);
  int buddyNumber() const;
  void setBuddyNumber(int n) const;
  void paint();
  void release();

  HWND owner_ = nullptr;
  State state_ = kNone;
  int buddyId_ = 0;
  bool report_ = false;

  DECLARE_MESSAGE_MAP()
};

// Time units shown in the unit combo box (a mask of them chooses which).
enum PX_TimeUnit : UINT {
  kUnitNone = 0,
  kUnitSeconds = 1,
  kUnitMinutes = 2,
  kUnitHours = 4,
  kUnitDays = 8,
};

class PX_CSpinButtonTimeManager : public PX_CSpinButton {
 public:
  // Buddy "0"; the combo box filled with the units of the mask (seconds to days); the span.
  void Setup(int editId, int comboId, UINT unitMask, CTimeSpan span);
  // Shows the span in the largest unit that divides it exactly, so that what is shown is what
  // GetValue gives back (90 s stays 90 s).
  void SetValue(CTimeSpan span);
  CTimeSpan GetValue() const;
  PX_TimeUnit GetUnit() const;
  // The number plus or minus one, held within the unit's range (a beep when it had to be).
  void Step() override;

 private:
  int comboId_ = 0;
  UINT mask_ = 0;
};

// Seconds in one of the unit.
LONGLONG PX_UnitSeconds(PX_TimeUnit unit);

}  // namespace pallux::monitor
