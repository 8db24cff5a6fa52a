// The framework's collections: arrays (CArray and the typed arrays), lists with POSITION
// (CList, CObList, CPtrList, CStringList) and maps (CMap and the typed maps), each with the
// framework's archive form: a count (CArchive::WriteCount), then the elements (objects,
// texts, or the raw little-endian values of number arrays), for maps key then value. Reading
// appends element by element, so a damaged count fails at the end of the archive. A bad index
// throws CInvalidArgException*; the head or tail of an empty list too.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/framework/archive.h"
#include "platform/framework/cstring.h"
#include "platform/framework/object.h"

using INT_PTR = std::intptr_t;
// Carries a type with commas through a macro as one argument: written bare, CArray<void*, void*>
// would be split at its comma into two arguments.
#define PALLUX_ARGS(...) __VA_ARGS__
// Declared without a body: a POSITION is only a typed handle. Lists put a node's address in it,
// maps the address of an entry.
struct POSITION__;
using POSITION = POSITION__*;
// Marks a map iteration that has not begun. It differs from null, which means the iteration is
// over; GetNextAssoc turns it into the first entry.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<std::intptr_t>(-1)))

// How the elements of a collection are written and read: raw values for plain data, texts for
// CString, objects for CObject pointers.
template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count) {
  // Raw bytes can stand for a value only when the type is trivially copyable. CString and CObject*
  // take the plain overloads below, which win over this template on an exact match.
  static_assert(std::is_trivially_copyable_v<TYPE>, "give this element type its own form");
  if (ar.IsStoring())
    ar.Write(elements, static_cast<UINT>(count * static_cast<INT_PTR>(sizeof(TYPE))));
  else if (ar.Read(elements, static_cast<UINT>(count * static_cast<INT_PTR>(sizeof(TYPE)))) !=
           static_cast<UINT>(count * static_cast<INT_PTR>(sizeof(TYPE))))
    AfxThrowArchiveException(CArchiveException::endOfFile);
}
inline void SerializeElements(CArchive& ar, CString* elements, INT_PTR count) {
  for (INT_PTR i = 0; i < count; ++i) {
    if (ar.IsStoring())
      ar << elements[i];
    else
      ar >> elements[i];
  }
}
inline void SerializeElements(CArchive& ar, CObject** elements, INT_PTR count) {
  for (INT_PTR i = 0; i < count; ++i) {
    if (ar.IsStoring())
      ar << elements[i];
    else
      ar >> elements[i];
  }
}

