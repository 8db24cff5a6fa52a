// The WinSNMP calls: handles and their objects, sessions on UDP sockets, the receiving thread
// that queues replies and traps on their sessions and notifies the sessions' windows, and the
// connection to winsnmph for traps.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/light_lock.h"
#include "platform/fs/root.h"
#include "platform/snmp/address.h"
#include "platform/snmp/ber.h"
#include "platform/snmp/trap_channel.h"
#include "platform/snmp/winsnmp.h"
#include "platform/ui/core/wait_source.h"

namespace pallux::snmp {
namespace {

// A network address as a session's handle stands for it. The text is what SnmpEntityToStr gives
// back, the address is what SnmpSendMsg sends to and what SnmpRegister filters by. It belongs to
// its session and goes when closeSessionLocked closes that session.
struct Entity {
  HSNMP_SESSION session;
  std::string text;
  sockaddr_in address;
};

// A community string held by a session: SnmpSendMsg puts it in the message, and SnmpRegister takes
// a copy to compare with arriving traps.
struct Context {
  HSNMP_SESSION session;
  std::vector<std::uint8_t> community;
};

// A list of its own, or a view of a PDU's variables (a list taken from a PDU is mostly read
// and freed at once): the view becomes a copy before the list or the PDU changes or the PDU goes.
struct VarBindList {
  HSNMP_SESSION session;
  std::vector<VarBind> varBinds;
  // 0 means the list uses its own varBinds. It is a handle and not a pointer because adding to
  // Slots or compacting it moves the objects. A view is given the session of its PDU, so closing
  // that session removes both together.
  HSNMP_PDU viewOf = 0;
};

// A PDU under its handle. Lists made by SnmpGetPduData may still be reading pdu.varBinds, so call
// detachViews before changing or erasing it.
struct PduObject {
  HSNMP_SESSION session;
  Pdu pdu;
};

// A decoded message waiting in a session's inbox. The trap flag decides in SnmpRecvMsg whether the
// sender's port goes into the text of its entity.
struct Incoming {
  Message message;
  sockaddr_in from;
  bool trap;
};

// A filter for traps. A true any flag means the field next to it is ignored, and the remaining
// conditions must all hold, as registrationMatches checks. Equality compares every field:
// SnmpRegister uses it to skip duplicates and to find the entry to remove.
struct Registration {
  bool anyAgent = true;
  in_addr_t agent = 0;
  bool anyContext = true;
  std::vector<std::uint8_t> community;
  bool anyTrap = true;
  Oid prefix;
  bool operator==(const Registration&) const = default;
};

// Objects of one kind by handle. A kind's handles only grow, so the slots stay in handle order
// and are found by binary search; a freed slot is emptied at once and the empty ones go when
// nothing is left or most are empty. The few objects of a request come and go without
// allocating.
template <typename T>
class Slots {
 public:
  // The pointer is good until the next add or erase on the same Slots, since either can move the
  // objects. Objects of other kinds live in other Slots and do not disturb it.
  T* find(std::uint32_t handle) {
    auto it = slot(handle);
    return it != slots_.end() ? &it->value : nullptr;
  }
  bool contains(std::uint32_t handle) { return find(handle) != nullptr; }
  template <typename F>
  void forEach(F f) {
    for (auto& s : slots_)
      if (s.live) f(s.value);
  }
  // handle is above every handle added before.
  void add(std::uint32_t handle, T value) {
    // Appending is enough to keep the slots sorted, because newHandle counts up within a kind. A
    // handle out of order would break the binary search in slot().
    slots_.push_back(Slot{handle, true, std::move(value)});
    ++live_;
  }
  // False for a handle that was never given out and for one already freed, which is how the free
  // calls detect an invalid handle.
  bool erase(std::uint32_t handle) {
    auto it = slot(handle);
    if (it == slots_.end()) return false;
    drop(*it);
    compact();
    return true;
  }
  template <typename Pred>
  void eraseIf(Pred pred) {
    // Slots are just marked here and compacted after the loop, so the iteration is not upset by
    // objects moving.
    for (auto& s : slots_)
      if (s.live && pred(s.value)) drop(s);
    compact();
  }

 private:
  struct Slot {
    std::uint32_t handle;
    bool live;
    T value;
  };
  typename std::vector<Slot>::iterator slot(std::uint32_t handle) {
    // Freed slots keep their handle until they are compacted away, so the order the search relies
    // on holds with gaps in it.
    auto it = std::lower_bound(slots_.begin(), slots_.end(), handle,
                               [](const Slot& s, std::uint32_t h) { return s.handle < h; });
    // A freed slot that is still present counts as not found.
    return it != slots_.end() && it->handle == handle && it->live ? it : slots_.end();
  }
  void drop(Slot& s) {
    s.live = false;
    // Releases the object's memory now and not at the next compaction; T therefore needs a default
    // value.
    s.value = T{};
    --live_;
  }
  // With nothing live the vector is cleared but keeps its capacity, so the next request adds
  // without allocating. Otherwise empty slots are tolerated up to a limit: with 10 live objects,
  // 36 slots may stay and the 37th triggers the sweep. The sweep moves objects, so pointers from
  // find() end here.
  void compact() {
    if (live_ == 0)
      slots_.clear();
    else if (slots_.size() > 2 * live_ + 16)
      std::erase_if(slots_, [](const Slot& s) { return !s.live; });
  }
  std::vector<Slot> slots_;
  std::size_t live_ = 0;
};

// What a session needs to receive and to tell its owner. The socket is read either by the
// receiving thread or by the window's thread, and both fill the inbox through deliver().
// Everything in it is used under the library's mutex.
struct Session {
  HWND hwnd = nullptr;
  UINT message = 0;
  SNMPAPI_CALLBACK callback = nullptr;
  LPVOID data = nullptr;
  int fd = -1;
  // Non-zero while the window's own thread reads the socket as it reads its messages; the
  // receiving thread leaves it alone then.
  std::uint64_t watch = 0;
  // Received and not yet taken: from inboxHead on.
  std::vector<Incoming> inbox;
  // Taking a message advances this index and does not shift the vector; deliver() and
  // takeIncoming() drop the consumed front later.
  std::size_t inboxHead = 0;
  std::vector<Registration> registrations;
  SNMPAPI_STATUS lastError = 0;
};

// A copy of what is needed to tell a session, so that notify() can work without the lock and
// without touching a Session that may have been closed meanwhile.
struct Notification {
  HSNMP_SESSION session;
  HWND hwnd;
  UINT message;
  SNMPAPI_CALLBACK callback;
  LPVOID data;
};

// The notifications one reading owes, told once the library is unlocked; a reply makes one.
class Notes {
 public:
  // The first two go into the object itself and later ones into the vector. Three notifications
  // therefore end up as two inline and one in more_, and forEach still visits them in the order
  // they came.
  void push(const Notification& n) {
    if (count_ < kInline)
      inline_[count_++] = n;
    else
      more_.push_back(n);
  }
  template <typename F>
  void forEach(F f) const {
    for (std::size_t i = 0; i < count_; ++i) f(inline_[i]);
    for (const auto& n : more_) f(n);
  }

