// fontvault's InstallFont: a prepared record put into the directory and stored.
#pragma once

#include "installers/common/records.h"

namespace pallux::installers {

int InstallPclFont(const char* printer, const char* secondName, FontRecord* record);

}  // namespace pallux::installers
