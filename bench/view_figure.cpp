// Writes a figure file (data only) of a Mandelbrot view at 1024x768 for korvo-render:
//   view_figure OUT.kv RMIN RMAX IMIN IMAX ITERATIONS [SCAN]
// SCAN: 0 line by line (default), 1 solid guessing, 2 tesseral.
#include <cstdio>
#include <cstdlib>

#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: view_figure OUT.kv RMIN RMAX IMIN IMAX ITERATIONS [SCAN]\n");
        return 1;
    }
    headlessReset();
    exhandle = 1;
    fpArmFull();
    if (!startSurfaces() || !setPictureSize(1024)) {
        std::fprintf(stderr, "view_figure: no 1024x768 picture\n");
        return 1;
    }
    figurenumber = 0;
    setStartupFigure();
    fig.rmin = std::atof(argv[2]);
    fig.rmax = std::atof(argv[3]);
    fig.imin = std::atof(argv[4]);
    fig.imax = std::atof(argv[5]);
    fig.rtl = fig.rmax;
    fig.itl = fig.imax;
    fig.iterations = std::atoi(argv[6]);
    fig.rsteps = picwidth;
    fig.isteps = picheight;
    fig.solidflag = argc == 8 ? std::atoi(argv[7]) : 0;
    fig.fastflag = 1;
    switchSlot(0);
    realisePalette(0);
    store(workset.records[0]);
    apply(workset.records[0]);
    int ok = saveParameterFile(argv[1], FileOptions{0, 0, 1});
    releaseSurfaces();
    if (!ok) {
        std::fprintf(stderr, "view_figure: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
