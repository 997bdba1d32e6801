// Reaching a library's internal (hidden) routines from a test: the library is loaded by path
// and the routine's address is its symbol-table value plus the library's load address.
#pragma once

namespace hidden {

// Address of the internal function `name` in the shared library at `path` (loaded if needed);
// null when the library or the symbol is not found.
void* find(const char* path, const char* name);

template <class F>
F function(const char* path, const char* name) {
  return reinterpret_cast<F>(find(path, name));
}

}  // namespace hidden