 private:
  static constexpr std::size_t kInline = 2;
  Notification inline_[kInline];
  std::size_t count_ = 0;
  std::vector<Notification> more_;
};

// Handle values by kind, each kind in its own range so a handle of the wrong kind never
// resolves; values count up and are never handed out twice.
constexpr std::uint32_t kSessionBase = 0x00100000;
// The session range ends exactly here: 0x00100000 + 0x00F00000 = 0x01000000. The later ranges
// leave a gap before the next base.
constexpr std::uint32_t kEntityBase = 0x01000000;
constexpr std::uint32_t kContextBase = 0x02000000;
constexpr std::uint32_t kVblBase = 0x03000000;
constexpr std::uint32_t kPduBase = 0x04000000;
// Must not exceed the distance between two neighbouring bases, or handles of one kind would run
// into the next.
constexpr std::uint32_t kRangeSize = 0x00F00000;

// The state shared by callers, the receiving thread and the window threads. The mutex guards it,
// except that channelMutex serialises connecting. Where both are needed channelMutex is taken
// first, as in ensureTrapChannel and SnmpCleanup; the opposite order could deadlock.
struct Library {
  base::LightLock mutex;
  int startups = 0;
  smiUINT32 translateMode = SNMPAPI_TRANSLATED;
  SNMPAPI_STATUS lastError = 0;
  std::map<std::uint32_t, Session> sessions;
  Slots<Entity> entities;
  Slots<Context> contexts;
  Slots<VarBindList> vbls;
  Slots<PduObject> pdus;
  // Indexed by the kind passed to newHandle: 0 session, 1 entity, 2 context, 3 variable list, 4
  // PDU. SnmpCleanup does not reset the counters, so a handle kept from before a restart does not
  // name a new object.
  std::uint32_t next[5] = {kSessionBase + 1, kEntityBase + 1, kContextBase + 1, kVblBase + 1,
                           kPduBase + 1};
  // Receiving thread.
  std::thread io;
  // An eventfd that is always in the receiving thread's poll set; writing to it makes the thread
  // build the set anew.
  int wakeFd = -1;
  bool stopping = false;
  std::vector<int> closing;  // session sockets the receiving thread closes
  // The connection to winsnmph, -1 while there is none. It is shared by all sessions and stays
  // open when registrations are removed, until winsnmph goes or the last SnmpCleanup.
  int trapFd = -1;
  std::mutex channelMutex;  // serialises connecting to winsnmph
};

// Lives for the whole process (its thread may still run at exit).
Library& lib() {
  static Library* library = new Library;
  return *library;
}

// Records the error for the library and, if the session exists, for the session too. Session 0
// matches none, as handles start above kSessionBase. The caller must hold the mutex. Functions
// that return handles pass this result on as their own.
SNMPAPI_STATUS fail(Library& l, SNMPAPI_STATUS error, HSNMP_SESSION session = 0) {
  l.lastError = error;
  if (auto it = l.sessions.find(session); it != l.sessions.end()) it->second.lastError = error;
  return SNMPAPI_FAILURE;
}

// Returns 0 once the range is used up, and callers turn that into SNMPAPI_ALLOC_ERROR or pass the
// 0 on. A kind has 0x00EFFFFF handles, about 15.7 million, for the life of the process, since
// freed ones are not reused.
std::uint32_t newHandle(Library& l, int kind, std::uint32_t base) {
  if (l.next[kind] >= base + kRangeSize) return 0;
  return l.next[kind]++;
}

// Call it with the mutex held after changing what the receiving thread polls. The eventfd keeps
// its count, so a wake written before the thread reaches poll() is not lost: that poll returns at
// once.
void wakeIo(Library& l) {
  if (l.wakeFd < 0) return;
  std::uint64_t one = 1;
  if (::write(l.wakeFd, &one, sizeof one) < 0) {
    // The counter is saturated only if the thread is already due to wake.
  }
}

// "a.b.c.d", with ":port" when asked and the port is not the agent port 161.
std::string addressText(const sockaddr_in& a, bool withPort) {
  // Holds the longest possible text, so to_chars cannot run out of room and its error result need
  // not be looked at.
  char text[sizeof "255.255.255.255:65535"];
  char* const end = text + sizeof text;
  char* p = text;
  const std::uint32_t ip = ntohl(a.sin_addr.s_addr);
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) *p++ = '.';
    p = std::to_chars(p, end, (ip >> shift) & 0xFF).ptr;
  }
  const std::uint16_t port = ntohs(a.sin_port);
  if (withPort && port != kAgentPort) {
    *p++ = ':';
    p = std::to_chars(p, end, port).ptr;
  }
  return std::string(text, p);
}

// Leaves out untouched when the text is null or does not parse.
bool parseAddress(const char* text, sockaddr_in* out) {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  if (text == nullptr || !parseAgentAddress(text, &address, &port)) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // Stored without conversion, so parseAgentAddress has to deliver the address in network order,
  // while the port comes in host order and is swapped above.
  a.sin_addr.s_addr = address;
  *out = a;
  return true;
}

// Like the other add functions it returns 0 when no handle is left, and then stores nothing. The
// caller holds the mutex and has checked the session.
std::uint32_t addEntity(Library& l, HSNMP_SESSION session, const sockaddr_in& a, std::string text) {
  std::uint32_t h = newHandle(l, 1, kEntityBase);
  if (h != 0) l.entities.add(h, Entity{session, std::move(text), a});
  return h;
}

std::uint32_t addContext(Library& l, HSNMP_SESSION session, std::vector<std::uint8_t> c) {
  std::uint32_t h = newHandle(l, 2, kContextBase);
  if (h != 0) l.contexts.add(h, Context{session, std::move(c)});
  return h;
}

std::uint32_t addVbl(Library& l, HSNMP_SESSION session, std::vector<VarBind> vbs) {
  std::uint32_t h = newHandle(l, 3, kVblBase);
  if (h != 0) l.vbls.add(h, VarBindList{session, std::move(vbs)});
  return h;
}

// The variables of the list, its own or those of the PDU it views.
const std::vector<VarBind>& varBindsOf(Library& l, const VarBindList& v) {
  // The result refers into the PDU or the list itself, so it lasts until either is changed, moved
  // or freed.
  if (v.viewOf != 0)
    if (auto* p = l.pdus.find(v.viewOf)) return p->pdu.varBinds;
  return v.varBinds;
}

// The list's own variables, copied from the PDU it viewed first.
std::vector<VarBind>& ownVarBinds(Library& l, VarBindList& v) {
  if (v.viewOf != 0) {
    // The copy has to be made while the PDU still exists. Afterwards the list is independent, and
    // changes to it do not reach the PDU.
    if (auto* p = l.pdus.find(v.viewOf)) v.varBinds = p->pdu.varBinds;
    v.viewOf = 0;
  }
  return v.varBinds;
}

// Before the PDU's variables change or go: the lists that view them take copies.
void detachViews(Library& l, HSNMP_PDU pdu) {
  // Looks through every live list, since a PDU does not record who views it.
  l.vbls.forEach([&](VarBindList& v) {
    if (v.viewOf == pdu) ownVarBinds(l, v);
  });
}

std::uint32_t addPdu(Library& l, HSNMP_SESSION session, Pdu pdu) {
  std::uint32_t h = newHandle(l, 4, kPduBase);
  if (h != 0) l.pdus.add(h, PduObject{session, std::move(pdu)});
  return h;
}

// Accepts 1 to MAXOBJIDSIZE sub-identifiers and refuses an empty identifier. On failure out keeps
// its former content.
bool toOid(smiLPCOID in, Oid* out) {
  if (in == nullptr || in->len == 0 || in->len > MAXOBJIDSIZE || in->ptr == nullptr) return false;
  out->assign(in->ptr, in->ptr + in->len);
  return true;
}

// Copies into library-allocated memory that the caller frees with SnmpFreeDescriptor.
bool fromOid(std::span<const std::uint32_t> in, smiLPOID out) {
  // Cleared first, so that after a failed allocation the caller sees an empty descriptor. An empty
  // input succeeds and stays that way, with no memory to free.
  out->len = 0;
  out->ptr = nullptr;
  if (in.empty()) return true;
  auto* p = static_cast<smiUINT32*>(std::malloc(in.size() * sizeof(smiUINT32)));
  if (p == nullptr) return false;
  std::copy(in.begin(), in.end(), p);
  out->len = static_cast<smiUINT32>(in.size());
  out->ptr = p;
  return true;
}

// The same contract as fromOid for octets: the copy belongs to the caller, and an empty string
// gives length 0 and a null pointer.
bool fromOctets(const std::vector<std::uint8_t>& in, smiLPOCTETS out) {
  out->len = 0;
  out->ptr = nullptr;
  if (in.empty()) return true;
  auto* p = static_cast<smiBYTE*>(std::malloc(in.size()));
  if (p == nullptr) return false;
  std::memcpy(p, in.data(), in.size());
  out->len = static_cast<smiUINT32>(in.size());
  out->ptr = p;
  return true;
}

