// Decoding a FigureRecord into a figure, with version conversions and range rules; apply,
// which decodes into the live figure; and the figure resets.
#include <algorithm>
#include <cstring>

#include "figure/fpsig.h"
#include "figure/record.h"

namespace {

int notBinaryToZero(int v) { return (v == 0 || v == 1) ? v : 0; }
// A value out of range becomes 0 rather than the nearest bound: with 0 to 26, 27 gives 0, not 26.
int outsideToZero(int v, int lo, int hi) { return (v < lo || v > hi) ? 0 : v; }

// Argument texts of Renormalize figures before version 319 get their "n" marker.
void repairArgText(char* z3) {
    // An empty text becomes "0n" and "5" becomes "5n", so the buffer needs room for three
    // characters. Of the texts with two or three characters, "12" stays because its value is 10 or
    // more, "5h" stays for its h, and "5x" becomes "5n". Longer texts are left alone.
    size_t len = strlen(z3);
    if (len == 0) {
        strcpy(z3, "0n");
    } else if (len == 1) {
        z3[1] = 'n';
        z3[2] = '\0';
    } else if (len <= 3) {
        int value = 0;
        for (size_t i = 0; i < len && z3[i] >= '0' && z3[i] <= '9'; i++) value = value * 10 + (z3[i] - '0');
        if (value < 10 && z3[1] != 'h') z3[1] = 'n';
    }
}

}  // namespace

