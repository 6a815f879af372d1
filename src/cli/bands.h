// The parts the band renderer is made of (cli-internal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/outfile.h"
#include "cli/progress.h"
#include "engine/engine.h"
#include "engine/threadpool.h"
#include "figure/figure.h"
#include "files/codecs.h"

constexpr int kMaxPosterWidth = 65535;
// Bytes of plotted samples held at once when the band height is left to the renderer.
constexpr size_t kBandBudget = size_t(64) << 20;

// BMP and GIF pictures stay within the program's largest picture, the largest its readers take.
constexpr int kMaxIndexedWidth = 6400, kMaxIndexedHeight = 4800;

// The picture size for --size WIDTH: one of the program's picture sizes up to 6400, beyond
// that the width itself with a 4:3 height.
void posterSize(int width, int& w, int& h);
// The figure for a width x height picture: the same centre and width, its height (down the
// region, at the same slant) from the picture's aspect; unchanged when it already has it.
Figure shapedFigure(const Figure& f, int width, int height);
// The figure as a load at a picture of w x h leaves it, from one fitted to oldw columns:
// its plot size scaled with the picture; not to be continued.
Figure fitFigure(const Figure& f, int oldw, int w, int h);
// Rows of piece i (1..n) of a picture of the given height: the first and the count.
void pieceRows(int height, int i, int n, int& first, int& rows);
// The name of frame k of a film written to output: NAME_00001.png, ...
std::string frameName(const std::string& output, int k, int frames);
// Why a figure or palette load failed, in the words of the program's Load command.
std::string loadFailure();
// The window program's warning, on stderr, when the figure file just loaded had damaged deep data.
void warnIfDeepDataDamaged(const char* path);
// The 256 colours picture bytes show with the palette in force.
void shownColours(Rgb out[256]);
// The colours of a frame of a colour-cycling film: the palette in force with the range the
// Left and Right keys turn (startcolor .. endcolor - 1) moved `shift` places up.
void cycledColours(const Figure& f, long shift, Rgb out[256]);
// A row of picture bytes as the RGB colours they show.
void colourRow(const uint8_t* row, int width, const Rgb* table, uint8_t* out);
// sRGB codes in linear light (1.0 = 1 << 24) and back, rounded to the nearest code.
uint32_t linearOf(uint8_t code);
uint8_t codeOfLinear(uint64_t light);
// A check of everything that decides a picture's pixels, so pieces of different pictures
// are never joined.
std::string pictureCheck(const Figure& f, int width, int height, int aa, const Rgb table[256]);

// The figure a picture carries (carried.cpp). Its readable line: centre, width, iterations.
std::string figureSummary(const Figure& f);
// The figure file of the working set with `plotted` as its current figure, at the sizes of
// the figure loaded (a load fits it to the picture again).
std::vector<uint8_t> plottedFigureFile(const Figure& plotted);
// The PNG chunk of a picture of `plotted`: the figure file, the size, samples and colours.
PngText figureChunk(const Figure& plotted, int width, int height, int aa, bool rgb, const Rgb table[256]);
// --save-figure: plottedFigureFile written to path; 0 with `error`.
int writeFigureFile(const std::string& path, const Figure& plotted, std::string& error);
// A PNG plotted again: its size, samples and RGB unless the command line gives its own, and
// its colours in palette slot `slot`.
struct RenderOptions;
void takeCarriedSettings(const PngFigure& carried, RenderOptions& opt);
void installCarriedColours(const PngFigure& carried, int slot);
// A piece of a poster (--tile) as its PNG header and note give it.
struct Piece {
    std::string path;
    int i = 0, n = 0, first = 0, rows = 0, width = 0, height = 0;
    char check[17] = {};
    std::string figure;   // the figure the whole picture carries
    bool rgb = false;
    Rgb table[256] = {};
};
// The note "piece I/N rows FIRST+ROWS of WxH check HEX16"; 0 with `why` when it is not one, or
// its numbers are not those of a piece of one picture (so every count is bounded before use).
int parsePieceNote(const std::string& note, Piece& p, std::string& why);
// The piece's header and note; 1 when it is a piece of the size its note gives.
int readPiece(const std::string& path, Piece& p, std::string& why);

// Rows [first, first + rows) (from the top) of the plot of figure f into a picture of
// width x height, held bottom-up as the engine keeps pictures: row first + r at
// (rows - 1 - r) x stride. 1 when complete, 0 when stopped. The settings (threads, palette
// colours, armed exceptions) are the same for every band.
int plotBand(const Figure& f, int width, int height, int first, int rows, uint8_t* out, size_t stride,
             const PlotSettings& settings);

// Hooks that feed a progress line from the areas a plot shows: rows [top, top + rows) of a
// plot `width` columns wide are `units` of the line's work.
struct ProgressFeed : PlotHooks {
    ProgressLine* line = nullptr;
    int top = 0, rows = 0;
    double width = 0, units = 0, area = 0;
    ProgressFeed(ProgressLine* l, int t, int r, double w, double u) : line(l), top(t), rows(r), width(w), units(u) {}
    void pump() override;
    bool show(int x, int y, int w, int h) override;
};
// The plot's hooks are the feed when the progress line is on.
void feedProgress(PlotSettings& settings, ProgressFeed& feed);

// One picture file: rows [first, first + rows) of the picture of `figure` (fitted to the
// plot picture, aa times the output size each way), made band by band.
struct PictureJob {
    Figure figure;
    int width = 0, height = 0;
    int aa = 1;
    bool rgb = false;            // RGB rows (always with aa > 1)
    bool resume = false;         // an indexed PNG goes on from the rows a stopped run made
    int first = 0, rows = 0;
    int bandRows = 0;            // output rows a band (0: from kBandBudget)
    std::string path;
    PictureKind kind = kPng;
    bool uncompressed = false;
    const Rgb* table = nullptr;
    std::vector<PngText> texts;  // PNG texts: the figure, a piece's note
    ThreadPool* pool = nullptr;  // plot threads (null: this one)
    double deepTolerance = 0;    // deep plots' approximation tolerance (0: exact)
};
// 1 written, 0 not written (error set), -1 interrupted (nothing written).
int makePicture(const PictureJob& job, ProgressLine& progress, std::string& error);
// --resume: the file at job.path is the picture the job makes, complete: a PNG of its size and
// kind carrying the same texts (the figure with its size, samples and colours; a piece's
// note), every row readable.
bool madeBefore(const PictureJob& job);
