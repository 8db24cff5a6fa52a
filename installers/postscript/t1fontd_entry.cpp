// t1fontd's EnterInstaller: the installed fonts dialog for the printer.
#include "installers/common/dialogs.h"
#include "installers/common/session.h"
#include "installers/postscript/dialogs/dialogs.h"
#include "installers/postscript/pfm.h"

namespace pallux::installers {

int EnterPsInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags) {
  // The system's Type 1 list goes into ATM.INI first when the user may change fonts.
  if ((flags & kSessionChangeRights) != 0 && !CurrentSession().open) ImportType1Registry();
  return EnterInstallerWith(kPsInstaller, owner, printer, secondName, which, flags, PsFontDlgFn,
                            nullptr);
}

}  // namespace pallux::installers
