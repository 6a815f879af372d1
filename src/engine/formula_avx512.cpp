// The formula lanes on AVX-512 (built with -mavx512f, never with fused multiply-add).
#include "engine/formula_lanes_impl.h"

namespace {
// Eight doubles a vector. A mask here is an 8-bit integer with bit w for lane w, so the mask
// operations are integer ones and bits returns the mask as it is.
struct V512 {
    struct N {
        __m512d v;
    };
    using M = __mmask8;
    static constexpr int W = 8;
    // The address must be a multiple of 64 bytes.
    static N load(const double* p) { return {_mm512_load_pd(p)}; }
    static void store(double* p, N a) { _mm512_store_pd(p, a.v); }
    static N k(double x) { return {_mm512_set1_pd(x)}; }
    // The sign is flipped through integer casts because the bitwise operations on packed doubles
    // need AVX-512DQ, while this build enables only the foundation set.
    static N neg(N a) { return {_mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull))))}; }
    static N abs(N a) { return {_mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(0x7fffffffffffffffll)))}; }
    // The mask 0xFF selects all eight lanes, so none is zeroed.
    static N sqrt(N a) { return {_mm512_maskz_sqrt_pd(0xFF, a.v)}; }
    static M gt(N a, N b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ); }
    static M lt(N a, N b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ); }
    static M le(N a, N b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ); }
    static M eq(N a, N b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ); }
    static M none() { return 0; }
    static M mor(M a, M b) { return static_cast<M>(a | b); }
    static M mand(M a, M b) { return static_cast<M>(a & b); }
    // ~a is widened to int and has high bits set; the and with the 8-bit b clears them. With a =
    // 0x0F and b = 0x3C the result is 0x30.
    static M mandn(M a, M b) { return static_cast<M>(~a & b); }   // b and not a
    static N blend(M m, N a, N b) { return {_mm512_mask_mov_pd(b.v, m, a.v)}; }   // m ? a : b
    static N rootAbove(N s, double tiny) { return blend(gt(s, k(tiny)), sqrt(s), k(0)); }
    static unsigned bits(M a) { return a; }
};
inline V512::N operator+(V512::N a, V512::N b) { return {_mm512_add_pd(a.v, b.v)}; }
inline V512::N operator-(V512::N a, V512::N b) { return {_mm512_sub_pd(a.v, b.v)}; }
inline V512::N operator*(V512::N a, V512::N b) { return {_mm512_mul_pd(a.v, b.v)}; }
inline V512::N operator/(V512::N a, V512::N b) { return {_mm512_div_pd(a.v, b.v)}; }
}  // namespace

// The same group counts as on AVX2 give twice the lanes: 32 in complex mode, 16 in hypercomplex
// mode, or 8 there with the convergence test, which uses one group.
void formulaLanesAvx512(FormulaLanes& s, const FormulaJob& job) { formulaKind<V512, 4, 2, 4>(s, job); }
