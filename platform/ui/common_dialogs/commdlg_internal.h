// What the common dialogs share: their built-in templates are written here in the binary
// layout of a DIALOG resource, and the last failure's code.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/common_dialogs/commdlg.h"

namespace pallux::ui::detail {

class TemplateWriter {
 public:
  TemplateWriter(DWORD style, short cx, short cy, const std::u16string& title);
  // classOrdinal: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x85 combo box.
  void item(WORD classOrdinal, const std::u16string& text, DWORD style, short x, short y, short cx,
            short cy, int id);
  // The finished template (the item count filled in).
  const DLGTEMPLATE* bytes();

 private:
  void word(WORD w);
  void dword(DWORD d);
  void text(const std::u16string& s);
  void align();
  std::vector<BYTE> bytes_;
  WORD count_ = 0;
};

void setCommDlgError(DWORD error);

// The first steps of a common dialog's procedure, for its record type State (which has
// initialise(dialog), hook(), and hookParam): the record comes with WM_INITDIALOG, whose hook
// call follows the dialog's own start, and goes at WM_NCDESTROY; the hook sees every other
// message first. Null when the procedure has nothing more to do (result holds its answer).
template <class State>
class DialogRecords {
 public:
  State* begin(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    *result = FALSE;
    if (msg == WM_INITDIALOG) {
      auto* state = reinterpret_cast<State*>(lParam);
      records_[dialog] = state;
      state->initialise(dialog);
      auto hook = state->hook();
      *result = hook != nullptr
                    ? static_cast<INT_PTR>(
                          hook(dialog, msg, wParam, reinterpret_cast<LPARAM>(state->hookParam)))
                    : TRUE;
      return nullptr;
    }
    auto it = records_.find(dialog);
    if (it == records_.end()) return nullptr;
    State* state = it->second;
    if (msg == WM_NCDESTROY) {
      records_.erase(it);
      return nullptr;
    }
    if (auto hook = state->hook()) {
      if (UINT_PTR taken = hook(dialog, msg, wParam, lParam); taken != 0) {
        *result = static_cast<INT_PTR>(taken);
        return nullptr;
      }
    }
    return state;
  }

 private:
  std::unordered_map<HWND, State*> records_;
};

// The bytes of a dialog template named in a module's resources; null when there is none.
const DLGTEMPLATE* moduleTemplate(HINSTANCE module, LPCSTR name);

}  // namespace pallux::ui::detail
