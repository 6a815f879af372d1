// Posters, anti-aliased pictures, zoom films, pieces of a poster and joining them: the work
// korvo-render does in bands of rows, written out as they are done.
#pragma once

#include <vector>

struct RenderOptions;
class ThreadPool;

struct BatchOptions {
    int aa = 1;                   // --aa N: N x N samples a pixel, averaged in linear light
    int frames = 0;               // --frames N (0: no film)
    const char* to = nullptr;     // --to FIGURE2.kv: the film's last figure
    double zoom = 0;              // --zoom F: the film's last region, width / F
    int cycle = 0;                // --cycle STEP: palette entries the colours move a frame
    int frame = 0;                // --frame K: frame K alone (0: every frame)
    int tile = 0, tiles = 0;      // --tile I/N
    const char* join = nullptr;   // --join OUT.png PIECE.png...
    std::vector<const char*> pieces;
    int bandRows = 0;             // --band-rows R (0: from the memory budget)
    bool quiet = false;           // --quiet: no progress line
    bool resume = false;          // --resume: pictures made before by the same run are kept
};

// The option at argv[i] when it is one of these: the number of arguments it takes (0 when
// it is not one, -1 with `error` set when its value is wrong).
int parseBatchArgument(int argc, char** argv, int i, BatchOptions& b, const char*& error);
// The options taken together; 0 with `error` set when they do not fit.
int checkBatchOptions(const RenderOptions& opt, const char*& error);
// The picture is made in bands: beyond the program's picture sizes, anti-aliased, a film,
// a piece, or band rows asked for.
bool inBands(const RenderOptions& opt);
// The figure in force (loaded at its stored size) made in bands; the exit status.
int renderInBands(const RenderOptions& opt, ThreadPool* pool);
// --join; the exit status.
int joinPieces(const RenderOptions& opt);