// smiVALUE to our value; SNMPAPI_SYNTAX_INVALID when it cannot be one.
SNMPAPI_STATUS toValue(smiLPCVALUE in, Value* out) {
  *out = Value::null();
  // A missing value counts as the SNMP null value, so SnmpCreateVbl and SnmpSetVb accept a name
  // without a value.
  if (in == nullptr) return 0;
  out->syntax = static_cast<std::uint8_t>(in->syntax);
  // Chosen by the full syntax number and not by the narrowed copy above, so a number that matches
  // a known tag just in its low byte still reaches the default and is refused.
  switch (in->syntax) {
    case SNMP_SYNTAX_INT:
      out->integer = in->value.sNumber;
      return 0;
    case SNMP_SYNTAX_CNTR32:
    case SNMP_SYNTAX_GAUGE32:
    case SNMP_SYNTAX_TIMETICKS:
    case SNMP_SYNTAX_UINT32:
      out->unsigned32 = in->value.uNumber;
      return 0;
    case SNMP_SYNTAX_CNTR64:
      // The high half is widened before the shift, otherwise it would be shifted out of 32 bits.
      // hipart 1 and lopart 2 give 4294967298.
      out->counter64 = (std::uint64_t{in->value.hNumber.hipart} << 32) | in->value.hNumber.lopart;
      return 0;
    case SNMP_SYNTAX_OCTETS:
    case SNMP_SYNTAX_OPAQUE:
    case SNMP_SYNTAX_IPADDR:
    case SNMP_SYNTAX_NSAPADDR: {
      const smiOCTETS& s = in->value.string;
      // A null pointer is fine with length 0, and then gives an empty string.
      if (s.len != 0 && s.ptr == nullptr) return SNMPAPI_SYNTAX_INVALID;
      // An IPv4 address is exactly four octets.
      if (in->syntax == SNMP_SYNTAX_IPADDR && s.len != 4) return SNMPAPI_SYNTAX_INVALID;
      if (in->syntax == SNMP_SYNTAX_NSAPADDR) return SNMPAPI_SYNTAX_INVALID;  // not in SNMPv1
      out->bytes.assign(s.ptr, s.ptr + s.len);
      return 0;
    }
    case SNMP_SYNTAX_OID:
      return toOid(&in->value.oid, &out->oid) ? 0 : SNMPAPI_SYNTAX_INVALID;
    // These carry no payload; the syntax set above is the whole value.
    case SNMP_SYNTAX_NULL:
    case SNMP_SYNTAX_NOSUCHOBJECT:
    case SNMP_SYNTAX_NOSUCHINSTANCE:
    case SNMP_SYNTAX_ENDOFMIBVIEW:
      return 0;
    default:
      return SNMPAPI_SYNTAX_INVALID;
  }
}

// The reverse of toValue. Strings and identifiers are allocated for the caller, so false means
// that an allocation failed.
bool fromValue(const Value& in, smiLPVALUE out) {
  // Syntaxes without a payload take the default branch and leave these zeros as their value.
  std::memset(out, 0, sizeof *out);
  out->syntax = in.syntax;
  switch (in.syntax) {
    case kInteger:
      out->value.sNumber = in.integer;
      return true;
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kUInteger32:
      out->value.uNumber = in.unsigned32;
      return true;
    case kCounter64:
      out->value.hNumber.hipart = static_cast<smiUINT32>(in.counter64 >> 32);
      out->value.hNumber.lopart = static_cast<smiUINT32>(in.counter64);
      return true;
    case kOctetString:
    case kOpaque:
    case kIpAddress:
      return fromOctets(in.bytes, &out->value.string);
    case kObjectId:
      return fromOid(in.oid, &out->value.oid);
    default:
      return true;
  }
}

// ---- receiving -------------------------------------------------------------------------------

bool registrationMatches(const Registration& r, const Incoming& in) {
  // Both sides are in network byte order, so they compare directly.
  if (!r.anyAgent && r.agent != in.from.sin_addr.s_addr) return false;
  if (!r.anyContext && r.community != in.message.community) return false;
  if (!r.anyTrap) {
    // receiveTrap has brought v1 traps into v2 form, where variable 1 is the time stamp and
    // variable 2 the trap's identifier. One rule thus serves both versions, and a trap with fewer
    // variables cannot match a prefix.
    const auto& vbs = in.message.pdu.varBinds;
    if (vbs.size() < 2 || vbs[1].value.syntax != kObjectId) return false;
    const Oid& trapOid = vbs[1].value.oid;
    // The length test must come first, since std::equal reads as many elements from trapOid as the
    // prefix has. Prefix 1.3.6.1.4.1 matches 1.3.6.1.4.1.9.0.5 but not the shorter 1.3.6.1.4.
    if (trapOid.size() < r.prefix.size() ||
        !std::equal(r.prefix.begin(), r.prefix.end(), trapOid.begin()))
      return false;
  }
  return true;
}

// Queues the message and notes whom to tell. It runs under the mutex, while the telling waits for
// notify() after unlocking.
void deliver(HSNMP_SESSION handle, Session& s, Incoming in, Notes* notes) {
  // Drops the taken front once it is at least half of the vector, so the cost of moving the rest
  // is spread over many messages. With 8 entries and the head at 4, the first 4 go and the head
  // returns to 0.
  if (s.inboxHead != 0 && s.inboxHead * 2 >= s.inbox.size()) {
    s.inbox.erase(s.inbox.begin(), s.inbox.begin() + static_cast<std::ptrdiff_t>(s.inboxHead));
    s.inboxHead = 0;
  }
  s.inbox.push_back(std::move(in));
  notes->push(Notification{handle, s.hwnd, s.message, s.callback, s.data});
}

bool inboxEmpty(const Session& s) {
  return s.inboxHead == s.inbox.size();
}

// The inbox must not be empty. Messages leave in the order they arrived, and taking the last one
// resets the vector but keeps its capacity.
Incoming takeIncoming(Session& s) {
  Incoming in = std::move(s.inbox[s.inboxHead++]);
  if (inboxEmpty(s)) {
    s.inbox.clear();
    s.inboxHead = 0;
  }
  return in;
}

// Everything waiting on the session's socket, read with the library locked: the socket is
// closed under the same lock, so it cannot go (and its number be reused) while it is read.
// A socket its thread watches is read one message at a time: the watch is level-triggered, so
// what is left comes at the next look, and the look that finds nothing costs no extra call.
void receiveRepliesLocked(Library& l, HSNMP_SESSION handle, int fd, Notes* notes) {
  auto it = l.sessions.find(handle);
  // The session may have been closed between the poll and this lock. Its handle is then unknown,
  // and the descriptor must not be read.
  if (it == l.sessions.end() || it->second.fd != fd) return;
  const bool oneMessage = it->second.watch != 0;
  thread_local std::vector<std::uint8_t> buf(kMaxDatagram);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Ends the loop when nothing is waiting, which a non-blocking read reports as an error; other
    // errors end this reading as well.
    if (n < 0) return;
    auto message = decode(std::span(buf.data(), static_cast<std::size_t>(n)));
    if (!message) continue;  // not SNMP we can read: dropped
    deliver(handle, it->second, Incoming{std::move(*message), from, false}, notes);
    if (oneMessage) return;
  }
}

void receiveReplies(Library& l, HSNMP_SESSION handle, int fd, Notes* notes) {
  std::lock_guard lock(l.mutex);
  receiveRepliesLocked(l, handle, fd, notes);
}

// One packet from winsnmph; false when the channel is gone.
bool receiveTrap(Library& l, int fd, Notes* notes) {
  std::vector<std::uint8_t> buf(kTrapFrameHeader + kMaxDatagram);
  ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
  // On this connection-based socket zero bytes means that the peer has closed.
  if (n == 0) return false;
  // Nothing to read yet or an interrupted call leaves the channel in use; any other error counts
  // as a lost channel.
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  // A short packet or one of another kind is skipped while the channel stays up.
  if (static_cast<std::size_t>(n) < kTrapFrameHeader || buf[0] != kTrapFrameKind) return true;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  std::memcpy(&from.sin_addr.s_addr, &buf[1], 4);
  // The port is sent high byte first: 0x04 and 0xD2 give 1234. The four address bytes before it
  // are already in network order and are copied as they are.
  from.sin_port = htons(static_cast<std::uint16_t>((buf[5] << 8) | buf[6]));
  auto message = decode(
      std::span(buf.data() + kTrapFrameHeader, static_cast<std::size_t>(n) - kTrapFrameHeader));
  if (!message || (message->pdu.type != kTrapV1 && message->pdu.type != kTrapV2)) return true;
  // Done before matching, because registrationMatches looks for the trap identifier in the second
  // variable.
  message->pdu = toV2Form(message->pdu);
  Incoming in{std::move(*message), from, true};
  std::lock_guard lock(l.mutex);
  // A session gets the trap once however many of its registrations match, and each interested
  // session gets its own copy.
  for (auto& [handle, s] : l.sessions) {
    bool wanted = std::any_of(s.registrations.begin(), s.registrations.end(),
                              [&](const Registration& r) { return registrationMatches(r, in); });
    if (wanted) deliver(handle, s, in, notes);
  }
  return true;
}