// ---- arrays ------------------------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return data_.empty(); }
  // -1 for an empty array, so a loop up to and including it runs zero times.
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // growBy is accepted for the framework's signature; growth is the vector's.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    // Checked before the cast, which would turn a negative size into a huge unsigned one.
    if (newSize < 0) AfxThrowInvalidArgException();
    // Added elements are value-initialized (zero for numbers, null for pointers); shrinking drops
    // elements from the end.
    data_.resize(static_cast<std::size_t>(newSize));
  }
  void FreeExtra() { data_.shrink_to_fit(); }
  // Empties the array but keeps its allocated storage; FreeExtra asks for that to be given back.
  // Objects behind pointer elements are not deleted.
  void RemoveAll() { data_.clear(); }
  const TYPE& GetAt(INT_PTR i) const { return data_[check(i)]; }
  TYPE& GetAt(INT_PTR i) { return data_[check(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { data_[check(i)] = e; }
  TYPE& ElementAt(INT_PTR i) { return data_[check(i)]; }
  const TYPE* GetData() const { return data_.data(); }
  TYPE* GetData() { return data_.data(); }
  // Unlike SetAt, accepts an index past the end. With 2 elements, SetAtGrow(5, e) resizes to 6,
  // leaves 2 to 4 value-initialized and stores e at 5.
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i < 0) AfxThrowInvalidArgException();
    if (i >= GetSize()) data_.resize(static_cast<std::size_t>(i) + 1);
    data_[static_cast<std::size_t>(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    data_.push_back(e);
    return GetUpperBound();
  }
  // Returns the index of the first element added, which is the size before the call.
  INT_PTR Append(const CArray& src) {
    INT_PTR first = GetSize();
    data_.insert(data_.end(), src.data_.begin(), src.data_.end());
    return first;
  }
  void Copy(const CArray& src) { data_ = src.data_; }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  // Positions past the end grow the array first.
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR count = 1) {
    if (i < 0 || count < 0) AfxThrowInvalidArgException();
    // With 3 elements, InsertAt(5, e, 2) first grows the array to 5, so 3 and 4 are
    // value-initialized, then puts e at 5 and 6, for a size of 7.
    if (i > GetSize()) data_.resize(static_cast<std::size_t>(i));
    data_.insert(data_.begin() + i, static_cast<std::size_t>(count), e);
  }
  void InsertAt(INT_PTR start, const CArray* src) {
    if (start < 0 || src == nullptr) AfxThrowInvalidArgException();
    if (start > GetSize()) data_.resize(static_cast<std::size_t>(start));
    data_.insert(data_.begin() + start, src->data_.begin(), src->data_.end());
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    // The whole range must lie inside the array; it is not clipped. With 5 elements, (3, 2)
    // removes the last two, while (3, 3) throws and changes nothing.
    if (i < 0 || count < 0 || i + count > GetSize()) AfxThrowInvalidArgException();
    data_.erase(data_.begin() + i, data_.begin() + i + count);
  }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
      SerializeElements(ar, data_.data(), GetSize());
      return;
    }
    DWORD_PTR count = ar.ReadCount();
    // Loading replaces the array's contents, where CList and CMap add to theirs. The clear comes
    // after ReadCount, so the old elements survive if reading the count throws.
    data_.clear();
    for (DWORD_PTR i = 0; i < count; ++i) {
      // Read into a local first: when a read throws, the array holds just the elements that were
      // read whole.
      TYPE element{};
      SerializeElements(ar, &element, 1);
      data_.push_back(std::move(element));
    }
  }

 protected:
  // The bounds test behind GetAt, SetAt, ElementAt and operator[]. Access through GetData goes
  // around it.
  std::size_t check(INT_PTR i) const {
    if (i < 0 || i >= GetSize()) AfxThrowInvalidArgException();
    return static_cast<std::size_t>(i);
  }
  std::vector<TYPE> data_;
};

// Elements are passed by value (ARG_TYPE is the type itself), and declare names the class macro to
// expand in the body, such as DECLARE_SERIAL.
#define PALLUX_TYPED_ARRAY(name, type, declare)       \
  class PALLUX_API name : public CArray<type, type> { \
    declare(name)                                     \
  };
// Plain pointers have no archive form: these collections write and read nothing.
#define PALLUX_POINTER_COLLECTION(name, base) \
  class PALLUX_API name : public base {       \
    DECLARE_DYNAMIC(name)                     \
   public:                                    \
    void Serialize(CArchive&) override {}     \
  };

// Holds pointers without owning them: removing elements or destroying the array leaves the objects
// alive, so the caller must delete them.
PALLUX_TYPED_ARRAY(CObArray, CObject*, DECLARE_SERIAL)
PALLUX_POINTER_COLLECTION(CPtrArray, PALLUX_ARGS(CArray<void*, void*>))
PALLUX_TYPED_ARRAY(CDWordArray, DWORD, DECLARE_SERIAL)
PALLUX_TYPED_ARRAY(CWordArray, WORD, DECLARE_SERIAL)
PALLUX_TYPED_ARRAY(CByteArray, BYTE, DECLARE_SERIAL)
PALLUX_TYPED_ARRAY(CUIntArray, UINT, DECLARE_SERIAL)

