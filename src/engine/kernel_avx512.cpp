// The lanes on AVX-512: interleaved groups of eight doubles, the compare results in mask
// registers (built with -mavx512f, never with fused multiply-add).
#include "engine/kernel_lanes.h"

namespace {
struct Avx512 {
    using R = __m512d;
    using M = __mmask8;
    static constexpr int W = 8;
    static R load(const double* p) { return _mm512_load_pd(p); }
    static void store(double* p, R v) { _mm512_store_pd(p, v); }
    static R set1(double x) { return _mm512_set1_pd(x); }
    static R add(R a, R b) { return _mm512_add_pd(a, b); }
    static R sub(R a, R b) { return _mm512_sub_pd(a, b); }
    static R mul(R a, R b) { return _mm512_mul_pd(a, b); }
    static M nle(R a, R b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLE_UQ); }   // a > b, or NaN
    static M none() { return 0; }
    static M mor(M a, M b) { return static_cast<M>(a | b); }
    static unsigned bits(M a) { return a; }
};
}  // namespace

// Six groups (48 lanes): the 32 vector registers hold their values with room to spare.
void lanesAvx512(LaneState& s, const LaneJob& job) { laneKind<Avx512, 6, 12, 12>(s, job); }