// Must run without the library's mutex: a callback will typically call SnmpRecvMsg, which takes
// it. A callback wins over a window, and a session with neither is told nothing.
void notify(const Notes& notes) {
  notes.forEach([](const Notification& n) {
    if (n.callback != nullptr) {
      n.callback(n.session, n.hwnd, n.message, 0, 0, n.data);
    } else if (n.hwnd != nullptr) {
      PostMessageA(n.hwnd, n.message, 0, 0);
    }
  });
}

SNMPAPI_STATUS ensureTrapChannel(Library& l);

// The receiving thread. Each round it closes retired sockets, builds the poll set under the lock,
// waits without it, reads what is ready, and tells the sessions at the end. Whoever changes the
// sessions or the trap channel calls wakeIo so that the next round sees it.
void ioLoop(Library& l) {
  for (;;) {
    std::vector<pollfd> fds;
    // Runs parallel to fds: the session that owns the descriptor at the same index, or 0 for the
    // wake descriptor and the trap channel.
    std::vector<HSNMP_SESSION> owners;
    int trapFd = -1;
    {
      std::lock_guard lock(l.mutex);
      // Session sockets are closed here and not where the session ends, since this thread may be
      // polling them. Closed earlier, the number could be reused by another file while poll still
      // refers to it. It comes before the stop test so that the last sockets go too.
      for (int fd : l.closing) ::close(fd);
      l.closing.clear();
      if (l.stopping) return;
      fds.push_back(pollfd{l.wakeFd, POLLIN, 0});
      owners.push_back(0);
      trapFd = l.trapFd;
      if (trapFd >= 0) {
        fds.push_back(pollfd{trapFd, POLLIN, 0});
        owners.push_back(0);
      }
      for (auto& [handle, s] : l.sessions) {
        // A watched socket is left out because its window's thread reads it. Polled here as well,
        // it would wake this thread again and again until that thread had read it.
        if (s.fd < 0 || s.watch != 0) continue;
        fds.push_back(pollfd{s.fd, POLLIN, 0});
        owners.push_back(handle);
      }
    }
    // An interrupted wait starts a new round with a fresh set.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    Notes notes;
    bool reconnect = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == l.wakeFd) {
        // Reading resets the eventfd to zero, so many wakes become one round; without it poll
        // would return at once every time.
        std::uint64_t v;
        if (::read(l.wakeFd, &v, sizeof v) < 0) {
          // Nothing to drain.
        }
      } else if (fds[i].fd == trapFd && owners[i] == 0) {
        if (!receiveTrap(l, trapFd, &notes)) {
          bool wanted = false;
          {
            std::lock_guard lock(l.mutex);
            // The shared field is cleared just if it still holds the channel that failed. The
            // descriptor itself is closed at the top of the next round.
            if (l.trapFd == trapFd) {
              l.closing.push_back(trapFd);
              l.trapFd = -1;
            }
            for (auto& [handle, s] : l.sessions) wanted = wanted || !s.registrations.empty();
          }
          // winsnmph went away (it ends when it thinks nobody is left, and may have been
          // killed): sessions still registered need a helper, so start one again.
          if (wanted) reconnect = true;
        }
      } else {
        receiveReplies(l, owners[i], fds[i].fd, &notes);
      }
    }
    // All locks are released by now, so the callbacks may call into the library.
    notify(notes);
    // Comes after the notifications, because starting the helper can take a while. It takes both
    // mutexes itself, so neither may be held here.
    if (reconnect) ensureTrapChannel(l);
  }
}

// ---- winsnmph --------------------------------------------------------------------------------

int connectChannel(const std::filesystem::path& socketPath) {
  // Sequenced packets keep their boundaries, so one recv in receiveTrap yields one whole frame.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string p = socketPath.string();
  // The path needs room for its terminating zero. On Linux sun_path has 108 bytes, so 107 is the
  // longest path that can be used.
  if (p.size() >= sizeof a.sun_path) {
    ::close(fd);
    return -1;
  }
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::filesystem::path helperPath() {
  Dl_info info{};
  // dladdr names the library or program this code was loaded from, and the helper is expected in
  // the same directory. If that fails, the bare name is used, which execv does not look up in
  // PATH.
  if (::dladdr(reinterpret_cast<void*>(&SnmpStartup), &info) == 0 || info.dli_fname == nullptr)
    return "winsnmph";
  return std::filesystem::path(info.dli_fname).parent_path() / "winsnmph";
}

// Starts winsnmph detached from this process (it outlives it while others want traps) and
// returns the readiness byte it reports, 0 when it could not be started.
char startHelper(const std::filesystem::path& root) {
  // Paths and arguments are built as strings before the fork, since allocating memory in the child
  // is not allowed when other threads may hold the allocator's lock.
  std::string program = helperPath().string();
  std::error_code ec;
  std::filesystem::create_directories(root / "run", ec);
  std::string logPath = (root / "run" / "winsnmph.log").string();
  std::string readyArg = "--ready-fd=3";
  std::string rootArg = "--root=" + root.string();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
  char* argv[] = {program.data(), readyArg.data(), rootArg.data(), nullptr};
  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return 0;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on: the parent may have other threads.
    ::setsid();
    // The second fork lets the first child exit at once, so waitpid below returns quickly and the
    // helper, adopted by the system, never becomes a zombie of this process.
    if (::fork() != 0) ::_exit(0);
    int devnull = ::open("/dev/null", O_RDWR);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(pipeFds[1], 3);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
    }
    // Without a log file the helper still starts and keeps the error output it inherited.
    if (log >= 0) ::dup2(log, 2);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  char ready = 0;
  // Blocks until the helper reports or its end of the pipe closes. If it dies first, read returns
  // 0 and ready stays 0, which also covers a failed second fork or execv. The parent closed its
  // own write end above, or that end would never be seen.
  while (::read(pipeFds[0], &ready, 1) < 0 && errno == EINTR) {
  }
  ::close(pipeFds[0]);
  return ready;
}

// Connects to winsnmph, starting it when it does not run. 0 or the error.
SNMPAPI_STATUS ensureTrapChannel(Library& l) {
  // Held through the whole attempt, so that two sessions registering at once do not start two
  // helpers. The library's mutex is taken just for short steps in between, so other calls go on
  // meanwhile.
  std::lock_guard channel(l.channelMutex);
  {
    std::lock_guard lock(l.mutex);
    // Another caller may have connected while this one waited for channelMutex.
    if (l.trapFd >= 0) return 0;
  }
  std::filesystem::path root = pallux::fs::root();
  std::filesystem::path socketPath = trapSocketPath(root);
  int fd = -1;
  // A helper that is ending or starting (another process's) makes a new one report busy; the
  // next round finds the live one or starts another.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    fd = connectChannel(socketPath);
    if (fd >= 0) break;
    char ready = startHelper(root);
    // Trying again would not help, so this is reported at once.
    if (ready == kReadyPortFailed) return SNMPAPI_TL_IN_USE;
    if (ready == kReadyListening) {
      // The new helper says it is listening, so this normally succeeds; if not, the loop pauses
      // and tries again.
      fd = connectChannel(socketPath);
      if (fd >= 0) break;
    } else if (ready != kReadyBusy) {
      return SNMPAPI_TL_NOT_AVAILABLE;
    }
    // With 100 rounds of 20 ms the pauses add up to about 2 seconds at most, plus the time the
    // helpers take to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (fd < 0) return SNMPAPI_TL_NOT_AVAILABLE;
  std::lock_guard lock(l.mutex);
  // The library may have been cleaned up while the mutex was free. Nobody would close the channel
  // then, so it is not stored.
  if (l.startups == 0) {
    ::close(fd);
    return SNMPAPI_NOT_INITIALIZED;
  }
  l.trapFd = fd;
  // The receiving thread is waiting on a set without this descriptor and has to add it.
  wakeIo(l);
  return 0;
}