class PALLUX_API CStringArray : public CArray<CString, LPCSTR> {
  DECLARE_SERIAL(CStringArray)
 public:
  // Declaring Add here hides the base's Add(LPCSTR), which is why the overload for plain text is
  // declared again below.
  INT_PTR Add(const CString& e) {
    data_.push_back(e);
    return GetUpperBound();
  }
  INT_PTR Add(LPCSTR e) { return Add(CString(e)); }
};

// A pointer array whose elements are of one pointer type.
template <class BASE, class TYPE>
class CTypedPtrArray : public BASE {
 public:
  // The cast is unchecked, so the array must hold only pointers that really are of TYPE.
  TYPE GetAt(INT_PTR i) const { return static_cast<TYPE>(BASE::GetAt(i)); }
  // Views the stored slot itself as a TYPE, so that array[i] = p writes into the array. A cast of
  // the pointer's value would give only a temporary.
  TYPE& ElementAt(INT_PTR i) { return reinterpret_cast<TYPE&>(BASE::ElementAt(i)); }
  void SetAt(INT_PTR i, TYPE e) { BASE::SetAt(i, e); }
  void SetAtGrow(INT_PTR i, TYPE e) { BASE::SetAtGrow(i, e); }
  INT_PTR Add(TYPE e) { return BASE::Add(e); }
  void InsertAt(INT_PTR i, TYPE e, INT_PTR count = 1) { BASE::InsertAt(i, e, count); }
  TYPE operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
};

