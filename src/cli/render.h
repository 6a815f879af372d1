// korvo-render: plots a figure file's current figure, or the start-up default figure, the
// way New Plot does right after start-up, and writes the picture with the palette in force.
#pragma once

#include <string>

#include "cli/batch.h"

enum RenderExit { kRenderOk = 0, kRenderBadArguments = 1, kRenderBadInput = 2, kRenderNotWritten = 3 };

// --palette FILE.pl[:SLOT] or builtin:SLOT: a palette file's slot, or a slot as the program
// starts (no file).
struct PaletteChoice {
    std::string file;
    int slot = 0;
    bool builtin = false;
};

struct RenderOptions {
    const char* figure = nullptr;   // FIGURE.kv, or null for the default figure
    const char* output = nullptr;   // PICTURE.bmp, .gif or .png
    const char* palette = nullptr;  // --palette as given
    PaletteChoice colours;          // what it chooses
    const char* saveFigure = nullptr;  // --save-figure FIGURE.kv: the figure as plotted
    const char* picture = nullptr;  // a picture loaded as the Load of a picture does, written without a plot
    int size = 0;                   // picture width asked for (0: the file's stored size)
    int sizeHeight = 0;             // --size WIDTHxHEIGHT: the height (0: from the width)
    int thumbnail = 0;              // a PNG thumbnail fitting this square (0: none)
    int threads = 0;                // plot threads (0: usableThreads())
    bool rgb = false;               // uncompressed BMP, RGB PNG
    bool report = false;            // the figure report on stdout
    bool progress = false;          // progress on stderr
    BatchOptions batch;             // posters, films, pieces
    // A view given on the command line: centre and width as decimal text of any length.
    const char* centre[2] = {nullptr, nullptr};
    const char* width = nullptr;
    int iterations = 0;             // 0: the figure's own
    double blaTolerance = 0;        // --bla-tolerance E: deep stretches' tolerance (0: exact)
};

// --center RE IM, --width W, --iterations N, --bla-tolerance E (deepview.cpp): consumes the option at argv[i] and
// returns how many words it took, 0 when it is none of them, -1 with `error` when it is bad.
int parseViewArgument(int argc, char** argv, int i, RenderOptions& opt, const char*& error);
// Re-centres the loaded figure on the command line's view and sets its iterations.
void applyView(const RenderOptions& opt);

// Parses the command line; 0 with a one-line message in `error` when it is not usable.
int parseRenderArguments(int argc, char** argv, RenderOptions& opt, const char*& error);
// Does the work; the exit status. Messages go to stderr, the report to stdout.
int render(const RenderOptions& opt);
// parseRenderArguments and render, with the usage line on bad arguments.
int renderMain(int argc, char** argv);

// --palette's text; 0 with `error` when it names no slot.
int parsePaletteArgument(const char* text, PaletteChoice& out, const char*& error);
// Loads the palette file (when one is named) and makes the slot current; 0 with `error`.
int choosePalette(const PaletteChoice& choice, std::string& error);

// The CPUs the process may run on (its affinity), at most SLURM_CPUS_PER_TASK when that is set.
int usableThreads();

// A whole decimal number in lo..hi, the whole text: 1 with it in out.
bool wholeNumber(const char* text, int lo, int hi, int& out);
