// Which figures plot on the worker pool, and the dispatch to the parallel or one-thread scan.
#include "engine/parallel.h"

#include "engine/workers.h"

// The tests run in order and the first match wins, so a figure with several obstacles reports just
// the earliest one. The null test on the pool must stay ahead of the call to size().
int serialReason(const PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    if (!r.set.pool || r.set.pool->size() <= 1) return kSerialOneThread;
    if (f.julia < 10 || f.julia > 13) return kSerialPlane;
    if (f.penmode != 0) return kSerialPenMode;
    if (f.filter == 18) return kSerialFilter18;
    if (f.defaultflag && !p.inlinepath) return kSerialDefaultFunction;
    if (p.repeatmode) return kSerialRepeat;
    if (f.quarterflag) return kSerialQuarter;
    if (r.fp.armed != kFpAll) return kSerialArming;
    if (!p.inlinepath && (f.iterations < 1 || (f.fastflag && p.fasttest == 0)))
        return kSerialNoLoop;
    if (f.solidflag == 2 && !r.tessactive) return kSerialTesseralResume;
    if (f.solidflag == 1 && (f.code1 == 4 || f.code1 == 5)) return kSerialPixelResume;
    // Both sizes must be whole multiples, 32 across and 24 down: 640 by 480 passes, while 640 by
    // 350 stays serial because 350 % 24 is 14.
    if (f.solidflag == 1 && p.symactive && (f.rsteps % 32 != 0 || f.isteps % 24 != 0)) return kSerialMirrorEdge;
    if (f.rsteps < 2 || f.isteps < 1) return kSerialTooSmall;
    return kParallelOk;
}

const char* serialReasonName(int reason) {
    // Indexed by the SerialReason value, so the order must match the enum. A reason added after
    // kSerialMirrorEdge needs its name here and a new upper bound in the test below.
    static const char* const names[] = {"parallel",   "one thread",     "too small",
                                        "plane type", "pen mode",       "filter 18",
                                        "default function", "repeat mode", "quarter mode",
                                        "exception arming", "no loop",  "tesseral resume",
                                        "pixel resume", "mirror edge"};
    return reason >= 0 && reason <= kSerialMirrorEdge ? names[reason] : "?";
}

namespace {

// The one-thread scan: the driver's run is the only worker.
void scanOnThisThread(PlotRun& r) {
    const int solid = r.p.f.solidflag;
    if (solid == 2)
        tesseral(r);
    else if (solid == 1)
        solidGuess(r);
    else
        lineScan(r);
    r.eval->forget();
}

}  // namespace

int scanPlot(PlotRun& r) {
    int reason = serialReason(r);
    const int solid = r.p.f.solidflag;
    if (reason == kParallelOk) {
        // Tesseral plots go to the pool without a count of pieces; the other two scans are planned
        // first and need at least two.
        if (solid == 2) {
            tesseralParallel(r);
            return kParallelOk;
        }
        if (solid == 1) {
            SolidPlan plan = planSolid(r);
            if (plan.stripes * plan.blocks >= 2) {
                solidGuessParallel(r, plan);
                return kParallelOk;
            }
        } else {
            LinePlan plan = planLines(r);
            if (plan.count >= 2) {
                lineScanParallel(r, plan);
                return kParallelOk;
            }
        }
        // Reached when the plan came to fewer than two pieces, say 1 stripe of 1 block. Replacing
        // kParallelOk keeps the returned reason true to the one-thread scan that follows.
        reason = kSerialTooSmall;
    }
    scanOnThisThread(r);
    return reason;
}
