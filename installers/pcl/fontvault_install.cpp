#include "installers/pcl/fontvault_install.h"

#include "installers/common/binding.h"
#include "installers/common/directory.h"
#include "installers/common/info_file.h"
#include "installers/common/text.h"
#include "platform/fs/fileops.h"

namespace pallux::installers {

int InstallPclFont(const char* printer, const char* secondName, FontRecord* record) {
  if (record == nullptr) return 0;
  if (!FontDirectory::exists()) {
    FontDirectory::create();
    FontDirectory::load(printer);
  }
  const int id = FontDirectory::newId(record->type);
  int result = 0;
  if (id >= 0) {
    record->id = id;
    const std::string metric(FieldText(record->metricFile));
    // The metric file goes beside the font file, or into the type's metric folder when the
    // file field names no folder (a printer-disk font's description).
    std::string target(FolderOf(FieldText(record->file)));
    if (target.empty())
      target = DataFolder(record->type == kTypeHost ? kPclFontNames.hostFolder
                                                    : kPclFontNames.diskFolder) +
               "\\";
    bool copied = true;
    if (!FolderOf(metric).empty() && FolderOf(metric) != target)
      copied = CopyFileA(metric.c_str(), JoinPath(target, FileNameOf(metric)).c_str(), FALSE) != 0;
    CopyField(record->metricFile, FileNameOf(metric));
    if (copied) {
      FontDirectory::put(*record);
      result = UpdateInfoFont(printer, secondName, record, nullptr, 256);
    }
  }
  FontDirectory::free();
  return result;
}

}  // namespace pallux::installers
