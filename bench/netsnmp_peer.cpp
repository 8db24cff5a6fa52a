/*
 * Runs blocking SNMP GETs through net-snmp's single-session API. The constructor sets the
 * library's process-wide options before init_snmp, which acts on them. The handle that open stores
 * is what get sends on and the destructor closes, so get returns false until open has succeeded.
 */
#include "bench/netsnmp_peer.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <vector>

namespace pallux::bench {

struct NetSnmpPeer::Session {
  void* handle = nullptr;  // the single-session API's opaque session
};

NetSnmpPeer::NetSnmpPeer() : session_(std::make_unique<Session>()) {
  // No configuration files, no MIB loading: the numbers are all that is asked.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
  init_snmp("pallux-snmp-bench");
}

NetSnmpPeer::~NetSnmpPeer() {
  if (session_->handle != nullptr) snmp_sess_close(session_->handle);
  snmp_shutdown("pallux-snmp-bench");
}

bool NetSnmpPeer::open(const std::string& address, const std::string& community) {
  netsnmp_session setup;
  snmp_sess_init(&setup);
  std::string peer = "udp:" + address;
  // The session fields take non-const pointers, hence the local copies; snmp_sess_open duplicates
  // what it needs, so they may die on return.
  std::vector<unsigned char> name(community.begin(), community.end());
  setup.peername = peer.data();
  setup.version = SNMP_VERSION_1;
  setup.community = name.data();
  setup.community_len = name.size();
  // A lost datagram fails the GET after one second instead of being resent.
  setup.retries = 0;
  setup.timeout = 1000000;  // microseconds
  session_->handle = snmp_sess_open(&setup);
  return session_->handle != nullptr;
}

bool NetSnmpPeer::get(const std::string& text) {
  oid name[MAX_OID_LEN];
  size_t length = MAX_OID_LEN;
  // length goes in as the array's capacity and comes out as the parts parsed: 9 for
  // 1.3.6.1.2.1.1.3.0.
  if (session_->handle == nullptr || !read_objid(text.c_str(), name, &length)) return false;
  netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
  snmp_add_null_var(request, name, length);
  netsnmp_pdu* response = nullptr;
  // The library takes over request, whatever the outcome; only response is left to free here.
  const int status = snmp_sess_synch_response(session_->handle, request, &response);
  const bool ok = status == STAT_SUCCESS && response != nullptr &&
                  response->errstat == SNMP_ERR_NOERROR && response->variables != nullptr;
  if (response != nullptr) snmp_free_pdu(response);
  return ok;
}

}  // namespace pallux::bench