// Works on a copy of previous, so a field that is not read keeps its earlier value. In a template
// load that covers what the !keep blocks guard, among them the corners, function numbers, texts
// and plot size. The order of the steps matters: conversions for old versions overwrite fields
// decoded above them and use values such as iterations, which must have been read by then.
Figure decodeRecord(const FigureRecord& rec, const Figure& previous, const RecordContext& ctx) {
    Figure f = previous;
    const bool keep = ctx.templateload;
    const int palcolors = ctx.palcolors;

    // The conversions below test this number, and f.version keeps it as stored; it is not raised
    // once an old record has been converted.
    const int v = getI16(rec, off::version);
    f.version = v;

    if (v >= 331) {
        f.auxx = getD(rec, off::auxx);
        f.auxy = getD(rec, off::auxy);
        f.auxflag = getI16(rec, off::auxflag);
    } else {
        f.auxx = f.auxy = 0;
        f.auxflag = 0;
    }
    f.quarterflag = v >= 329 ? getI16(rec, off::quarterflag) : 0;

    if (v >= 327) {
        f.penmode = outsideToZero(getI16(rec, off::penmode), 0, 3);
        f.fastflag = getI16(rec, off::fastflag);
    } else {
        f.penmode = f.fastflag = 0;
    }

    if (v >= 325) {
        f.startcolor = std::max(0, getI16(rec, off::startcolor));
        f.endcolor = getI16(rec, off::endcolor);
        // An end colour below 1 stands for the last palette entry, so 0 with 256 colours gives
        // 255.
        if (f.endcolor < 1) f.endcolor = palcolors - 1;
    } else {
        f.startcolor = 0;
        f.endcolor = palcolors - 1;
    }

    if (v >= 326) {
        f.epsilon2 = getD(rec, off::epsilon2);
        f.filter = outsideToZero(getI16(rec, off::filter), 0, 26);
    } else {
        f.epsilon2 = 0;
        f.filter = 0;
    }

    f.angleflag = outsideToZero(getI16(rec, off::angleflag), 0, 2);
    f.solidflag = outsideToZero(getI16(rec, off::solidflag), 0, 2);
    f.spinflag = notBinaryToZero(getI16(rec, off::spinflag));

    if (!keep) {
        f.cr = getD(rec, off::cr);
        f.ci = getD(rec, off::ci);
        f.cj = getD(rec, off::cj);
        f.ck = getD(rec, off::ck);
    }
    f.hj = getD(rec, off::hj);
    f.hk = getD(rec, off::hk);
    f.splitflag = getI16(rec, off::splitflag);
    f.exclude = getI16(rec, off::exclude);
    // The remainder keeps its sign: 450 becomes 90, but -90 stays -90.
    if (!keep) f.rotation = getI16(rec, off::rotation) % 360;

    f.zlimit = getI16(rec, off::zlimit);
    if (v < 312) {
        f.exclude = -1;
        // Before version 312 epsilon comes from zlimit in thousandths, so a zlimit of 4 gives
        // 0.004.
        f.epsilon = f.zlimit / 1000.0;
    } else {
        f.epsilon = getD(rec, off::epsilon);
    }
    // Written as a negated comparison so that a NaN from the record also ends up as 0.001; a plain
    // epsilon < 0.001 would let it through.
    if (!(f.epsilon >= 0.001)) f.epsilon = 0.001;

    f.evenonly = notBinaryToZero(getI16(rec, off::evenonly));
    if (v < 312) f.splitflag = 0;
    if (v < 317) f.evenonly = 0;

    if (!keep) {
        f.rmax = getD(rec, off::rmax);
        f.rmin = getD(rec, off::rmin);
        f.imax = getD(rec, off::imax);
        f.imin = getD(rec, off::imin);
        f.tessx0 = getI16(rec, off::tessx0);
        f.tessx1 = getI16(rec, off::tessx1);
        f.tessy0 = getI16(rec, off::tessy0);
        f.tessy1 = getI16(rec, off::tessy1);
        if (v < 315) {
            f.rtl = f.rmax;
            f.itl = f.imax;
        } else {
            f.rtl = getD(rec, off::rtl);
            f.itl = getD(rec, off::itl);
        }
        f.deep = rec.deep;   // kept only while it belongs to these corners (deepRegionOf)
        // Function numbers index the 43-entry function table: anything outside it is 0.
        f.fn1 = outsideToZero(getI16(rec, off::fn1), 0, 42);
        f.fn2 = outsideToZero(getI16(rec, off::fn2), 0, 42);
        f.contcr = getD(rec, off::contcr);
        f.contci = getD(rec, off::contci);
        f.contcol = getD(rec, off::contcol);
        f.spare3 = getU16(rec, off::spare3);
        f.arglimit = getD(rec, off::arglimit);
        if (f.arglimit > -1e-7 && f.arglimit < 1e-7) f.arglimit = 0;
        for (int i = 0; i < 6; i++) {
            f.spare1[i] = getD(rec, off::spare1 + 8 * i);
            f.spare2[i] = getD(rec, off::spare2 + 8 * i);
        }
        f.limit = getD(rec, off::limit);
    }

    f.cutoff = getD(rec, off::cutoff);
    f.extraval = getD(rec, off::extraval);
    f.code1 = getI32(rec, off::code1);
    f.invert = notBinaryToZero(getI16(rec, off::invert));
    f.switchflag = outsideToZero(getI16(rec, off::switchflag), 0, 2);
    // Without inversion the three values are not read, and f keeps those of the previous figure.
    if (f.invert == 1) {
        f.Ox = getD(rec, off::Ox);
        f.Oy = getD(rec, off::Oy);
        f.radius = getD(rec, off::radius);
    }

    f.boundflag = notBinaryToZero(getI16(rec, off::boundflag));
    f.convcolor = getI16(rec, off::convcolor);
    if (v < 318) f.convcolor = notBinaryToZero(f.convcolor);

    f.qfactor = getI16(rec, off::qfactor);
    f.decompangle = getI16(rec, off::decompangle);
    f.sliceflag = getI16(rec, off::sliceflag);
    if (!keep) f.si = getD(rec, off::si);
    f.outlinecolor = getI16(rec, off::outlinecolor);
    if (!keep) {
        // The 16-bit field can hold only the low half of a long count. For 100000 that half reads
        // as -31072, and while the field still says so the long count wins. Once the field has
        // been changed to 500, the two disagree and 500 stands.
        f.iterations = getI16(rec, off::iterations);
        // A long count holds while the record's own field still has its low 16 bits.
        if (rec.longiterations > kRecordIterationsMax &&
            int16_t(uint16_t(rec.longiterations)) == f.iterations)
            f.iterations = rec.longiterations;
    }
    f.qflag = getI16(rec, off::qflag);
    if (!keep) {
        getText(rec, off::z3, f.z3, sizeof f.z3);
        getText(rec, off::bailtext, f.bailtext, sizeof f.bailtext);
        getText(rec, off::inittext, f.inittext, sizeof f.inittext);
    }

    f.colorflag = getI16(rec, off::colorflag);
    f.gradflag = getI16(rec, off::gradflag);
    if (!keep) {
        f.fn3 = outsideToZero(getI16(rec, off::fn3), 0, 42);
        f.fn4 = outsideToZero(getI16(rec, off::fn4), 0, 42);
    }

    if (v >= 322) {
        getText(rec, off::formulatext, f.formulatext, sizeof f.formulatext);
    } else {
        // This text survives for version 321 alone, since anything older has formulatext cleared
        // further down. The bailtext and inittext read above are dropped for all versions before
        // 322, so this has to follow those reads.
        getText(rec, off::formulatextOld, f.formulatext, sizeof f.formulatext);
        if (!keep) f.bailtext[0] = f.inittext[0] = '\0';
    }
    f.symmetry = getI16(rec, off::symmetry);

    if (v < 319) {
        f.convlimit = 0.0001;
        // Replaces the values read above with ones derived from the iteration count: 1200
        // iterations give 500 and 256, while 100 give 100 for both.
        f.qfactor = std::min(f.iterations, 500);
        f.decompangle = std::min(f.iterations, 256);
        // A detour that pairs with the next block, which turns 10 back into 3. A 3 from before
        // version 319 therefore comes out as 3 again, and a 10 stored by version 319 becomes 3 as
        // well.
        if (f.colorflag == 3) f.colorflag = 10;
        if (!keep) f.si = 0;
        f.sliceflag = 1;
        f.outlinecolor = -1;
        if (f.qflag) repairArgText(f.z3);
    } else {
        f.convlimit = getD(rec, off::convlimit);
    }

    if (v < 320) {
        // gradflag has to be cleared before the colour codes are mapped, because the mapping sets
        // it again: 2 becomes 0 with gradflag 1, and 4 becomes 1 with gradflag 1.
        f.fn3 = f.fn4 = f.symmetry = f.gradflag = 0;
        if (f.colorflag == 10) {
            f.colorflag = 3;
        } else if (f.colorflag == 2) {
            f.colorflag = 0;
            f.gradflag = 1;
        } else if (f.colorflag == 4) {
            f.colorflag = 1;
            f.gradflag = 1;
        }
        // addflag and multflag are read further down: these are still the previous values.
        if (f.angleflag || f.addflag || f.multflag) f.gradflag = 1;
        // Depends on the final colorflag and gradflag, so it stays last in this block. It also
        // lifts the cap of 500 set above: with 1200 iterations qfactor goes from 500 to 1200.
        if (f.colorflag == 1 && f.gradflag == 0) f.qfactor = f.iterations;
    }
    if (v < 321) f.formulatext[0] = '\0';

    if (!keep) {
        f.aspect = getI16(rec, off::aspect);
        if (v == 325 && f.aspect == 0) f.aspect = 2;
    }
    // -1 is a valid value here and passes unchanged. For versions before 323 the result is
    // overwritten just below with the last palette entry.
    f.biomorph = std::clamp(getI16(rec, off::biomorph), -1, palcolors - 1);

    if (v < 323) {
        if (!keep) {
            f.rotation = 0;
            f.aspect = 1;
        }
        for (int* fn : {&f.fn1, &f.fn2, &f.fn3, &f.fn4})
            if (*fn > 42) *fn = 0;
        f.biomorph = palcolors - 1;
    }
    f.angleonly = v >= 324 ? getI16(rec, off::angleonly) : 0;

    if (!keep) {
        f.regionmode = getI16(rec, off::regionmode);
        f.rsteps = getI16(rec, off::rsteps);
        f.sector = getI16(rec, off::sector);
    }
    if (f.sector > 4) f.sector = 0;

    // endcolor is palcolors - 1 at this point for these versions. With 256 colours, mode 2 gets
    // colours 0 to 63 and mode 1 gets 64 to 255, so the two ranges meet without overlapping.
    if (v < 325 && !keep) {
        if (f.regionmode == 2) {
            f.startcolor = 0;
            f.endcolor = f.endcolor / 4;
        } else if (f.regionmode == 1) {
            f.startcolor = f.endcolor / 4 + 1;
        }
    }

    if (!keep) {
        int w = ctx.storedwidth, h = ctx.storedheight;
        // A stored width of 0 means there is no stored size, and the current picture's size takes
        // its place.
        if (w == 0) {
            w = ctx.picwidth;
            h = ctx.picheight;
        }
        if (f.rsteps > w) f.rsteps = w;
        // A plot wider than half the picture does not fit a sector. At 640 x 480, 320 columns keep
        // the sector and give 240 rows; 400 columns reset it to 0 and give 300 rows.
        if (f.rsteps > w / 2) f.sector = 0;
        f.isteps = w > 0 ? int(int64_t(h) * f.rsteps / w) : 0;
        if (f.isteps > h && f.regionmode != 1 && f.code1 != 4) f.isteps = h;
        f.contbufcol = getI16(rec, off::contbufcol);
    }

    f.degree = getI16(rec, off::degree);
    f.julia = getI16(rec, off::julia);
    f.continueflag = getI16(rec, off::continueflag);
    if (!keep) f.extracolor = getI16(rec, off::extracolor);
    f.defaultflag = notBinaryToZero(getI16(rec, off::defaultflag));
    f.limitflag = getI16(rec, off::limitflag);

    f.addflag = getI16(rec, off::addflag);
    f.multflag = getI16(rec, off::multflag);
    if (v < 318) {
        for (int* flag : {&f.addflag, &f.multflag}) {
            *flag = notBinaryToZero(*flag);
            // Old records hold only on or off, and the value is built from limitflag, which must
            // therefore be decoded first: an "on" with limitflag 2 becomes 3.
            if (*flag) *flag = f.limitflag + 1;
        }
    }

    f.epflag = getI16(rec, off::epflag);
    f.levelflag = getI16(rec, off::levelflag);
    f.setflag = getI16(rec, off::setflag);
    f.bioflag = getI16(rec, off::bioflag);
    f.newflag = getI16(rec, off::newflag);
    if (!keep) {
        f.cx = getD(rec, off::cx);
        f.cy = getD(rec, off::cy);
        f.cz = getD(rec, off::cz);
        f.cw = getD(rec, off::cw);
    }
    f.preflag = getI16(rec, off::preflag);
    f.phflag = getI16(rec, off::phflag);
    f.potmap = getI16(rec, off::potmap);
    if (!keep) {
        getText(rec, off::z, f.z, sizeof f.z);
        getText(rec, off::z2, f.z2, sizeof f.z2);
    }

    // Kept at the end because newflag is decoded late, long after convcolor and boundflag; done
    // any earlier, the test would see the previous figure's newflag.
    if (f.newflag || f.qflag) f.convcolor = f.boundflag = 0;
    return f;
}

