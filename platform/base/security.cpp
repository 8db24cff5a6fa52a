/*
 * Prepares security descriptors and tells whether one opens a file to everyone.
 * InitializeSecurityDescriptor must come first, as the other functions accept a descriptor only
 * with the revision it writes. The answer depends on the DACL flag and pointer together.
 */
#include "platform/base/security.h"

#include <cstring>

#include "platform/base/lasterror.h"

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (descriptor == nullptr || revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  // Leaves the DACL flag clear, so a fresh descriptor means the default access, although its Dacl
  // is null too.
  std::memset(sd, 0, sizeof *sd);
  sd->Revision = static_cast<BYTE>(revision);
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                      BOOL daclDefaulted) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (sd == nullptr || sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clears what an earlier call set; daclDefaulted counts only when a list is present.
  sd->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (daclPresent) {
    sd->Control |= SE_DACL_PRESENT;
    if (daclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
    // Only the pointer is kept, so a list must outlive the descriptor's use.
    sd->Dacl = dacl;
  } else {
    sd->Dacl = nullptr;
  }
  return TRUE;
}

namespace pallux::base {

bool grantsEveryoneReadWrite(const SECURITY_ATTRIBUTES* attributes) {
  if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr) return false;
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(attributes->lpSecurityDescriptor);
  // A present, null access list denies nobody anything.
  return sd->Revision == SECURITY_DESCRIPTOR_REVISION && (sd->Control & SE_DACL_PRESENT) != 0 &&
         sd->Dacl == nullptr;
}

}  // namespace pallux::base
