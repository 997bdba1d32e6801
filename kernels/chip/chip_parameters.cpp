// The chip parameters of the kernel layer and the probe that can set them.
//
// Two decisions of the kernel layer read the parameters: whether the level-2 kernels take their
// prefetching copy of the loops (chip mode above 1), and how large the blocked GEMM drivers make
// their cache blocks (external-cache size). The built-in values hold from load. The probe can
// replace them with values read from the device-tree listing of the processor node, which one
// child process writes, once per machine, into the cache file /tmp/.Tarvex after a four-byte
// completion marker; later probes, in any process, read the file again.
//
// This processor has no state register of the kind the probe asks for, so zhr_isv9 answers 0
// and the probe returns at once; the probe is not registered as an initialiser either. The
// listing parse is complete all the same and is reached for a named file through
// zhr_get_cpu_info_file and zhr_iskt_file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/chip/chip_parameters.hpp"
#include "kernels/level12/level12.hpp"

namespace {

constexpr std::int32_t kBuiltinMode = 1;
constexpr std::int32_t kBuiltinCache = 4194304;
constexpr std::int32_t kBuiltinSpeed = 142943750;

constexpr const char* kCacheFile = "/tmp/.Tarvex";

// The four properties of the processor node that the parse reads.
const char* iskt_items[4] = {
    "manufacturer#:", "implementation#:", "ecache-size:", "clock-frequency:"};
std::int32_t lens[4];
std::int32_t vals[4];

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

void set_builtin() {
  __atomic_store_n(&__f___qv_zhr_chip_mode, kBuiltinMode, __ATOMIC_RELAXED);
  __atomic_store_n(&__f___qv_zhr_chip_cache, kBuiltinCache, __ATOMIC_RELAXED);
  __atomic_store_n(&__f___qv_zhr_chip_speed, kBuiltinSpeed, __ATOMIC_RELAXED);
}

}  // namespace

// The three parameters, declared internal in chip_parameters.hpp.
std::int32_t __f___qv_zhr_chip_mode = kBuiltinMode;
std::int32_t __f___qv_zhr_chip_cache = kBuiltinCache;
std::int32_t __f___qv_zhr_chip_speed = kBuiltinSpeed;

YLA_INTERNAL std::int32_t __f___qv_zhr_get_chip_(void) {
  return __atomic_load_n(&__f___qv_zhr_chip_mode, __ATOMIC_RELAXED);
}
YLA_INTERNAL std::int32_t __f___qv_zhr_get_chip_cache_(void) {
  return __atomic_load_n(&__f___qv_zhr_chip_cache, __ATOMIC_RELAXED);
}

// The processor state register. This processor has none: the answer is 0.
YLA_INTERNAL std::uint32_t getpsr(void) {
  return 0;
}

// 1 when the processor is the 64-bit-capable kind (top byte of the state register 0xFE).
YLA_INTERNAL std::int32_t zhr_isv9(void) {
  return (getpsr() >> 24) == 0xFE ? 1 : 0;
}

// Which listing command to run: 4 for a release that begins with the digit 4, else 5.
YLA_INTERNAL std::int32_t uname_release(void) {
  struct utsname u;
  uname(&u);
  return u.release[0] == '4' ? 4 : 5;
}