// Lets the thread of the session's window read the session's replies as it waits for its
// messages (a request waits for its reply there anyway): one thread wakes per reply, not two.
// Sessions told by callback, or whose thread cannot, stay with the receiving thread.
void watchFromWindowThread(Library& l, HSNMP_SESSION handle, Session& s) {
  // A callback session stays out, so that its callback runs on the receiving thread when a reply
  // arrives.
  if (s.hwnd == nullptr || s.callback != nullptr || s.fd < 0) return;
  const int fd = s.fd;
  // 0 means no watch was set up, and ioLoop then polls the socket. Both functions find the session
  // by its handle and hold no pointer to it, because it may be closed before they run.
  s.watch = pallux::ui::watchFdOnWindowThread(
      s.hwnd, fd,
      [&l, handle, fd] {
        Notes notes;
        receiveReplies(l, handle, fd, &notes);
        notify(notes);
      },
      [&l, handle] {
        std::lock_guard lock(l.mutex);
        auto it = l.sessions.find(handle);
        if (it == l.sessions.end()) return;
        // Runs when the window's thread stops watching while the session lives on. Clearing the
        // field puts the socket back into ioLoop's set.
        it->second.watch = 0;
        wakeIo(l);  // the receiving thread takes the socket over
      });
}

// The caller holds the mutex. Ends everything that belongs to the session; handles of its
// entities, contexts, lists and PDUs become invalid with it.
void closeSessionLocked(Library& l, HSNMP_SESSION handle) {
  auto it = l.sessions.find(handle);
  if (it == l.sessions.end()) return;
  // The watch ends before the descriptor is handed over for closing, so the window's thread does
  // not go on watching a number that may come to mean another file.
  if (it->second.watch != 0) pallux::ui::unwatchFd(it->second.watch);
  if (it->second.fd >= 0) l.closing.push_back(it->second.fd);
  l.sessions.erase(it);
  auto ofSession = [handle](const auto& object) { return object.session == handle; };
  l.entities.eraseIf(ofSession);
  l.contexts.eraseIf(ofSession);
  // Lists need not be detached from their PDUs here, since a viewing list has the same session as
  // its PDU and goes as well.
  l.vbls.eraseIf(ofSession);
  l.pdus.eraseIf(ofSession);
  wakeIo(l);
}

// Returns from the calling function, which must already hold the mutex because lastError is
// written. The loop around it makes the macro a single statement, so it can stand in an if without
// braces.
#define REQUIRE_STARTED(l)                     \
  do {                                         \
    if ((l).startups == 0) {                   \
      (l).lastError = SNMPAPI_NOT_INITIALIZED; \
      return SNMPAPI_FAILURE;                  \
    }                                          \
  } while (false)

}  // namespace
}  // namespace pallux::snmp

using namespace pallux::snmp;

// Counts its callers: the first one creates the wake descriptor and the receiving thread, later
// ones add to the count. Each successful call needs one SnmpCleanup. The output pointers are
// optional and are filled on every successful call.
SNMPAPI_STATUS WINAPI SnmpStartup(smiLPUINT32 majorVersion, smiLPUINT32 minorVersion,
                                  smiLPUINT32 level, smiLPUINT32 translateMode,
                                  smiLPUINT32 retransmitMode) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  if (l.startups == 0) {
    // Has to exist before the thread starts, since the thread polls it from its first round. If it
    // cannot be made, the count stays 0 and the library counts as not started.
    l.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (l.wakeFd < 0) return fail(l, SNMPAPI_TL_RESOURCE_ERROR);
    l.stopping = false;
    l.io = std::thread([&l] { ioLoop(l); });
  }
  ++l.startups;
  if (majorVersion != nullptr) *majorVersion = 1;
  if (minorVersion != nullptr) *minorVersion = 1;
  if (level != nullptr) *level = SNMPAPI_V1_SUPPORT;
  if (translateMode != nullptr) *translateMode = l.translateMode;
  if (retransmitMode != nullptr) *retransmitMode = SNMPAPI_OFF;
  return SNMPAPI_SUCCESS;
}

// Every call but the last just lowers the count. The last one closes all sessions with their
// objects, stops the thread and closes the channel to winsnmph.
SNMPAPI_STATUS WINAPI SnmpCleanup() {
  Library& l = lib();
  std::thread io;
  {
    std::lock_guard lock(l.mutex);
    REQUIRE_STARTED(l);
    if (--l.startups > 0) return SNMPAPI_SUCCESS;
    std::vector<HSNMP_SESSION> all;
    // The handles are collected first, because closeSessionLocked erases from the map this loop
    // walks.
    for (auto& [h, s] : l.sessions) all.push_back(h);
    for (auto h : all) closeSessionLocked(l, h);
    l.stopping = true;
    wakeIo(l);
    // Moved out so that the join happens without the mutex: the thread needs it to see that it
    // should stop, and joining under it would deadlock.
    io = std::move(l.io);
  }
  io.join();
  std::lock_guard channel(l.channelMutex);
  std::lock_guard lock(l.mutex);
  if (l.startups > 0) return SNMPAPI_SUCCESS;  // started again meanwhile
  // The thread closes retired sockets itself before it stops; this takes what was added after
  // that.
  for (int fd : l.closing) ::close(fd);
  l.closing.clear();
  if (l.trapFd >= 0) ::close(l.trapFd);  // winsnmph sees us leave
  l.trapFd = -1;
  ::close(l.wakeFd);
  l.wakeFd = -1;
  l.translateMode = SNMPAPI_TRANSLATED;
  return SNMPAPI_SUCCESS;
}

// The mode holds for the whole process and not per session. It survives nested startups and
// returns to SNMPAPI_TRANSLATED with the last SnmpCleanup.
SNMPAPI_STATUS WINAPI SnmpSetTranslateMode(smiUINT32 mode) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (mode > SNMPAPI_UNTRANSLATED_V2) return fail(l, SNMPAPI_MODE_INVALID);
  l.translateMode = mode;
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpGetTranslateMode(smiLPUINT32 mode) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (mode == nullptr) return fail(l, SNMPAPI_NOOP);
  *mode = l.translateMode;
  return SNMPAPI_SUCCESS;
}

// Session 0 asks for the library-wide error. Reading does not clear the value, and successful
// calls do not reset it, so it means something just after a failure. It works before SnmpStartup
// too and then reports SNMPAPI_NOT_INITIALIZED.
SNMPAPI_STATUS WINAPI SnmpGetLastError(HSNMP_SESSION session) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  if (session == 0) return l.startups == 0 ? SNMPAPI_NOT_INITIALIZED : l.lastError;
  auto it = l.sessions.find(session);
  if (it == l.sessions.end()) return SNMPAPI_SESSION_INVALID;
  return it->second.lastError;
}

HSNMP_SESSION WINAPI SnmpCreateSession(HWND hwnd, UINT msg, SNMPAPI_CALLBACK callback,
                                       LPVOID data) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  // A session without a window is allowed: it is told of nothing and is read by polling.
  if (hwnd != nullptr && !IsWindow(hwnd) && callback == nullptr)
    return fail(l, SNMPAPI_HWND_INVALID);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(l, SNMPAPI_TL_RESOURCE_ERROR);
  // Address and port are left zero, so the system picks a free port on all interfaces. Requests
  // leave from that port and agents answer to it.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    ::close(fd);
    return fail(l, SNMPAPI_TL_RESOURCE_ERROR);
  }
  std::uint32_t handle = newHandle(l, 0, kSessionBase);
  if (handle == 0) {
    ::close(fd);
    return fail(l, SNMPAPI_ALLOC_ERROR);
  }
  Session s;
  s.hwnd = hwnd;
  s.message = msg;
  s.callback = callback;
  s.data = data;
  s.fd = fd;
  // The session must be in the map before the watch is set up, since the watch's functions look it
  // up by handle.
  auto [it, added] = l.sessions.emplace(handle, std::move(s));
  watchFromWindowThread(l, handle, it->second);
  // Without a watch the receiving thread has to take the new socket into its poll set.
  if (it->second.watch == 0) wakeIo(l);
  return handle;
}

