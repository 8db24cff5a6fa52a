/*
 * Builds the socket and lock paths under a root's run folder; neither function touches the disk.
 */
#include "platform/snmp/trap_channel.h"

namespace pallux::snmp {

std::filesystem::path trapSocketPath(const std::filesystem::path& root) {
  return root / "run" / "winsnmph.sock";
}

std::filesystem::path trapLockPath(const std::filesystem::path& root) {
  return root / "run" / "winsnmph.lock";
}

}  // namespace pallux::snmp
