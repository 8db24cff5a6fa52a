// Security descriptors, as far as files need them: a descriptor either carries no access list
// (the creator's default: owner read-write, others read) or lets every user read and write.
// A present but null access list grants everyone access, as on Windows.
#pragma once

#include "platform/base/wintypes.h"

struct ACL;
using PACL = ACL*;

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr WORD SE_DACL_PRESENT = 0x0004;
constexpr WORD SE_DACL_DEFAULTED = 0x0008;

struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  WORD Control;
  void* Owner;
  void* Group;
  PACL Sacl;
  PACL Dacl;
};
using PSECURITY_DESCRIPTOR = void*;

PALLUX_EXPORT BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                                       DWORD revision);
PALLUX_EXPORT BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor,
                                                    BOOL daclPresent, PACL dacl,
                                                    BOOL daclDefaulted);

namespace pallux::base {

// True when the attributes carry a descriptor that lets every user read and write.
PALLUX_API bool grantsEveryoneReadWrite(const SECURITY_ATTRIBUTES* attributes);

}  // namespace pallux::base
