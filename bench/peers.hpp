// The libraries our benchmarks run beside ours, opened by their full paths (the sonames may
// resolve to other implementations), and the reference GEMM argument list they share.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>

namespace peers {

constexpr const char* kOpenBlas = "/usr/lib/x86_64-linux-gnu/openblas-serial/libopenblas.so.0";
constexpr const char* kBlis = "/usr/lib/x86_64-linux-gnu/libblis.so.4";
constexpr const char* kRefBlas = "/usr/lib/x86_64-linux-gnu/blas/libblas.so.3";

// The routine `name` of the peer library at `path` (one of the above), which is loaded on the
// first call and stays loaded; null when the library or the routine is not there.
template <class F>
F routine(const char* path, const char* name) {
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  return h == nullptr ? nullptr : reinterpret_cast<F>(dlsym(h, name));
}

// A GEMM with the reference argument list and two hidden lengths, on untyped data.
using gemm_fn = void (*)(const char*, const char*, const std::int32_t*, const std::int32_t*,
                         const std::int32_t*, const void*, const void*, const std::int32_t*,
                         const void*, const std::int32_t*, const void*, void*, const std::int32_t*,
                         std::size_t, std::size_t);

}  // namespace peers