HSNMP_SESSION WINAPI SnmpOpen(HWND hwnd, UINT msg) {
  return SnmpCreateSession(hwnd, msg, nullptr, nullptr);
}

SNMPAPI_STATUS WINAPI SnmpClose(HSNMP_SESSION session) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
  closeSessionLocked(l, session);
  return SNMPAPI_SUCCESS;
}

// The entity keeps the caller's text as it was written, so SnmpEntityToStr returns the same
// spelling. A null or unreadable address gives SNMPAPI_ENTITY_UNKNOWN.
HSNMP_ENTITY WINAPI SnmpStrToEntity(HSNMP_SESSION session, LPCSTR string) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
  sockaddr_in a{};
  if (!parseAddress(string, &a)) return fail(l, SNMPAPI_ENTITY_UNKNOWN, session);
  std::uint32_t h = addEntity(l, session, a, string);
  return h != 0 ? h : fail(l, SNMPAPI_ALLOC_ERROR, session);
}

SNMPAPI_STATUS WINAPI SnmpEntityToStr(HSNMP_ENTITY entity, smiUINT32 size, LPSTR string) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.entities.find(entity);
  if (it == nullptr) return fail(l, SNMPAPI_ENTITY_INVALID);
  if (string == nullptr || size == 0) return fail(l, SNMPAPI_SIZE_INVALID, it->session);
  const std::string& text = it->text;
  if (text.size() + 1 > size) {
    std::memcpy(string, text.data(), size - 1);
    string[size - 1] = '\0';
    return fail(l, SNMPAPI_OUTPUT_TRUNCATED, it->session);
  }
  std::memcpy(string, text.c_str(), text.size() + 1);
  return static_cast<SNMPAPI_STATUS>(text.size() + 1);
}

SNMPAPI_STATUS WINAPI SnmpFreeEntity(HSNMP_ENTITY entity) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.entities.erase(entity)) return fail(l, SNMPAPI_ENTITY_INVALID);
  return SNMPAPI_SUCCESS;
}

HSNMP_CONTEXT WINAPI SnmpStrToContext(HSNMP_SESSION session, smiLPCOCTETS string) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
  // An empty community is allowed, even with a null pointer; a null descriptor or more than 255
  // octets is not.
  if (string == nullptr || (string->len != 0 && string->ptr == nullptr) || string->len > 255)
    return fail(l, SNMPAPI_CONTEXT_INVALID, session);
  std::vector<std::uint8_t> community(string->ptr, string->ptr + string->len);
  std::uint32_t h = addContext(l, session, std::move(community));
  return h != 0 ? h : fail(l, SNMPAPI_ALLOC_ERROR, session);
}

// The octets are a copy that the caller frees with SnmpFreeDescriptor. They are not terminated by
// a zero, so the length counts.
SNMPAPI_STATUS WINAPI SnmpContextToStr(HSNMP_CONTEXT context, smiLPOCTETS string) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.contexts.find(context);
  if (it == nullptr) return fail(l, SNMPAPI_CONTEXT_INVALID);
  if (string == nullptr) return fail(l, SNMPAPI_NOOP, it->session);
  if (!fromOctets(it->community, string)) return fail(l, SNMPAPI_ALLOC_ERROR, it->session);
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpFreeContext(HSNMP_CONTEXT context) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.contexts.erase(context)) return fail(l, SNMPAPI_CONTEXT_INVALID);
  return SNMPAPI_SUCCESS;
}

// Returns the number of sub-identifiers. Like the other calls on plain identifiers it does not
// need SnmpStartup; the mutex is there for the error it may record.
SNMPAPI_STATUS WINAPI SnmpStrToOid(LPCSTR string, smiLPOID dstOID) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  if (dstOID == nullptr || string == nullptr) return fail(l, SNMPAPI_NOOP);
  // Parsed into a fixed array first, so the one allocation made is the copy the caller will own.
  std::array<std::uint32_t, kMaxOidLength> arcs;
  const std::size_t n = parseOid(string, arcs);
  if (n == 0) return fail(l, SNMPAPI_OID_INVALID);
  if (!fromOid(std::span(arcs).first(n), dstOID)) return fail(l, SNMPAPI_ALLOC_ERROR);
  return dstOID->len;
}

SNMPAPI_STATUS WINAPI SnmpOidToStr(smiLPCOID srcOID, smiUINT32 size, LPSTR string) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  Oid oid;
  if (!toOid(srcOID, &oid)) return fail(l, SNMPAPI_OID_INVALID);
  if (string == nullptr || size == 0) return fail(l, SNMPAPI_SIZE_INVALID);
  std::string text = oidToString(oid);
  // Handled as in SnmpEntityToStr: the text is cut to fit and terminated, and the call fails. On
  // success the result counts the terminating zero.
  if (text.size() + 1 > size) {
    std::memcpy(string, text.data(), size - 1);
    string[size - 1] = '\0';
    return fail(l, SNMPAPI_OUTPUT_TRUNCATED);
  }
  std::memcpy(string, text.c_str(), text.size() + 1);
  return static_cast<SNMPAPI_STATUS>(text.size() + 1);
}

SNMPAPI_STATUS WINAPI SnmpOidCopy(smiLPCOID srcOID, smiLPOID dstOID) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  Oid oid;
  // The source is copied whole before fromOid clears dstOID, so its content is not lost if both
  // are the same descriptor.
  if (!toOid(srcOID, &oid) || dstOID == nullptr) return fail(l, SNMPAPI_OID_INVALID);
  if (!fromOid(oid, dstOID)) return fail(l, SNMPAPI_ALLOC_ERROR);
  return dstOID->len;
}

SNMPAPI_STATUS WINAPI SnmpOidCompare(smiLPCOID xOID, smiLPCOID yOID, smiUINT32 maxlen,
                                     smiLPINT result) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  if (xOID == nullptr || yOID == nullptr || result == nullptr ||
      (xOID->len != 0 && xOID->ptr == nullptr) || (yOID->len != 0 && yOID->ptr == nullptr))
    return fail(l, SNMPAPI_OID_INVALID);
  if (maxlen > MAXOBJIDSIZE) return fail(l, SNMPAPI_SIZE_INVALID);
  // maxlen 0 compares the whole identifiers; otherwise at most maxlen sub-identifiers.
  smiUINT32 xl = maxlen == 0 ? xOID->len : std::min(xOID->len, maxlen);
  smiUINT32 yl = maxlen == 0 ? yOID->len : std::min(yOID->len, maxlen);
  smiUINT32 n = std::min(xl, yl);
  for (smiUINT32 i = 0; i < n; ++i) {
    if (xOID->ptr[i] != yOID->ptr[i]) {
      *result = xOID->ptr[i] < yOID->ptr[i] ? -1 : 1;
      return SNMPAPI_SUCCESS;
    }
  }
  *result = xl == yl ? 0 : (xl < yl ? -1 : 1);
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpFreeDescriptor(smiUINT32 syntax, smiLPOPAQUE descriptor) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  if (descriptor == nullptr) return fail(l, SNMPAPI_NOOP);
  switch (syntax) {
    case SNMP_SYNTAX_OCTETS:
    case SNMP_SYNTAX_OPAQUE:
    case SNMP_SYNTAX_IPADDR:
    case SNMP_SYNTAX_NSAPADDR:
    case SNMP_SYNTAX_OID:
      // smiOID and smiOCTETS share their shape: a length and a pointer we allocated.
      std::free(descriptor->ptr);
      // Cleared so that freeing the same descriptor a second time does nothing harmful, since free
      // accepts null.
      descriptor->ptr = nullptr;
      descriptor->len = 0;
      return SNMPAPI_SUCCESS;
    default:
      return fail(l, SNMPAPI_SYNTAX_INVALID);
  }
}

