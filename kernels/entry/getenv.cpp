// GETENV for blank-padded Fortran strings.
//
// GETENV for blank-padded Fortran strings: the name is trimmed (or cut at a NUL), looked up,
// and the value copied blank-padded into the caller's string.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/yla.hpp"

namespace {

void fill_value(char* value, std::int32_t value_len, const char* found) {
  if (value_len <= 0) return;
  std::int32_t i = 0;
  if (found != nullptr)
    for (; i < value_len && found[i] != '\0'; ++i) value[i] = found[i];
  std::memset(value + i, ' ', static_cast<std::size_t>(value_len - i));
}

}  // namespace

YLA_INTERNAL void __f___qv_getenv_(const char* name, char* value, std::int32_t name_len,
                                   std::int32_t value_len) {
  if (name_len <= 0 || name[0] == '\0') {
    fill_value(value, value_len, std::getenv(""));
    return;
  }
  // A NUL within the name ends it where it stands, trailing blanks included.
  if (std::memchr(name + 1, '\0', static_cast<std::size_t>(name_len - 1)) != nullptr) {
    fill_value(value, value_len, std::getenv(name));
    return;
  }
  std::int32_t len = name_len;
  while (len > 0 && name[len - 1] == ' ') --len;
  if (len == 0) {
    fill_value(value, value_len, std::getenv(""));
    return;
  }
  char buffer[256];
  if (len <= 255) {
    std::memcpy(buffer, name, static_cast<std::size_t>(len));
    buffer[len] = '\0';
    fill_value(value, value_len, std::getenv(buffer));
    return;
  }
  // Longer names go to a heap block; without one the variable reads as not set.
  char* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
  if (block == nullptr) {
    fill_value(value, value_len, nullptr);
    return;
  }
  std::memcpy(block, name, static_cast<std::size_t>(len));
  block[len] = '\0';
  const char* found = std::getenv(block);
  std::free(block);
  fill_value(value, value_len, found);
}