// Writes values that decodeRecord derived for an old version back into the record's own fields.
// The version number stays as it is, so decoding the record again takes the same branches. In a
// template load, rtl, itl, si and rotation are skipped, because decoded then holds the previous
// figure's values for them.
void upgradeRecord(FigureRecord& rec, const Figure& decoded, bool templateload) {
    const int v = getI16(rec, off::version);
    if (v < 312) putD(rec, off::epsilon, decoded.zlimit / 1000.0);
    if (v < 315 && !templateload) {
        putD(rec, off::rtl, decoded.rmax);
        putD(rec, off::itl, decoded.imax);
    }
    if (v < 319) {
        put16(rec, off::qfactor, std::min(decoded.iterations, 500));
        if (!templateload) putD(rec, off::si, 0);
        put16(rec, off::sliceflag, 1);
        put16(rec, off::outlinecolor, -1);
    }
    if (v < 323 && !templateload) put16(rec, off::rotation, 0);
    if (v < 327) put16(rec, off::fastflag, 0);
}

RecordContext recordContext() {
    // The values are matched by position, so their order must follow the fields of RecordContext.
    return {templateload != 0, palcolors, storedwidth, storedheight, picwidth, picheight};
}

void apply(FigureRecord& rec) {
    // fig is both the previous figure and the target. decodeRecord fills its own copy, so fig
    // changes in this one assignment, and upgradeRecord needs the new values and comes after it.
    fig = decodeRecord(rec, fig, recordContext());
    upgradeRecord(rec, fig, templateload != 0);
    if (exhandle) fpArmFull();
}

