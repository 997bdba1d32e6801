#include "common/hidden.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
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

// st_value of `name` in the static symbol table of the ELF file at `path`, or 0.
std::uintptr_t symbol_value(const char* path, const char* name) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Ehdr)) return 0;
  const auto* eh = reinterpret_cast<const Ehdr*>(file.data());
  const auto* sh = reinterpret_cast<const Shdr*>(file.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_SYMTAB) continue;
    const char* strtab = file.data() + sh[sh[i].sh_link].sh_offset;
    const auto* sym = reinterpret_cast<const Sym*>(file.data() + sh[i].sh_offset);
    const std::size_t n = sh[i].sh_size / sizeof(Sym);
    for (std::size_t k = 0; k < n; ++k)
      if (sym[k].st_value != 0 && std::strcmp(strtab + sym[k].st_name, name) == 0)
        return sym[k].st_value;
  }
  return 0;
}

void* find_uncached(const char* path, const char* name) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) return nullptr;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  const std::uintptr_t value = symbol_value(path, name);
  if (value == 0) return nullptr;
  return reinterpret_cast<void*>(map->l_addr + value);
}

}  // namespace

// Each answer is kept: the tests look the same routines up many times (a scoped level cap looks
// up its hook on every construction), and each first look reads the whole library file.
void* find(const char* path, const char* name) {
  static std::mutex lock;
  static std::map<std::string, void*> known;
  const std::string key = std::string(path) + '\n' + name;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (auto it = known.find(key); it != known.end()) return it->second;
  }
  void* const found = find_uncached(path, name);
  const std::lock_guard<std::mutex> hold(lock);
  known.emplace(key, found);
  return found;
}

}  // namespace hidden
