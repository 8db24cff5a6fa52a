/*
 * Draws the rows of the event and job lists, refills those lists from the data manager, and shows
 * events in a details dialog or a timed pop-up. Rows and the details dialog ask an event for its
 * icon and texts through Command, while job rows derive theirs from the job's state. At most one
 * pop-up is tracked at a time, through a file-wide pointer: a new text reuses the open window. The
 * pop-up object owns itself and is deleted once its window is destroyed.
 */
#include "monitor/src/status_lists.h"

#include <memory>
#include <vector>

#include "monitor/controls/px_utilities.h"
#include "monitor/src/strings.h"
#include "platform/gdi/wingdi.h"
#include "platform/loader/module.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::monitor {
namespace {

constexpr unsigned kStrJobLabel = 59199;  // "Travail :"
constexpr int kJobNameWidth = 130;
constexpr int kDescriptionControl = 1063;
constexpr int kTitleControl = 1062;
constexpr int kIconControl = 1065;
constexpr int kPopupTextControl = 1086;
constexpr int kHelpButton = 57670;

// Id 0 stands for no icon, so callers test the handle before drawing. LoadIconA returns a shared
// icon, which must not be destroyed.
HICON programIcon(UINT id) {
  return id == 0 ? nullptr : LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

void text(HDC dc, int x, int y, const CString& s) {
  TextOutA(dc, x, y, s, static_cast<int>(std::string(s).size()));
}

// The shortest prefix of the text wider than the width, in characters; the whole text when it
// fits.
std::size_t prefixPassing(const std::string& s, int width,
                          const std::function<int(const std::string&)>& measure) {
  for (std::size_t n = 1; n <= s.size(); ++n)
    if (measure(s.substr(0, n)) > width) return n;
  return s.size();
}

}  // namespace

void SWG_CEventsListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                  bool focus) {
  PX_COwnerDrawListBoxItem::Draw(dc, left, top, right, bottom, state, focus);
  std::uint32_t icon = 0;
  event_->Command(kEvtGetCategoryIcon, &icon);
  if (HICON h = programIcon(icon)) DrawIcon(dc, 0, top, h);
  std::vector<CString> lines;
  event_->Command(kEvtGetDescriptionLines, &lines);
  int mode = SetBkMode(dc, TRANSPARENT);
  for (std::size_t i = 0; i < lines.size(); ++i)
    text(dc, 32, top + 18 * static_cast<int>(i), lines[i]);
  SetBkMode(dc, mode);
}

// States not listed give a default status; the drawing code skips an empty line and a null icon.
SWG_JobStatus JobStatusOf(const SWG_CJob& job) {
  switch (job.state) {
    case kJobAnnounced:
      return {SWG_LoadString(59200), 172};
    case kJobStarted:
      return {SWG_LoadString(59201), 181};
    case kJobParsed:
      return {SWG_LoadString(59252), 203};
    case kJobPrinting: {
      CString line;
      line.Format(SWG_LoadString(59253), static_cast<int>(job.progressValue));
      return {line, 204};
    }
    default:
      return {};
  }
}

// Splits a name that is too wide into two lines and drops what passes the second. With 10 pixels a
// character and width 130, the prefix is 14 characters: "Quarterly report 2024.doc" has its space
// at 9, past 7, and becomes "Quarterly" and " report 2024.d", the space staying on line two.
// Twenty letters without a space become 14 plus a hyphen, then 6.
std::string WrapJobName(const std::string& name, int width,
                        const std::function<int(const std::string&)>& measure) {
  if (measure(name) <= width) return name;
  std::size_t n = prefixPassing(name, width, measure);
  std::size_t space = name.substr(0, n).find_last_of(' ');
  // A space past the middle starts the second line; else the cut is marked with a hyphen.
  bool atSpace = space != std::string::npos && space > n / 2;
  std::size_t cut = atSpace ? space : n;
  std::string rest = name.substr(cut);
  std::string wrapped = name.substr(0, cut);
  if (!atSpace) wrapped.push_back('-');
  wrapped.push_back('\n');
  wrapped.append(rest, 0, prefixPassing(rest, width, measure));
  return wrapped;
}

void SWG_CJobsListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                bool focus) {
  PX_COwnerDrawListBoxItem::Draw(dc, left, top, right, bottom, state, focus);
  PX_CSmallFont small;
  small.Create();
  // The font must be selected before the name is wrapped, because the measuring lambda reads text
  // widths from this same device context.
  HGDIOBJ previous = SelectObject(dc, small);
  int mode = SetBkMode(dc, TRANSPARENT);
  std::string name =
      WrapJobName(std::string(job_->name), kJobNameWidth, [dc](const std::string& s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
      });
  CString label = SWG_LoadString(kStrJobLabel);
  // The name starts right of the label, allowing 6 pixels a character: a 9-character label puts
  // the left edge at 6 * 9 + 32 = 86.
  RECT box{6 * static_cast<int>(std::string(label).size()) + 32, top + 1, 260, top + 25};
  // DT_NOPREFIX keeps an ampersand in a job name from being taken as an underline mark.
  DrawTextA(dc, name.c_str(), static_cast<int>(name.size()), &box, DT_LEFT | DT_NOPREFIX);
  text(dc, 34, top + 1, label);
  SWG_JobStatus status = JobStatusOf(*job_);
  if (!status.line.IsEmpty()) text(dc, 34, top + 21, status.line);
  if (HICON h = programIcon(status.icon)) DrawIcon(dc, 0, top, h);
  SetBkMode(dc, mode);
  // The small font is a local object, so it has to leave the device context before it goes out of
  // scope.
  SelectObject(dc, previous);
}

