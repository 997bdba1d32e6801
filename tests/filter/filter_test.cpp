// yla_filter_test <filter path> <expected file name>: loads the filter and checks which library
// the definition of an exported entry point comes from.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* h = dlopen(argv[1], RTLD_NOW);
  if (h == nullptr) {
    std::printf("dlopen failed: %s\n", dlerror());
    return 1;
  }
  void* sym = dlsym(h, "__f_size_s2");
  Dl_info info{};
  if (sym == nullptr || dladdr(sym, &info) == 0 || info.dli_fname == nullptr) {
    std::printf("__f_size_s2 not found\n");
    return 1;
  }
  const char* slash = std::strrchr(info.dli_fname, '/');
  const char* file = slash ? slash + 1 : info.dli_fname;
  std::printf("__f_size_s2 resolves into %s (%s)\n", file, info.dli_fname);
  // The definition must work, wherever it comes from.
  using size_fn = int (*)(const unsigned long*);
  const unsigned long d[8] = {0, 3, 5, 0, 0, 0, 1, 1};
  const int n = reinterpret_cast<size_fn>(sym)(d);
  std::printf("SIZE of a 3 by 5 array: %d\n", n);
  return std::strcmp(file, argv[2]) == 0 && n == 15 ? 0 : 1;
}
