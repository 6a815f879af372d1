// The choice of kernel for this processor, the kernel stream that feeds the lanes, and the
// batch form of the kernel.
#include <algorithm>

#include "engine/kernel_lanes.h"

void lanesSse2(LaneState& s, const LaneJob& job);
void lanesAvx2(LaneState& s, const LaneJob& job);
void lanesAvx512(LaneState& s, const LaneJob& job);

int kernelSupported(int kind) {
    switch (kind) {
    case kKernelScalar:
    case kKernelSse2:
        return 1;   // every x86-64 processor has SSE2
    case kKernelAvx2:
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    case kKernelAvx512:
        return __builtin_cpu_supports("avx512f") ? 1 : 0;
    default:
        return 0;
    }
}

int kernelBest() {
    return kernelSupported(kKernelAvx512) ? kKernelAvx512
           : kernelSupported(kKernelAvx2) ? kKernelAvx2
                                          : kKernelSse2;
}

const char* kernelName(int kind) {
    switch (kind) {
    case kKernelSse2: return "sse2";
    case kKernelAvx2: return "avx2";
    case kKernelAvx512: return "avx512";
    default: return "scalar";
    }
}

void KernelStream::reset(int kind, int iterations, double bailout) {
    kind_ = kernelSupported(kind) ? kind : kKernelScalar;
    iterations_ = iterations;
    bailout_ = bailout;
    lanes_ = kind_ != kKernelScalar && iterations > 0 && __builtin_isfinite(bailout);
    // With s = sqrt(bailout) >= 2, a z with |z| > s stays beyond the bailout at every later
    // step when |c| <= (bailout - s) / 2 (then |z'| >= |z|^2 - |c| > (bailout + s) / 2 >= s)
    // or when |c| <= s (1 - 1e-6) (then |z'| > |z|^2 - s > s, as s^2 >= 2s), both with a wide
    // margin for rounding: such pixels need the escape test only now and then.
    everyStep_ = bailout < 4;
    if (!everyStep_) {
        const double root = __builtin_sqrt(bailout);
        const double a = (bailout - root) * 0.5, b = root * (1 - 1e-6);
        stayLimit_ = a > b ? a : b;
    }
    // Room for what an evaluator keeps between two drops, so that a fresh stream grows once.
    constexpr std::size_t kRoom = 4096 + 1024;
    px_.clear();
    res_.clear();
    px_.reserve(kRoom);
    res_.reserve(kRoom);
    for (int c = 0; c < 2; c++) {
        queue_[c].clear();
        queue_[c].reserve(c == 0 ? kRoom : 0);
        state_[c].active = 0;
        state_[c].clock = 0;
        state_[c].next = 0;
        state_[c].started = false;
    }
    scalarNext_ = 0;
}

int KernelStream::push(const KernelPixel& q) {
    const int i = static_cast<int>(px_.size());
    push(&q, 1);
    return i;
}

void KernelStream::push(const KernelPixel* q, int n) {
    const int i0 = static_cast<int>(px_.size());
    px_.insert(px_.end(), q, q + n);
    res_.resize(i0 + n);
    for (int k = 0; k < n; k++) res_[i0 + k].count = -1;
    if (!lanes_) return;
    if (everyStep_) {
        for (int k = 0; k < n; k++) queue_[1].push_back(i0 + k);
        return;
    }
    for (int k = 0; k < n; k++) queue_[laneClass(q[k])].push_back(i0 + k);
}

void KernelStream::runLanes(int cls, int until) {
    const LaneJob job{px_.data(), res_.data(), queue_[cls].data(),
                      static_cast<int>(queue_[cls].size()), until, iterations_, bailout_,
                      cls == 1};
    switch (kind_) {
    case kKernelSse2: lanesSse2(state_[cls], job); break;
    case kKernelAvx2: lanesAvx2(state_[cls], job); break;
    default: lanesAvx512(state_[cls], job); break;
    }
}

void KernelStream::runUntil(int i) {
    const unsigned held = csrFaults();
    if (held) csrClear();
    if (lanes_) {
        runLanes(laneClass(px_[i]), i);
    } else {
        for (; scalarNext_ <= i; scalarNext_++)
            scalarPixel(px_[scalarNext_], res_[scalarNext_], iterations_, bailout_);
    }
    if (held) csrRaise(held);
}

void KernelStream::finishAll() {
    const int n = size();
    if (n == 0) return;
    const unsigned held = csrFaults();
    if (held) csrClear();
    if (lanes_) {
        runLanes(0, -1);
        runLanes(1, -1);
    } else {
        for (; scalarNext_ < n; scalarNext_++)
            scalarPixel(px_[scalarNext_], res_[scalarNext_], iterations_, bailout_);
    }
    if (held) csrRaise(held);
}

void KernelStream::drop(int n) {
    if (n <= 0) return;
    px_.erase(px_.begin(), px_.begin() + n);
    res_.erase(res_.begin(), res_.begin() + n);
    scalarNext_ = scalarNext_ > n ? scalarNext_ - n : 0;
    for (int c = 0; c < 2; c++) {
        std::vector<int>& q = queue_[c];
        LaneState& s = state_[c];
        // The queue's pixels below n were all placed (they are done), so they are a prefix.
        const int k = static_cast<int>(std::lower_bound(q.begin(), q.end(), n) - q.begin());
        q.erase(q.begin(), q.begin() + k);
        for (int& v : q) v -= n;
        s.next -= k;
        for (int l = 0; l < kMaxLanes; l++)
            if (s.active >> l & 1) s.idx[l] -= n;
    }
}

void runKernel(int kind, const KernelPixel* px, KernelResult* res, int n, int iterations,
               double bailout, KernelStream* reuse) {
    if (n <= 0) return;
    KernelStream own;
    KernelStream& stream = reuse ? *reuse : own;
    stream.reset(kind, iterations, bailout);
    for (int i = 0; i < n; i++) stream.push(px[i]);
    stream.finishAll();
    for (int i = 0; i < n; i++) res[i] = stream.result(i);
}