void EmptyList(PX_COwnerDrawListBox& list) {
  // Going from the last row down keeps the indexes of the remaining rows valid.
  for (int i = list.GetCount() - 1; i >= 0; --i) list.DeleteItem(i);
  list.ResetContent();
}

namespace {
// Fill receives an adder and calls it once per object to show. Redrawing is off meanwhile to avoid
// flicker; turning it on again does not repaint by itself, hence the Invalidate. The selection
// moves to the first row, whatever was selected before.
template <class Row, class Fill>
void refill(PX_COwnerDrawListBox& list, Fill fill) {
  list.SendMessage(WM_SETREDRAW, FALSE);
  EmptyList(list);
  fill([&list](auto* object) { list.AddItem(new Row(object), true); });
  list.SendMessage(WM_SETREDRAW, TRUE);
  list.Invalidate();
  list.SetCurSel(0);
}
}  // namespace

void RefillEvents(PX_COwnerDrawListBox& list, const SWG_CDataManager& data) {
  refill<SWG_CEventsListBoxItem>(list, [&data](auto add) {
    for (const SWG_EventRef& e : data.Events()) add(e.get());
  });
}

void RefillJobs(PX_COwnerDrawListBox& list, const SWG_CDataManager& data) {
  refill<SWG_CJobsListBoxItem>(list, [&data](auto add) {
    for (std::size_t i = 0; i < data.GetJobCount(); ++i) add(data.GetJob(i));
  });
}

BOOL SWG_CProblemInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyDialogFont(m_hWnd);
  CenterWindow();
  CString description;
  event_->Command(kEvtGetDescription, &description);
  // This answer ends the dialog during its initialisation, so it never appears; the title and icon
  // are not asked for.
  if (std::string(description) == kHandledByEvent) {
    EndDialog(0);
    return TRUE;
  }
  CString title;
  event_->Command(kEvtGetTitle, &title);
  std::uint32_t icon = 0;
  event_->Command(kEvtGetCategoryIcon, &icon);
  if (HICON h = programIcon(icon))
    SendDlgItemMessage(kIconControl, STM_SETICON, reinterpret_cast<WPARAM>(h));
  SetDlgItemText(kTitleControl, title);
  SetDlgItemText(kDescriptionControl, description);
  return TRUE;
}

LRESULT SWG_CProblemInfoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kHelpButton) {
    if (help_) help_();
    return TRUE;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// ---- the pop-up message

namespace {

class SWG_CEventMessageBox;
// The pop-up now open, or null. PostNcDestroy clears it, so it does not point to a deleted object.
SWG_CEventMessageBox* gOpenPopup = nullptr;

class SWG_CEventMessageBox : public CDialog {
 public:
  SWG_CEventMessageBox(CString text, std::function<void()> closed)
      : text_(std::move(text)), closed_(std::move(closed)) {}

  void ShowText(const CString& text) {
    // Restarting the timer gives the new text the full display time instead of the rest of the old
    // one.
    KillTimer(kPopupTimer);
    text_ = text;
    SetTimer(kPopupTimer, kPopupMilliseconds, nullptr);
    SetDlgItemText(kPopupTextControl, text_);
  }
  void setClosed(std::function<void()> closed) {
    // An empty callback leaves the earlier one in place; a non-empty one replaces it, and the
    // earlier one is then not called.
    if (closed) closed_ = std::move(closed);
  }
  void closeQuietly() {
    // Must be cleared first, since close() runs PostNcDestroy, which would call it.
    closed_ = nullptr;
    close();
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(kPopupTimer, kPopupMilliseconds, nullptr);
    CenterWindow(CWnd::FromHandle(GetDesktopWindow()));
    ApplyDialogFont(m_hWnd);
    SetDlgItemText(kPopupTextControl, text_);
    return TRUE;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && wParam == kPopupTimer) {
      close();
      return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
  }
  // The base handlers end a dialog with EndDialog, which only hides a modeless one; destroying the
  // window is what frees this object.
  void OnOK() override { close(); }
  void OnCancel() override { close(); }
  // Once the window is gone the object goes, and a monitor that waits for the pop-up to close
  // may end now.
  void PostNcDestroy() override {
    if (gOpenPopup == this) gOpenPopup = nullptr;
    // Moved to a local because the member dies with the object. It runs last, when the pop-up
    // already counts as closed, so it may open another.
    std::function<void()> closed = std::move(closed_);
    delete this;
    if (closed) closed();
  }

 private:
  void close() {
    KillTimer(kPopupTimer);
    // Destroying the window leads to PostNcDestroy and deletes this object before the call
    // returns, so no member may be used afterwards, here or in the callers.
    DestroyWindow();
  }

  CString text_;
  std::function<void()> closed_;
};

}  // namespace

void ShowEventPopup(const CString& text, std::function<void()> closed) {
  if (gOpenPopup != nullptr) {
    // The callback is handed over before the text, and the existing window stays where it is.
    gOpenPopup->setClosed(std::move(closed));
    gOpenPopup->ShowText(text);
    return;
  }
  auto* box = new SWG_CEventMessageBox(text, std::move(closed));
  gOpenPopup = box;
  if (!box->Create(kEventPopupTemplate, nullptr)) {
    gOpenPopup = nullptr;
    delete box;
    return;
  }
  box->ShowWindow(SW_SHOW);
}

bool IsEventPopupOpen() {
  return gOpenPopup != nullptr;
}

void CloseEventPopup() {
  if (gOpenPopup != nullptr) gOpenPopup->closeQuietly();
}

HWND EventPopupWindow() {
  return gOpenPopup != nullptr ? gOpenPopup->GetSafeHwnd() : nullptr;
}

}  // namespace pallux::monitor
