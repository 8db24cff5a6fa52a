// PX_CAnimatedIcon: an icon static that shows its icons in turn, one each period.
#pragma once

#include <vector>

#include "platform/framework/controls.h"

namespace pallux::monitor {

class PX_CAnimatedIcon : public CStatic {
 public:
  // Takes over the dialog's static with that id; icons come from the module's resources.
  BOOL Attach(int controlId, HWND dialog, HINSTANCE module);
  void AddIcon(UINT id) { icons_.push_back(id); }
  // Starts the turns (timer id 1); each tick shows the next icon, the first after the last.
  void Start(UINT periodMs);
  void SetIcon(UINT id);
  using CStatic::SetIcon;
  // The index of the icon shown next.
  std::size_t nextFrame() const { return next_; }

 protected:
  void OnTimer(UINT_PTR id);

 private:
  HINSTANCE module_ = nullptr;
  std::vector<UINT> icons_;
  std::size_t next_ = 0;
  UINT period_ = 0;
  UINT_PTR timer_ = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