static void refreshAfterReset(int n) {
    // For any other n the reset stays in fig alone: no record is written and the menu is not
    // refreshed.
    if (n < 0 || n > 3) return;
    store(workset.records[n]);
    apply(workset.records[n]);
    if (figureMenuRefresh) figureMenuRefresh();
}

static void defaultRegion(Figure& f) {
    // A region 4 wide and 3 high around the origin; rtl and itl equal rmax and imax, as
    // decodeRecord also sets them for versions before 315.
    f.rmax = 2.0;
    f.rtl = 2.0;
    f.rmin = -2.0;
    f.imax = 1.5;
    f.imin = -1.5;
    f.itl = 1.5;
}

void resetfigure(int n) {
    // Fields are set one by one, so those not named here, such as aspect, rotation and epsilon,
    // keep their live values. A new field needs its own line to take part in the reset.
    Figure& f = fig;
    f.cr = f.ci = 0;
    defaultRegion(f);
    f.convlimit = 0.0001;
    f.limit = f.cutoff = f.extraval = 0;
    f.code1 = 0;
    f.cy = f.cz = f.cw = f.auxx = f.auxy = 0;
    f.evenonly = f.angleflag = 0;
    f.solidflag = 1;
    f.quarterflag = f.auxflag = f.filter = f.penmode = 0;
    f.startcolor = 0;
    f.endcolor = palcolors - 1;
    f.biomorph = -1;
    f.angleonly = 0;
    f.bailtext[0] = f.inittext[0] = f.formulatext[0] = '\0';
    f.gradflag = f.fn3 = f.fn4 = f.symmetry = 0;
    f.qfactor = 150;
    f.sliceflag = 0;
    f.outlinecolor = -1;
    f.spinflag = f.splitflag = 0;
    f.version = kRecordVersion;
    f.defaultflag = f.fn1 = f.fn2 = f.switchflag = f.convcolor = f.addflag = f.multflag = 0;
    f.arglimit = f.cx = f.hj = f.hk = f.cj = f.ck = f.Ox = f.Oy = 0;
    f.boundflag = 0;
    f.zlimit = 4;
    f.iterations = 150;
    f.sector = 0;
    f.rsteps = picwidth;
    f.invert = 0;
    f.degree = 1;
    f.julia = 10;
    f.continueflag = f.extracolor = 0;
    f.limitflag = 2;
    f.epflag = f.levelflag = f.setflag = f.bioflag = f.newflag = f.qflag = f.preflag = f.phflag = 0;
    f.regionmode = 0;
    f.potmap = 2;
    f.colorflag = 0;
    f.z[0] = f.z2[0] = f.z3[0] = '\0';
    refreshAfterReset(n);
}

void resetRanges(int n) {
    // Touches only the region; colours, formulas and plot size stay as they are in fig.
    defaultRegion(fig);
    refreshAfterReset(n);
}