// Without a name the list starts empty and value is ignored; SnmpSetVb with index 0 then fills it.
HSNMP_VBL WINAPI SnmpCreateVbl(HSNMP_SESSION session, smiLPCOID name, smiLPCVALUE value) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
  std::vector<VarBind> vbs;
  if (name != nullptr) {
    VarBind vb;
    if (!toOid(name, &vb.name)) return fail(l, SNMPAPI_OID_INVALID, session);
    if (auto e = toValue(value, &vb.value); e != 0) return fail(l, e, session);
    vbs.push_back(std::move(vb));
  }
  std::uint32_t h = addVbl(l, session, std::move(vbs));
  return h != 0 ? h : fail(l, SNMPAPI_ALLOC_ERROR, session);
}

HSNMP_VBL WINAPI SnmpDuplicateVbl(HSNMP_SESSION session, HSNMP_VBL vbl) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
  auto* it = l.vbls.find(vbl);
  if (it == nullptr) return fail(l, SNMPAPI_VBL_INVALID, session);
  // The variables are copied into the argument before the new list is added. That matters because
  // adding can move the lists, and the source with them. The copy is independent even when the
  // source is a view.
  std::uint32_t h = addVbl(l, session, varBindsOf(l, *it));
  return h != 0 ? h : fail(l, SNMPAPI_ALLOC_ERROR, session);
}

// Freeing a list that views a PDU leaves the PDU's variables as they are.
SNMPAPI_STATUS WINAPI SnmpFreeVbl(HSNMP_VBL vbl) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.vbls.erase(vbl)) return fail(l, SNMPAPI_VBL_INVALID);
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpCountVbl(HSNMP_VBL vbl) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.vbls.find(vbl);
  if (it == nullptr) return fail(l, SNMPAPI_VBL_INVALID);
  return static_cast<SNMPAPI_STATUS>(varBindsOf(l, *it).size());
}

SNMPAPI_STATUS WINAPI SnmpGetVb(HSNMP_VBL vbl, smiUINT32 index, smiLPOID name, smiLPVALUE value) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.vbls.find(vbl);
  if (it == nullptr) return fail(l, SNMPAPI_VBL_INVALID);
  const auto& vbs = varBindsOf(l, *it);
  // Indexes count from 1, so a list of 3 accepts 1 to 3.
  if (index == 0 || index > vbs.size()) return fail(l, SNMPAPI_INDEX_INVALID, it->session);
  if (name == nullptr || value == nullptr) return fail(l, SNMPAPI_NOOP, it->session);
  const VarBind& vb = vbs[index - 1];
  if (!fromOid(vb.name, name)) return fail(l, SNMPAPI_ALLOC_ERROR, it->session);
  if (!fromValue(vb.value, value)) {
    // The name was already allocated; it is released here so that a failed call leaves the caller
    // nothing to free.
    std::free(name->ptr);
    name->ptr = nullptr;
    name->len = 0;
    return fail(l, SNMPAPI_ALLOC_ERROR, it->session);
  }
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpSetVb(HSNMP_VBL vbl, smiUINT32 index, smiLPCOID name, smiLPCVALUE value) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.vbls.find(vbl);
  if (it == nullptr) return fail(l, SNMPAPI_VBL_INVALID);
  // A view gets its own copy first, so the change stays in this list and the PDU keeps its
  // variables.
  auto& vbs = ownVarBinds(l, *it);
  HSNMP_SESSION session = it->session;
  if (index > vbs.size()) return fail(l, SNMPAPI_INDEX_INVALID, session);
  VarBind vb;
  if (!toOid(name, &vb.name)) return fail(l, SNMPAPI_OID_INVALID, session);
  if (auto e = toValue(value, &vb.value); e != 0) return fail(l, e, session);
  // Index 0 appends and returns the new variable's index: a list of 2 returns 3. Any other index
  // replaces that variable and is returned itself.
  if (index == 0) {
    vbs.push_back(std::move(vb));
    return static_cast<SNMPAPI_STATUS>(vbs.size());
  }
  vbs[index - 1] = std::move(vb);
  return index;
}

SNMPAPI_STATUS WINAPI SnmpDeleteVb(HSNMP_VBL vbl, smiUINT32 index) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.vbls.find(vbl);
  if (it == nullptr) return fail(l, SNMPAPI_VBL_INVALID);
  // Copied from a viewed PDU first, as in SnmpSetVb. The variables after the deleted one move down
  // by one index.
  auto& vbs = ownVarBinds(l, *it);
  if (index == 0 || index > vbs.size()) return fail(l, SNMPAPI_INDEX_INVALID, it->session);
  vbs.erase(vbs.begin() + (index - 1));
  return SNMPAPI_SUCCESS;
}

HSNMP_PDU WINAPI SnmpCreatePdu(HSNMP_SESSION session, smiINT pduType, smiINT32 requestId,
                               smiINT errorStatus, smiINT errorIndex, HSNMP_VBL varbindlist) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
  if (pduType == 0) pduType = SNMP_PDU_GETNEXT;  // no type given: the interface's default
  if (pduType < SNMP_PDU_GET || pduType > SNMP_PDU_TRAP)
    return fail(l, SNMPAPI_PDU_INVALID, session);
  Pdu pdu;
  pdu.type = static_cast<std::uint8_t>(pduType);
  pdu.requestId = requestId;
  pdu.errorStatus = errorStatus;
  pdu.errorIndex = errorIndex;
  if (varbindlist != 0) {
    auto* it = l.vbls.find(varbindlist);
    if (it == nullptr) return fail(l, SNMPAPI_VBL_INVALID, session);
    // The PDU takes a copy, so the list may be changed or freed afterwards without affecting it.
    pdu.varBinds = varBindsOf(l, *it);
  }
  std::uint32_t h = addPdu(l, session, std::move(pdu));
  return h != 0 ? h : fail(l, SNMPAPI_ALLOC_ERROR, session);
}

SNMPAPI_STATUS WINAPI SnmpGetPduData(HSNMP_PDU pdu, smiLPINT pduType, smiLPINT32 requestId,
                                     smiLPINT errorStatus, smiLPINT errorIndex,
                                     LPHSNMP_VBL varbindlist) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.pdus.find(pdu);
  if (it == nullptr) return fail(l, SNMPAPI_PDU_INVALID);
  const Pdu& p = it->pdu;
  if (varbindlist != nullptr) {
    // The handle is drawn before any output is written, so when none is left the caller's
    // variables stay untouched.
    std::uint32_t h = newHandle(l, 3, kVblBase);
    if (h == 0) return fail(l, SNMPAPI_ALLOC_ERROR, it->session);
    // Makes a view and copies nothing. The caller still owns the new handle and frees it with
    // SnmpFreeVbl. Adding it does not move the PDU, which lives in other Slots, so the reference p
    // stays good.
    l.vbls.add(h, VarBindList{it->session, {}, pdu});
    *varbindlist = h;
  }
  if (pduType != nullptr) *pduType = p.type;
  if (requestId != nullptr) *requestId = p.requestId;
  if (errorStatus != nullptr) *errorStatus = p.errorStatus;
  if (errorIndex != nullptr) *errorIndex = p.errorIndex;
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpSetPduData(HSNMP_PDU pdu, const smiINT* pduType,
                                     const smiINT32* requestId, const smiINT* nonRepeaters,
                                     const smiINT* maxRepetitions, const HSNMP_VBL* varbindlist) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto* it = l.pdus.find(pdu);
  if (it == nullptr) return fail(l, SNMPAPI_PDU_INVALID);
  Pdu& p = it->pdu;
  HSNMP_SESSION session = it->session;
  // The type and the list are both checked before anything is changed, so a refused call leaves
  // the PDU as it was.
  if (pduType != nullptr && (*pduType < SNMP_PDU_GET || *pduType > SNMP_PDU_TRAP))
    return fail(l, SNMPAPI_PDU_INVALID, session);
  if (varbindlist != nullptr) {
    auto* v = l.vbls.find(*varbindlist);
    if (v == nullptr) return fail(l, SNMPAPI_VBL_INVALID, session);
    // A list that views this very PDU already shows the same variables, so there is nothing to
    // copy.
    if (v->viewOf != pdu) {
      // Other lists may be viewing the old variables and must take their copies before these are
      // replaced.
      detachViews(l, pdu);
      p.varBinds = varBindsOf(l, *v);
    }
  }
  if (pduType != nullptr) p.type = static_cast<std::uint8_t>(*pduType);
  if (requestId != nullptr) p.requestId = *requestId;
  // Bulk fields have no place in SNMPv1 PDUs.
  (void)nonRepeaters;
  (void)maxRepetitions;
  return SNMPAPI_SUCCESS;
}

