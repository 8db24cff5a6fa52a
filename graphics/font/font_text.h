// Splitting the texts of installed-item values and substitution entries into fields: a field
// ends at any of the delimiters given for it, and delimiters before a field are skipped.
#pragma once

#include <string_view>

namespace pallux::render {

class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  // The next field, empty when none is left.
  std::string_view next(std::string_view delimiters) {
    const std::size_t start = rest_.find_first_not_of(delimiters);
    if (start == std::string_view::npos) {
      rest_ = {};
      return {};
    }
    rest_.remove_prefix(start);
    const std::size_t end = rest_.find_first_of(delimiters);
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
  }

 private:
  std::string_view rest_;
};

}  // namespace pallux::render
