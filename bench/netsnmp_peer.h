// net-snmp's own library as a peer for the SNMP benchmark: synchronous GETs in process, one
// session. Kept apart from snmpstat's headers, whose names the library's headers also define.
#pragma once

#include <memory>
#include <string>

namespace pallux::bench {

class NetSnmpPeer {
 public:
  NetSnmpPeer();
  ~NetSnmpPeer();
  NetSnmpPeer(const NetSnmpPeer&) = delete;
  NetSnmpPeer& operator=(const NetSnmpPeer&) = delete;

  // An SNMPv1 session to "host:port" with the community; false when it cannot be opened.
  bool open(const std::string& address, const std::string& community);
  // One GET of the numeric OID, waiting for the answer; false unless the agent answered it.
  bool get(const std::string& oid);

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace pallux::bench