SNMPAPI_STATUS WINAPI SnmpFreePdu(HSNMP_PDU pdu) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  if (!l.pdus.contains(pdu)) return fail(l, SNMPAPI_PDU_INVALID);
  // Has to come before the erase: afterwards ownVarBinds would find no PDU to copy from, and the
  // lists would turn out empty.
  detachViews(l, pdu);
  l.pdus.erase(pdu);
  return SNMPAPI_SUCCESS;
}

// Checks every handle, encodes the PDU as an SNMPv1 message and sends one datagram from the
// session's socket. It does not wait for the reply, which arrives in the inbox. The source entity
// may be 0 and is just checked to exist.
SNMPAPI_STATUS WINAPI SnmpSendMsg(HSNMP_SESSION session, HSNMP_ENTITY srcEntity,
                                  HSNMP_ENTITY dstEntity, HSNMP_CONTEXT context, HSNMP_PDU pdu) {
  Library& l = lib();
  std::lock_guard lock(l.mutex);
  REQUIRE_STARTED(l);
  auto s = l.sessions.find(session);
  if (s == l.sessions.end()) return fail(l, SNMPAPI_SESSION_INVALID);
  if (srcEntity != 0 && !l.entities.contains(srcEntity))
    return fail(l, SNMPAPI_ENTITY_INVALID, session);
  auto* dst = l.entities.find(dstEntity);
  if (dst == nullptr) return fail(l, SNMPAPI_ENTITY_INVALID, session);
  auto* ctx = l.contexts.find(context);
  if (ctx == nullptr) return fail(l, SNMPAPI_CONTEXT_INVALID, session);
  auto* p = l.pdus.find(pdu);
  if (p == nullptr) return fail(l, SNMPAPI_PDU_INVALID, session);
  const Pdu& toSend = p->pdu;
  if (toSend.type == kTrapV2 || toSend.type == kGetBulkRequest || toSend.type == kInformRequest)
    return fail(l, SNMPAPI_PDU_INVALID, session);  // not SNMPv1
  // Encoded straight from the PDU and the context into the thread's datagram buffer.
  thread_local std::vector<std::uint8_t> bytes(kMaxDatagram);
  const std::size_t size = encode(kVersion1, ctx->community, toSend, bytes);
  // The encoder returns 0 both for lack of room and for content it cannot encode. Measuring the
  // message again tells them apart: a size above kMaxDatagram means too big, while 0 means the PDU
  // is invalid.
  if (size == 0) {
    const bool tooBig = encodedSize(kVersion1, ctx->community, toSend) > kMaxDatagram;
    return fail(l, tooBig ? SNMPAPI_TL_PDU_TOO_BIG : SNMPAPI_PDU_INVALID, session);
  }
  const sockaddr_in& to = dst->address;
  ssize_t sent = ::sendto(s->second.fd, bytes.data(), size, 0,
                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(size)) return fail(l, SNMPAPI_TL_UNDELIVERABLE, session);
  return SNMPAPI_SUCCESS;
}

// Takes the oldest waiting message and makes new handles for its parts in this session, which the
// caller frees. Any output may be null; that part is dropped, as the message leaves the inbox
// either way. An empty inbox gives SNMPAPI_NOOP, so the call can be used for polling.
SNMPAPI_STATUS WINAPI SnmpRecvMsg(HSNMP_SESSION session, LPHSNMP_ENTITY srcEntity,
                                  LPHSNMP_ENTITY dstEntity, LPHSNMP_CONTEXT context,
                                  LPHSNMP_PDU pdu) {
  Library& l = lib();
  // Declared outside the locked block so that the notifications outlive the lock and are told
  // after it is released.
  Notes notes;
  SNMPAPI_STATUS result;
  {
    std::lock_guard lock(l.mutex);
    REQUIRE_STARTED(l);
    auto s = l.sessions.find(session);
    if (s == l.sessions.end()) return fail(l, SNMPAPI_SESSION_INVALID);
    // A socket that its window's thread reads only while it reads its messages may hold what
    // a caller asks for before that thread has looked.
    if (inboxEmpty(s->second) && s->second.watch != 0)
      receiveRepliesLocked(l, session, s->second.fd, &notes);
    if (inboxEmpty(s->second)) {
      result = fail(l, SNMPAPI_NOOP, session);
    } else {
      Incoming in = takeIncoming(s->second);
      // Traps name their agent by address alone (they leave from any port); a reply names the
      // agent as it was asked.
      if (srcEntity != nullptr)
        *srcEntity = addEntity(l, session, in.from, addressText(in.from, !in.trap));
      if (dstEntity != nullptr) {
        // The destination is given as the wildcard address with port 0, since the local address a
        // message arrived on is not recorded.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        *dstEntity = addEntity(l, session, local, "0.0.0.0");
      }
      if (context != nullptr) *context = addContext(l, session, std::move(in.message.community));
      if (pdu != nullptr) *pdu = addPdu(l, session, std::move(in.message.pdu));
      result = SNMPAPI_SUCCESS;
    }
  }
  // What was read here is told as the receiving thread would have told it.
  notify(notes);
  return result;
}

// Builds the filter under the lock, connects to winsnmph without it, then locks again to store the
// filter. Switching off needs no channel and ends within the first part.
SNMPAPI_STATUS WINAPI SnmpRegister(HSNMP_SESSION session, HSNMP_ENTITY srcEntity,
                                   HSNMP_ENTITY dstEntity, HSNMP_CONTEXT context,
                                   smiLPCOID notification, smiUINT32 state) {
  Library& l = lib();
  Registration r;
  {
    std::lock_guard lock(l.mutex);
    REQUIRE_STARTED(l);
    if (!l.sessions.count(session)) return fail(l, SNMPAPI_SESSION_INVALID);
    if (srcEntity != 0 && !l.entities.contains(srcEntity))
      return fail(l, SNMPAPI_ENTITY_INVALID, session);
    if (dstEntity != 0) {
      auto* e = l.entities.find(dstEntity);
      if (e == nullptr) return fail(l, SNMPAPI_ENTITY_INVALID, session);
      r.anyAgent = false;
      // Just the address is kept, as traps can leave an agent from any port.
      r.agent = e->address.sin_addr.s_addr;
    }
    if (context != 0) {
      auto* c = l.contexts.find(context);
      if (c == nullptr) return fail(l, SNMPAPI_CONTEXT_INVALID, session);
      r.anyContext = false;
      r.community = c->community;
    }
    if (notification != nullptr) {
      if (!toOid(notification, &r.prefix)) return fail(l, SNMPAPI_OID_INVALID, session);
      r.anyTrap = false;
    }
    if (state == SNMPAPI_OFF) {
      auto& regs = l.sessions[session].registrations;
      // Switching off without any condition removes all of the session's registrations. With
      // conditions it removes the entry that equals them exactly, so a narrower or wider
      // registration stays. Finding nothing to remove is still a success.
      bool all = r.anyAgent && r.anyContext && r.anyTrap;
      std::erase_if(regs, [&](const Registration& x) { return all || x == r; });
      return SNMPAPI_SUCCESS;
    }
  }
  // Called without the mutex, because it locks that itself and may take seconds when the helper
  // has to be started.
  if (auto error = ensureTrapChannel(l); error != 0) {
    std::lock_guard lock(l.mutex);
    return fail(l, error, session);
  }
  std::lock_guard lock(l.mutex);
  // Looked up again because the session may have been closed while the mutex was free.
  auto s = l.sessions.find(session);
  if (s == l.sessions.end()) return fail(l, SNMPAPI_SESSION_INVALID);
  auto& regs = s->second.registrations;
  // Registering the same filter twice leaves one entry, so a single switch-off removes it.
  if (std::find(regs.begin(), regs.end(), r) == regs.end()) regs.push_back(std::move(r));
  return SNMPAPI_SUCCESS;
}
