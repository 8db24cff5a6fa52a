/*
 * Keeps at most one modeless pop-up alive through the shared pointer gOpenPopup, which the free
 * functions test before they act. The timer, OK, Cancel and the quiet close all end in close(),
 * and destroying the window leads to PostNcDestroy, where the object frees itself and then tells
 * whoever asked for it.
 */
#include "monitor/dialogs/event_popup.h"

#include "monitor/controls/px_utilities.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {
namespace {

class SWG_CEventMessageBox;
SWG_CEventMessageBox* gOpenPopup = nullptr;

class SWG_CEventMessageBox : public CDialog {
 public:
  SWG_CEventMessageBox(CString text, std::function<void()> closed)
      : text_(std::move(text)), closed_(std::move(closed)) {}

  void ShowText(const CString& text) {
    KillTimer(kPopupTimer);
    text_ = text;
    SetTimer(kPopupTimer, kPopupMilliseconds, nullptr);
    SetDlgItemText(IDC_POPUP_TEXT, text_);
  }
  void setClosed(std::function<void()> closed) {
    // An empty callback leaves the earlier one in place, so an open pop-up still reports to
    // whoever asked before.
    if (closed) closed_ = std::move(closed);
  }
  void closeQuietly() {
    // Cleared before the window is destroyed, because PostNcDestroy runs whatever callback it
    // still finds.
    closed_ = nullptr;
    close();
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(kPopupTimer, kPopupMilliseconds, nullptr);
    CenterWindow(CWnd::FromHandle(GetDesktopWindow()));
    ApplyDialogFont(m_hWnd);
    SetDlgItemText(IDC_POPUP_TEXT, text_);
    return TRUE;
  }

 protected:
  void OnTimer(UINT_PTR id) {
    if (id == kPopupTimer)
      close();
    else
      CDialog::OnTimer(id);
  }
  void OnOK() override { close(); }
  void OnCancel() override { close(); }
  // Once the window is gone the object goes, and a monitor that waits for the pop-up to close
  // may end now.
  void PostNcDestroy() override {
    if (gOpenPopup == this) gOpenPopup = nullptr;
    // The callback moves to a local because the member dies with the object. By the time it runs
    // gOpenPopup is null, so a callback that asks IsEventPopupOpen() gets false.
    std::function<void()> closed = std::move(closed_);
    delete this;
    if (closed) closed();
  }

 private:
  void close() {
    KillTimer(kPopupTimer);
    DestroyWindow();
  }

  CString text_;
  std::function<void()> closed_;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SWG_CEventMessageBox, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

void ShowEventPopup(const CString& text, std::function<void()> closed) {
  if (gOpenPopup != nullptr) {
    gOpenPopup->setClosed(std::move(closed));
    gOpenPopup->ShowText(text);
    return;
  }
  auto* box = new SWG_CEventMessageBox(text, std::move(closed));
  gOpenPopup = box;
  if (!box->Create(IDD_EVENT_POPUP, nullptr)) {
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
