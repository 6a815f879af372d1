// The processor's exception status as the vector lanes read and set it (MXCSR), shared by
// the kernels and the formula lanes. Compiled into each lane file's own unnamed namespace.
#pragma once

#include "figure/fpsig.h"

namespace {

// MXCSR status bits of the three exceptions a pixel can lose its colour to.
constexpr unsigned kCsrDivide = 0x04, kCsrOverflow = 0x08, kCsrUnderflow = 0x10;
constexpr unsigned kCsrFaults = kCsrDivide | kCsrOverflow | kCsrUnderflow;

// The compiler may move arithmetic across a plain read or write of the status register, so
// both are volatile asm, and settle() pins the values a check is about: they are computed
// before it, and whatever is computed from them comes after it.
inline unsigned csrFaults() {
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    return csr & kCsrFaults;
}
inline void csrClear() {
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    csr &= ~kCsrFaults;
    asm volatile("ldmxcsr %0" : : "m"(csr));
}
inline void csrRaise(unsigned faults) {
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    csr |= faults & kCsrFaults;
    asm volatile("ldmxcsr %0" : : "m"(csr));
}
template <class T> inline void settleOne(T& v) { asm volatile("" : "+x"(v)); }
template <class... T> inline void settle(T&... v) { (settleOne(v), ...); }
inline int fpBitsOf(unsigned csr) {
    return ((csr & kCsrDivide) ? kFpDivide : 0) | ((csr & kCsrOverflow) ? kFpOverflow : 0) |
           ((csr & kCsrUnderflow) ? kFpUnderflow : 0);
}

}  // namespace
