// The lanes on AVX2: four interleaved groups of four doubles (built with -mavx2, never with
// fused multiply-add, which would round differently).
#include "engine/kernel_lanes.h"

namespace {
struct Avx2 {
    using R = __m256d;
    using M = __m256d;
    static constexpr int W = 4;
    static R load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, R v) { _mm256_store_pd(p, v); }
    static R set1(double x) { return _mm256_set1_pd(x); }
    static R add(R a, R b) { return _mm256_add_pd(a, b); }
    static R sub(R a, R b) { return _mm256_sub_pd(a, b); }
    static R mul(R a, R b) { return _mm256_mul_pd(a, b); }
    static M nle(R a, R b) { return _mm256_cmp_pd(a, b, _CMP_NLE_UQ); }   // a > b, or NaN
    static M none() { return _mm256_setzero_pd(); }
    static M mor(M a, M b) { return _mm256_or_pd(a, b); }
    static unsigned bits(M a) { return static_cast<unsigned>(_mm256_movemask_pd(a)); }
};
}  // namespace

void lanesAvx2(LaneState& s, const LaneJob& job) { laneKind<Avx2, 4, 12, 12>(s, job); }
