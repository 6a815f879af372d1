// The lanes on SSE2: four interleaved groups of two doubles.
#include "engine/kernel_lanes.h"

namespace {
// Maps the lane engine's vector operations onto SSE2 registers, two pixels to each.
struct Sse2 {
    using R = __m128d;
    using M = __m128d;
    static constexpr int W = 2;
    // Faults unless p is 16-byte aligned; group offsets of W doubles keep that.
    static R load(const double* p) { return _mm_load_pd(p); }
    static void store(double* p, R v) { _mm_store_pd(p, v); }
    static R set1(double x) { return _mm_set1_pd(x); }
    static R add(R a, R b) { return _mm_add_pd(a, b); }
    static R sub(R a, R b) { return _mm_sub_pd(a, b); }
    static R mul(R a, R b) { return _mm_mul_pd(a, b); }
    // The NaN case marks overflowed lanes for replay.
    static M nle(R a, R b) { return _mm_cmpnle_pd(a, b); }   // a > b, or either NaN
    static M none() { return _mm_setzero_pd(); }
    static M mor(M a, M b) { return _mm_or_pd(a, b); }
    static unsigned bits(M a) { return static_cast<unsigned>(_mm_movemask_pd(a)); }
};
}  // namespace

// Eight lanes; blocks and stretches are both 8 steps, so S is 1 and replays start from the block's
// start.
void lanesSse2(LaneState& s, const LaneJob& job) { laneKind<Sse2, 4, 8, 8>(s, job); }
