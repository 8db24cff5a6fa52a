/*
 * Reads one typed value from the store, converts text between ANSI and UTF-16 bytes, and copies
 * data to a caller's buffer. The read resolves the owning row and selects the value in one
 * transaction, so both see the same state. The steps are independent: the caller converts before
 * copying if it needs the other form, because the copy reports the size of the bytes it is given.
 */
#include "platform/store/typed_value.h"

#include <cstring>

#include "platform/base/codepage.h"

namespace pallux::store {

bool isTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string textToWide(DWORD type, std::string_view ansi) {
  if (!isTextType(type)) return std::string(ansi);
  const std::u16string wide = base::ansiToWide(ansi);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

std::string textToAnsi(DWORD type, std::string_view utf16) {
  if (!isTextType(type)) return std::string(utf16);
  // An odd last byte is no character.
  std::u16string wide(utf16.size() / 2, u'\0');
  std::memcpy(wide.data(), utf16.data(), wide.size() * 2);
  return base::wideToAnsi(wide);
}

DWORD readTypedValue(const char* select, const OwnerCheck& owner, const std::string& name,
                     TypedValue& out) {
  return read([&](Session& s) -> DWORD {
    std::int64_t id = 0;
    if (DWORD c = owner(s, id); c != ERROR_SUCCESS) return c;
    auto st = s.prepare(select);
    st.bind(1, id).bind(2, name);
    if (!st.step()) return ERROR_FILE_NOT_FOUND;
    out.type = static_cast<DWORD>(st.integer(0));
    out.bytes = st.blob(1);
    return ERROR_SUCCESS;
  });
}

DWORD copyToBuffer(std::string_view bytes, BYTE* data, DWORD room, DWORD& needed, NullBuffer rule) {
  needed = static_cast<DWORD>(bytes.size());
  if (data == nullptr && rule == NullBuffer::kSizeQuery) return ERROR_SUCCESS;
  // Room is checked before the pointer: a null buffer with room 0 for 5 bytes gives
  // ERROR_MORE_DATA.
  if (room < needed) return ERROR_MORE_DATA;
  if (data == nullptr && needed != 0) return ERROR_INVALID_PARAMETER;
  if (needed != 0) std::memcpy(data, bytes.data(), needed);
  return ERROR_SUCCESS;
}

}  // namespace pallux::store
