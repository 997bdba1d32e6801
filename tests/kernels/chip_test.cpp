// The chip parameters: built-in values, the probe on this processor, and the parse of the device
// listing on fixture listings (tests/data/chip/), each written after a completion marker into a
// cache file of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kernels/ktest.hpp"

namespace chip_test_unit {

namespace {

using namespace kt;

using info_fn = std::int32_t (*)(const char*, std::int32_t, const char* const*, const std::int32_t*,
                                 std::int32_t*);
using iskt_fn = std::int32_t (*)(const char*);
using word_fn = std::int32_t (*)();

const char* const kNames[4] = {
    "manufacturer#:", "implementation#:", "ecache-size:", "clock-frequency:"};
const std::int32_t kLens[4] = {14, 16, 12, 16};

std::string fixture_text(const char* name) {
  std::ifstream in(std::string(YLA_TEST_DATA "/chip/") + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cache file: the four-byte marker, then the listing.
class cache_file {
 public:
  cache_file(std::int32_t marker, const std::string& text) {
    path_ = testing::TempDir() + "chip_" + std::to_string(getpid()) + "_" + std::to_string(++n_);
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&marker), 4);
    out << text;
  }
  ~cache_file() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  static inline int n_ = 0;
};

struct params {
  std::int32_t mode, cache, speed;
};
params current() {
  return {*chip_mode_word(),
          *static_cast<std::int32_t*>(hidden::find(YLA_LIB_PATH, "__f___qv_zhr_chip_cache")),
          *static_cast<std::int32_t*>(hidden::find(YLA_LIB_PATH, "__f___qv_zhr_chip_speed"))};
}
void expect_params(params p, std::int32_t mode, std::int32_t cache, std::int32_t speed) {
  EXPECT_EQ(p.mode, mode);
  EXPECT_EQ(p.cache, cache);
  EXPECT_EQ(p.speed, speed);
}

TEST(Chip, BuiltInValuesAndTheProbeOnThisProcessor) {
  auto get = hidden::function<word_fn>(YLA_LIB_PATH, "__f___qv_zhr_get_chip_");
  auto cache = hidden::function<word_fn>(YLA_LIB_PATH, "__f___qv_zhr_get_chip_cache_");
  auto isv9 = hidden::function<word_fn>(YLA_LIB_PATH, "zhr_isv9");
  auto probe = hidden::function<void (*)()>(YLA_LIB_PATH, "__f___qv_zhr_init_chip_mode");
  ASSERT_TRUE(get && cache && isv9 && probe);
  EXPECT_EQ(get(), 1);
  EXPECT_EQ(cache(), 4194304);
  EXPECT_EQ(isv9(), 0);
  probe();  // answers at once: no state register of the kind it asks for
  expect_params(current(), 1, 4194304, 142943750);
}

TEST(Chip, ParseReadsTheFirstProcessorNode) {
  auto info = hidden::function<info_fn>(YLA_LIB_PATH, "zhr_get_cpu_info_file");
  ASSERT_NE(info, nullptr);
  struct {
    const char* file;
    std::int32_t rc, vals[4];
  } cases[] = {
      // The root's clock is never the speed; the node after the processor node is not read.
      {"one_cpu.txt", 0, {0x17, 0x11, 0x800000, 0x17d78400}},
      // Two processor nodes: the first one's values, a later line overriding an earlier one.
      {"two_cpus.txt", 0, {0, 0x14, 0x400000, 0}},
      // No processor node: the last node's values; ffffffff and an oversized value clip.
      {"no_cpu.txt", 0, {2147483647, 0, 2147483647, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    cache_file f(1, fixture_text(c.file));
    std::int32_t vals[4] = {-1, -1, -1, -1};
    EXPECT_EQ(info(f.path(), 4, kNames, kLens, vals), c.rc);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vals[i], c.vals[i]) << "entry " << i;
  }
  // Marker 0 (listing not complete), a file shorter than the marker, no file: -1.
  cache_file open(0, fixture_text("one_cpu.txt"));
  std::int32_t vals[4] = {};
  EXPECT_EQ(info(open.path(), 4, kNames, kLens, vals), -1);
  std::string shortfile = testing::TempDir() + "chip_short_" + std::to_string(getpid());
  std::ofstream(shortfile) << "ab";
  EXPECT_EQ(info(shortfile.c_str(), 4, kNames, kLens, vals), -1);
  std::remove(shortfile.c_str());
  EXPECT_EQ(info("/nonexistent/.Tarvex", 4, kNames, kLens, vals), -1);
}

TEST(Chip, ParametersFollowTheListing) {
  auto iskt = hidden::function<iskt_fn>(YLA_LIB_PATH, "zhr_iskt_file");
  ASSERT_NE(iskt, nullptr);
  const kt::chip_params restore;
  {
    cache_file f(1, fixture_text("one_cpu.txt"));
    EXPECT_EQ(iskt(f.path()), 0);
    expect_params(current(), 2, 8388608, 400000000);
  }
  {
    cache_file f(1, fixture_text("two_cpus.txt"));
    iskt(f.path());
    expect_params(current(), 3, 4194304, 142943750);
  }
  {
    cache_file f(0, fixture_text("one_cpu.txt"));
    iskt(f.path());
    expect_params(current(), 1, 4194304, 142943750);
  }
}

}  // namespace

namespace {

// The cache file decides other processes' block sizes: it is believed only as a regular file of
// this user (or root) that nobody else may write.
TEST(Chip, CacheFileTrustedOnlyWhenOthersCannotWriteIt) {
  using trust_fn = std::int32_t (*)(const char*);
  auto trusted = hidden::function<trust_fn>(YLA_LIB_PATH, "zhr_cache_file_trusted");
  ASSERT_NE(trusted, nullptr);
  char path[] = "/tmp/yla_chip_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string link = std::string(path) + ".link";
  ASSERT_EQ(symlink(path, link.c_str()), 0);
  chmod(path, 0644);
  EXPECT_EQ(trusted(path), 1);
  EXPECT_EQ(trusted(link.c_str()), 0);
  chmod(path, 0666);
  EXPECT_EQ(trusted(path), 0);
  chmod(path, 0664);
  EXPECT_EQ(trusted(path), 0);
  EXPECT_EQ(trusted("/tmp/yla_chip_no_such_file"), 0);
  unlink(link.c_str());
  unlink(path);
}

}  // namespace

}  // namespace chip_test_unit