// Scans the cache file at `path` for the properties names[0..count-1] (lens holds their
// lengths) of the first processor node after the root, storing their hexadecimal values into
// vals. Returns -1 when the file cannot be read, is shorter than its marker or is not complete
// (marker 0); 0 otherwise.
YLA_INTERNAL std::int32_t zhr_get_cpu_info_file(const char* path, std::int32_t count,
                                                const char* const* names, const std::int32_t* lens_,
                                                std::int32_t* vals_) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  if (std::ftell(f) < 4) {
    std::fclose(f);
    return -1;
  }
  std::fseek(f, 0, SEEK_SET);
  std::int32_t marker = 0;
  if (std::fread(&marker, 4, 1, f) != 1 || marker == 0) {
    std::fclose(f);
    return -1;
  }
  int nodes = 0;
  bool cpu = false;
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const char* p = skip_space(line);
    if (std::strncmp(p, "Node", 4) == 0) {
      if (cpu) break;
      for (std::int32_t i = 0; i < count; ++i) vals_[i] = 0;
      ++nodes;
    } else if (std::strncmp(p, "device_type:", 12) == 0) {
      if (std::strncmp(skip_space(p + 12), "'cpu'", 5) == 0) cpu = true;
    } else if (nodes >= 2) {
      for (std::int32_t i = 0; i < count; ++i) {
        if (std::strncmp(p, names[i], static_cast<std::size_t>(lens_[i])) != 0) continue;
        // Taken as an unsigned number; 2^31 and above (and overflow) clip to the largest value.
        const unsigned long long v = std::strtoull(skip_space(p + lens_[i]), nullptr, 16);
        vals_[i] = v > 2147483647ULL ? 2147483647 : static_cast<std::int32_t>(v);
        break;
      }
    }
  }
  std::fclose(f);
  return 0;
}

YLA_INTERNAL std::int32_t zhr_get_cpu_info(std::int32_t count, const char* const* names,
                                           const std::int32_t* lens_, std::int32_t* vals_) {
  return zhr_get_cpu_info_file(kCacheFile, count, names, lens_, vals_);
}

// Sets the chip parameters from the cache file at `path` (the built-in values when it cannot be
// read). Always returns 0.
YLA_INTERNAL std::int32_t zhr_iskt_file(const char* path) {
  for (int i = 0; i < 4; ++i) {
    lens[i] = static_cast<std::int32_t>(std::strlen(iskt_items[i]));
    vals[i] = 0;
  }
  if (zhr_get_cpu_info_file(path, 4, iskt_items, lens, vals) == -1) {
    set_builtin();
    return 0;
  }
  std::int32_t mode = 1;
  std::int32_t cache = vals[2];
  std::int32_t speed = vals[3];
  if (vals[1] == 17) {
    mode = 2;
  } else if (vals[1] == 20) {
    mode = 3;
  }
  if (cache == 0) cache = kBuiltinCache;
  if (speed == 0) speed = kBuiltinSpeed;
  __atomic_store_n(&__f___qv_zhr_chip_mode, mode, __ATOMIC_RELAXED);
  __atomic_store_n(&__f___qv_zhr_chip_cache, cache, __ATOMIC_RELAXED);
  __atomic_store_n(&__f___qv_zhr_chip_speed, speed, __ATOMIC_RELAXED);
  return 0;
}

// The cache file at `path` decides other processes' block sizes, so it is believed only when it
// is a regular file (not a link) of this user or root that nobody else may write.
YLA_INTERNAL std::int32_t zhr_cache_file_trusted(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (st.st_uid != geteuid() && st.st_uid != 0) return 0;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

YLA_INTERNAL std::int32_t zhr_iskt(void) {
  if (!zhr_cache_file_trusted(kCacheFile)) {
    set_builtin();
    return 0;
  }
  return zhr_iskt_file(kCacheFile);
}

// The probe. Exactly one process on the machine creates the cache file (O_EXCL) and has a child
// append the listing to it; the marker turns 1 once the child has ended. Every failure leaves
// the built-in values in force.
YLA_INTERNAL void __f___qv_zhr_init_chip_mode(void) {
  set_builtin();
  if (zhr_isv9() == 0) return;
  const int fd = open(kCacheFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) zhr_iskt();
    return;
  }
  const std::int32_t zero = 0;
  [[maybe_unused]] ssize_t w = write(fd, &zero, 4);
  close(fd);
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    const char* command = uname_release() == 4 ? "/usr/etc/unitlist -vp >> /tmp/.Tarvex"
                                               : "/usr/sbin/nodetree -vp >> /tmp/.Tarvex";
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(1);
  }
  wait(nullptr);
  chmod(kCacheFile, 0644);  // readable by all, writable by its owner only
  if (FILE* f = std::fopen(kCacheFile, "r+")) {
    const std::int32_t one = 1;
    std::fwrite(&one, 4, 1, f);
    std::fclose(f);
  }
  zhr_iskt();
}
