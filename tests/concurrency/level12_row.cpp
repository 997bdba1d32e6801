// The level-1/2 kernels: a matrix-vector product (plain or transposed by seed) on a shared
// read-only matrix, then a complex dot product, on the caller's own y.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/hidden.hpp"
#include "concurrency/row.hpp"
#include "kernels/level12/level12.hpp"

namespace level12_row_unit {

namespace {

// libyla2_isa lies beside the library this test names.
const std::string& yla2_path() {
  static const std::string path = [] {
    std::string p = YLA_LIB_PATH;
    return p.substr(0, p.rfind('/')) + "/libyla2_isa.so.1";
  }();
  return path;
}

std::vector<unsigned char> level12_row(int seed) {
  static const auto gemv =
      hidden::function<decltype(&__f___qv_pp_dgemv_)>(yla2_path().c_str(), "__f___qv_pp_dgemv_");
  static const auto zdotc =
      hidden::function<decltype(&__f___qv_zdotc_)>(yla2_path().c_str(), "__f___qv_zdotc_");
  static const std::vector<double> a = [] {
    std::vector<double> v(67 * 45);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k % 97) * 0.03125 - 1.5;
    return v;
  }();
  const std::int32_t m = 60 + seed % 7, n = 45, lda = 67, one = 1;
  const char trans = seed % 2 ? 'T' : 'N';
  std::vector<double> x(67, 0.5 + seed), y(67, 1.0 / (seed + 1));
  const double alpha = 1.0 + seed, beta = -0.5;
  gemv(&trans, &m, &n, &alpha, a.data(), &lda, x.data(), &one, &beta, y.data(), &one, 1);
  yla::c16 dot;
  const std::int32_t half = 30;
  zdotc(&dot, &half, reinterpret_cast<const yla::c16*>(y.data()), &one,
        reinterpret_cast<const yla::c16*>(a.data() + seed * 2), &one);
  std::vector<unsigned char> bytes(y.size() * sizeof(double) + sizeof dot);
  std::memcpy(bytes.data(), y.data(), y.size() * sizeof(double));
  std::memcpy(bytes.data() + y.size() * sizeof(double), &dot, sizeof dot);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("level12", level12_row);

}  // namespace level12_row_unit