// ---- lists -------------------------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  // Each element has its own heap node, and its address is the POSITION. A position therefore
  // stays good while other elements come and go, until its own element is removed.
  struct Node {
    Node* next;
    Node* prev;
    TYPE data;
  };
  static Node* node(POSITION p) {
    // Only null is caught here. A position kept after its element was removed points to a deleted
    // node and must not be used.
    if (p == nullptr) AfxThrowInvalidArgException();
    return reinterpret_cast<Node*>(p);
  }
  static POSITION pos(Node* n) { return reinterpret_cast<POSITION>(n); }

 public:
  CList() = default;
  // The block size is accepted for the signature only; nodes are allocated one by one.
  explicit CList(INT_PTR blockSize) { (void)blockSize; }
  ~CList() override { RemoveAll(); }
  // A memberwise copy would share the nodes, and both destructors would delete them.
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }
  TYPE& GetHead() { return nonEmpty(head_)->data; }
  const TYPE& GetHead() const { return nonEmpty(head_)->data; }
  TYPE& GetTail() { return nonEmpty(tail_)->data; }
  const TYPE& GetTail() const { return nonEmpty(tail_)->data; }
  TYPE RemoveHead() {
    Node* n = nonEmpty(head_);
    // Copied out first, because unlink deletes the node.
    TYPE value = n->data;
    unlink(n);
    return value;
  }
  TYPE RemoveTail() {
    Node* n = nonEmpty(tail_);
    TYPE value = n->data;
    unlink(n);
    return value;
  }
  POSITION AddHead(ARG_TYPE e) { return pos(link(new Node{head_, nullptr, e}, nullptr, head_)); }
  POSITION AddTail(ARG_TYPE e) { return pos(link(new Node{nullptr, tail_, e}, tail_, nullptr)); }
  void AddHead(CList* other) {
    // Walks the other list from its tail, since each AddHead goes in front of the last. Adding [1,
    // 2] to [3] puts in 2, then 1, and gives [1, 2, 3].
    for (Node* n = other->tail_; n != nullptr; n = n->prev) AddHead(n->data);
  }
  void AddTail(CList* other) {
    for (Node* n = other->head_; n != nullptr; n = n->next) AddTail(n->data);
  }
  void RemoveAll() {
    while (head_ != nullptr) unlink(head_);
  }
  POSITION GetHeadPosition() const { return pos(head_); }
  POSITION GetTailPosition() const { return pos(tail_); }
  // The element at position, which moves to the next (null after the tail).
  TYPE& GetNext(POSITION& position) {
    Node* n = node(position);
    // Moved on before the element is handed back, so a caller that kept the old position may
    // remove that element and go on with the loop.
    position = pos(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& position) const {
    Node* n = node(position);
    position = pos(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& position) {
    Node* n = node(position);
    position = pos(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION position) { return node(position)->data; }
  const TYPE& GetAt(POSITION position) const { return node(position)->data; }
  void SetAt(POSITION position, ARG_TYPE e) { node(position)->data = e; }
  void RemoveAt(POSITION position) { unlink(node(position)); }
  POSITION InsertBefore(POSITION position, ARG_TYPE e) {
    // Null means no element to insert before, so the new one becomes the head; InsertAfter
    // likewise adds at the tail.
    if (position == nullptr) return AddHead(e);
    Node* at = node(position);
    return pos(link(new Node{at, at->prev, e}, at->prev, at));
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE e) {
    if (position == nullptr) return AddTail(e);
    Node* at = node(position);
    return pos(link(new Node{at->next, at, e}, at, at->next));
  }
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    // The search starts behind startAfter, so passing the last result finds the next duplicate. In
    // [7, 3, 7], Find(7) gives the first, Find(7, first) the third, and one more call null.
    Node* n = startAfter == nullptr ? head_ : node(startAfter)->next;
    for (; n != nullptr; n = n->next)
      if (n->data == value) return pos(n);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    // An index out of range gives null here instead of throwing. A valid one is reached by walking
    // from the head, so the cost grows with the index.
    if (index < 0 || index >= count_) return nullptr;
    Node* n = head_;
    while (index-- > 0) n = n->next;
    return pos(n);
  }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(count_));
      for (Node* n = head_; n != nullptr; n = n->next) SerializeElements(ar, &n->data, 1);
      return;
    }
    // Elements are added behind those already in the list: loading 3 into a list of 2 leaves 5.
    // Call RemoveAll first to replace them.
    DWORD_PTR count = ar.ReadCount();
    for (DWORD_PTR i = 0; i < count; ++i) {
      TYPE element{};
      SerializeElements(ar, &element, 1);
      AddTail(element);
    }
  }

 private:
  // Given head_ or tail_, which are both null when the list is empty.
  Node* nonEmpty(Node* n) const {
    if (n == nullptr) AfxThrowInvalidArgException();
    return n;
  }
  // Every insertion ends here. prev and next are the new node's neighbours; where one is null, the
  // node is at that end and head_ or tail_ is set instead. In an empty list both are null, so both
  // ends become n.
  Node* link(Node* n, Node* prev, Node* next) {
    n->prev = prev;
    n->next = next;
    (prev != nullptr ? prev->next : head_) = n;
    (next != nullptr ? next->prev : tail_) = n;
    ++count_;
    return n;
  }
  // The reverse of link, and the one place where nodes are deleted. Removing the last remaining
  // node sets both head_ and tail_ to null.
  void unlink(Node* n) {
    (n->prev != nullptr ? n->prev->next : head_) = n->next;
    (n->next != nullptr ? n->next->prev : tail_) = n->prev;
    --count_;
    delete n;
  }
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

// The list deletes its nodes but not the objects they point to; those remain the caller's.
class PALLUX_API CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
};
PALLUX_POINTER_COLLECTION(CPtrList, PALLUX_ARGS(CList<void*, void*>))
class PALLUX_API CStringList : public CList<CString, LPCSTR> {
  DECLARE_SERIAL(CStringList)
 public:
  // These overloads hide the base's AddHead and AddTail, including the forms that take a whole
  // list; those need a call through the base class.
  POSITION AddHead(const CString& e) { return CList::AddHead(e); }
  POSITION AddTail(const CString& e) { return CList::AddTail(e); }
  POSITION AddHead(LPCSTR e) { return CList::AddHead(e); }
  POSITION AddTail(LPCSTR e) { return CList::AddTail(e); }
};

