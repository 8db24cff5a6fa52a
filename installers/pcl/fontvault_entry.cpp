// fontvault's EnterInstaller: the installed fonts or macros dialog for the printer.
#include "installers/common/dialogs.h"
#include "installers/pcl/dialogs/dialogs.h"

namespace pallux::installers {

int EnterPclInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags) {
  return EnterInstallerWith(kPclInstaller, owner, printer, secondName, which, flags, FontDlgFn,
                            MacroDlgFn);
}

}  // namespace pallux::installers
