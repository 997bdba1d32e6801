#include "common/hidden.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hidden {

namespace {

#if UINTPTR_MAX == 0xFFFFFFFFu
using Ehdr = Elf32_Ehdr;
using Shdr = Elf32_Shdr;
using Sym = Elf32_Sym;
#else
using Ehdr = Elf64_Ehdr;
using Shdr = Elf64_Shdr;
using Sym = Elf64_Sym;
#endif

// The static symbol table of the ELF file at `path`, read once: only the section headers, the
// table and its names are read, not the whole file (a sanitizer build's library is large).
struct symbol_table {
  std::vector<Sym> symbols;
  std::vector<char> names;

  explicit symbol_table(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Ehdr eh{};
    if (!read_at(in, 0, &eh, sizeof eh)) return;
    std::vector<Shdr> sh(eh.e_shnum);
    if (!read_at(in, eh.e_shoff, sh.data(), sh.size() * sizeof(Shdr))) return;
    for (const Shdr& s : sh) {
      if (s.sh_type != SHT_SYMTAB || s.sh_link >= sh.size()) continue;
      symbols.resize(s.sh_size / sizeof(Sym));
      names.resize(sh[s.sh_link].sh_size + 1);  // a terminating zero past the last name
      if (!read_at(in, s.sh_offset, symbols.data(), symbols.size() * sizeof(Sym)) ||
          !read_at(in, sh[s.sh_link].sh_offset, names.data(), names.size() - 1))
        symbols.clear();
      return;
    }
  }

  static bool read_at(std::ifstream& in, std::uint64_t offset, void* to, std::size_t bytes) {
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(to), static_cast<std::streamsize>(bytes)));
  }

  // st_value of `name`, or 0.
  std::uintptr_t value(const char* name) const {
    for (const Sym& sym : symbols)
      if (sym.st_value != 0 && sym.st_name < names.size() &&
          std::strcmp(names.data() + sym.st_name, name) == 0)
        return sym.st_value;
    return 0;
  }
};

void* find_uncached(const char* path, const char* name, const symbol_table& table) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) return nullptr;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  const std::uintptr_t value = table.value(name);
  if (value == 0) return nullptr;
  return reinterpret_cast<void*>(map->l_addr + value);
}

}  // namespace

// Each answer is kept, and each library's symbol table is read once: the tests look the same
// routines up many times (a scoped level cap looks up its hook on every construction).
void* find(const char* path, const char* name) {
  static std::mutex lock;
  static std::map<std::string, void*> known;
  static std::map<std::string, symbol_table> tables;
  const std::string key = std::string(path) + '\n' + name;
  const std::lock_guard<std::mutex> hold(lock);
  if (auto it = known.find(key); it != known.end()) return it->second;
  auto table = tables.find(path);
  if (table == tables.end()) table = tables.try_emplace(path, path).first;
  void* const found = find_uncached(path, name, table->second);
  known.emplace(key, found);
  return found;
}

}  // namespace hidden