template <class BASE, class TYPE>
class CTypedPtrList : public BASE {
 public:
  // As in CTypedPtrArray, the casts are unchecked. Elements come back by value, so replacing one
  // takes SetAt.
  TYPE GetHead() const { return static_cast<TYPE>(BASE::GetHead()); }
  TYPE GetTail() const { return static_cast<TYPE>(BASE::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE::RemoveTail()); }
  TYPE GetNext(POSITION& p) { return static_cast<TYPE>(BASE::GetNext(p)); }
  TYPE GetPrev(POSITION& p) { return static_cast<TYPE>(BASE::GetPrev(p)); }
  TYPE GetAt(POSITION p) { return static_cast<TYPE>(BASE::GetAt(p)); }
  POSITION AddHead(TYPE e) { return BASE::AddHead(e); }
  POSITION AddTail(TYPE e) { return BASE::AddTail(e); }
  void SetAt(POSITION p, TYPE e) { BASE::SetAt(p, e); }
};

// ---- maps --------------------------------------------------------------------------------------

namespace pallux::framework {
struct KeyHash {
  // Hashes the characters, so equal texts in different CString objects land on the same entry.
  std::size_t operator()(const CString& s) const { return std::hash<std::string>()(s.str()); }
  template <class T>
  std::size_t operator()(const T& v) const {
    // Pointer keys hash by address, not by what they point to.
    return std::hash<T>()(v);
  }
};
}  // namespace pallux::framework

// Iteration (GetStartPosition, GetNextAssoc) follows the order of insertion.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  using Entry = std::pair<KEY, VALUE>;
  using Entries = std::list<Entry>;

 public:
  using key_type = KEY;
  using arg_key_type = ARG_KEY;
  using value_type = VALUE;

  INT_PTR GetCount() const { return static_cast<INT_PTR>(entries_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return entries_.empty(); }
  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    // Builds a KEY from the argument, so a text key given as LPCSTR is compared by its characters
    // and not by its address. On a miss, value is left as it was.
    auto it = index_.find(KEY(key));
    if (it == index_.end()) return FALSE;
    value = it->second->second;
    return TRUE;
  }
  // A missing key is added with a value-initialized value, so even reading through this changes
  // the map; Lookup tests without adding. The reference stays good until the entry is removed, as
  // list nodes do not move.
  VALUE& operator[](ARG_KEY key) {
    KEY k(key);
    auto it = index_.find(k);
    if (it != index_.end()) return it->second->second;
    entries_.emplace_back(k, VALUE{});
    index_.emplace(k, std::prev(entries_.end()));
    return entries_.back().second;
  }
  // Setting an existing key changes its value in place and keeps its place in the iteration order.
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key) {
    auto it = index_.find(KEY(key));
    if (it == index_.end()) return FALSE;
    // The list entry goes first, while the index can still lead to it; erasing the index entry
    // first would invalidate it.
    entries_.erase(it->second);
    index_.erase(it);
    return TRUE;
  }
  void RemoveAll() {
    index_.clear();
    entries_.clear();
  }
  POSITION GetStartPosition() const { return entries_.empty() ? nullptr : BEFORE_START_POSITION; }
  // The position stops being valid when its entry is removed, as in the framework.
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    if (position == nullptr) AfxThrowInvalidArgException();
    // The position holds the entry to return next. With entries a and b, the first call returns a
    // and leaves b's address, the second returns b and leaves null. The entry just returned may
    // thus be removed before the next call.
    auto it = position == BEFORE_START_POSITION ? entries_.begin() : locate(position);
    key = it->first;
    value = it->second;
    auto next = std::next(it);
    position =
        next == entries_.end() ? nullptr : reinterpret_cast<POSITION>(const_cast<Entry*>(&*next));
  }
  // Only reserves room in the index; entries and their order do not change.
  void InitHashTable(UINT size, BOOL = TRUE) { index_.reserve(size); }
  UINT GetHashTableSize() const { return static_cast<UINT>(index_.bucket_count()); }
  void Serialize(CArchive& ar) override {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
      // Written in insertion order, so loading into an empty map restores the same iteration
      // order.
      for (auto& [k, v] : entries_) {
        SerializeElements(ar, const_cast<KEY*>(&k), 1);
        SerializeElements(ar, &v, 1);
      }
      return;
    }
    // Loading merges: keys already present get the loaded value, other entries stay, and of a key
    // repeated in the archive the last value remains.
    DWORD_PTR count = ar.ReadCount();
    for (DWORD_PTR i = 0; i < count; ++i) {
      KEY k{};
      VALUE v{};
      SerializeElements(ar, &k, 1);
      SerializeElements(ar, &v, 1);
      (*this)[k] = v;
    }
  }

 private:
  // Uses the key stored at the position to find the list iterator through the index, without
  // walking the list. The address must match too, so an equal key in another entry is refused.
  typename Entries::const_iterator locate(POSITION position) const {
    const auto* wanted = reinterpret_cast<const Entry*>(position);
    auto found = index_.find(wanted->first);
    if (found == index_.end() || &*found->second != wanted) AfxThrowInvalidArgException();
    return found->second;
  }
  // Holds the pairs in insertion order. It is a list because index_ keeps iterators into it, which
  // must survive other insertions and removals; the two must change together.
  Entries entries_;
  std::unordered_map<KEY, typename Entries::iterator, pallux::framework::KeyHash> index_;
};

