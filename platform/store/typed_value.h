// Typed values as the registry and the spooler's printer data keep them (a type such as REG_SZ
// or REG_DWORD, and its bytes): the read of one value from the store and the Win32 rules by which
// it reaches a caller's buffer, sized in bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/store/database.h"

namespace pallux::store {

struct TypedValue {
  DWORD type = REG_NONE;
  std::string bytes;
};

// A caller's bytes as a view; empty for a null pointer.
inline std::string_view bytesOf(const BYTE* data, DWORD size) {
  return data == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(data), size);
}

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
PALLUX_API bool isTextType(DWORD type);

// Text data in the other form, byte for byte through the ANSI code page (terminators included);
// data of other types as it is.
PALLUX_API std::string textToWide(DWORD type, std::string_view ansi);
PALLUX_API std::string textToAnsi(DWORD type, std::string_view utf16);

// Reads one value in a read transaction. `owner` checks the caller's handle inside it and names
// the row the value belongs to (an error it returns ends the read); `select` selects the type
// and the data, with that row's id and the value's name as parameters 1 and 2.
// ERROR_FILE_NOT_FOUND when no value answers.
using OwnerCheck = std::function<DWORD(Session&, std::int64_t& owner)>;
PALLUX_API DWORD readTypedValue(const char* select, const OwnerCheck& owner,
                                const std::string& name, TypedValue& out);

// How a null buffer is taken: the registry answers it as a question for the size; the spooler
// holds it to the room its caller gave, like any buffer.
enum class NullBuffer { kSizeQuery, kNoRoom };

// Hands data to a caller's buffer of `room` bytes. `needed` is always set to the data's size;
// ERROR_MORE_DATA when the room is smaller (nothing is copied), ERROR_INVALID_PARAMETER for a
// null buffer that would have to take bytes, otherwise the data is copied.
PALLUX_API DWORD copyToBuffer(std::string_view bytes, BYTE* data, DWORD room, DWORD& needed,
                              NullBuffer rule);

}  // namespace pallux::store
