/*
 * Stores a prepared PCL font record through the shared InstallFontRecord, giving it UpdateInfoFont
 * to write the settings.
 */
#include "installers/pcl/fontvault_install.h"

#include "installers/common/directory.h"
#include "installers/common/info_file.h"

namespace pallux::installers {

int InstallPclFont(const char* printer, const char* secondName, FontRecord* record) {
  return InstallFontRecord(printer, secondName, record, UpdateInfoFont);
}

}  // namespace pallux::installers