#define PALLUX_TYPED_MAP(name, key, argKey, value, declare)        \
  class PALLUX_API name : public CMap<key, argKey, value, value> { \
    declare(name)                                                  \
  };

// The maps to pointers and objects do not own their values: removing an entry leaves what it
// points to alone.
PALLUX_POINTER_COLLECTION(CMapStringToPtr, PALLUX_ARGS(CMap<CString, LPCSTR, void*, void*>))
PALLUX_TYPED_MAP(CMapStringToOb, CString, LPCSTR, CObject*, DECLARE_SERIAL)
PALLUX_POINTER_COLLECTION(CMapWordToPtr, PALLUX_ARGS(CMap<WORD, WORD, void*, void*>))
PALLUX_TYPED_MAP(CMapWordToOb, WORD, WORD, CObject*, DECLARE_SERIAL)
PALLUX_POINTER_COLLECTION(CMapPtrToPtr, PALLUX_ARGS(CMap<void*, void*, void*, void*>))
PALLUX_POINTER_COLLECTION(CMapPtrToWord, PALLUX_ARGS(CMap<void*, void*, WORD, WORD>))

class PALLUX_API CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {
  DECLARE_SERIAL(CMapStringToString)
};

template <class BASE, class KEY, class VALUE>
class CTypedPtrMap : public BASE {
  using Raw = typename BASE::value_type;
  using ArgKey = typename BASE::arg_key_type;

 public:
  BOOL Lookup(ArgKey key, VALUE& value) const {
    // The base fills a variable of its own value type, so the result goes through raw and is cast;
    // value is written only when the key is found.
    Raw raw{};
    if (!BASE::Lookup(key, raw)) return FALSE;
    value = static_cast<VALUE>(raw);
    return TRUE;
  }
  // Gives the stored slot as a VALUE, so assignment writes into the map. As in the base, a missing
  // key is added, here with a null pointer.
  VALUE& operator[](ArgKey key) { return reinterpret_cast<VALUE&>(BASE::operator[](key)); }
  void SetAt(ArgKey key, VALUE value) { BASE::SetAt(key, value); }
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    Raw raw{};
    BASE::GetNextAssoc(position, key, raw);
    value = static_cast<VALUE>(raw);
  }
};
