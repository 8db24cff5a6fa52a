// The gamma editor's list of profiles.
#pragma once

#include "platform/framework/controls.h"

namespace pallux::gamma {

// `MyListBox`: the profile list, owner-drawn; its first entries (the defaults) are bold.
class MyListBox : public CListBox {
 public:
  int boldItems = 3;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // The widest item text plus 2 pixels.
  int WidestItem();
};

}  // namespace pallux::gamma
