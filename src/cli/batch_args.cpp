// The command-line options of posters, films and pieces, and how they fit together.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/bands.h"
#include "cli/batch.h"
#include "cli/render.h"
#include "surfaces/surfaces.h"

namespace {

// Reads the band options one at a time and then judges them together. parseBatchArgument checks a
// value's own form and range and tells the caller how many arguments to skip; checkBatchOptions
// runs on the complete set, since options may come in any order. inBands then decides whether the
// band renderer is needed at all. Errors are handed back as text pointers for the caller to print.
int fail(const char*& error, const char* text) {
    error = text;
    return 0;
}

}  // namespace

int parseBatchArgument(int argc, char** argv, int i, BatchOptions& b, const char*& error) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    // One message for a missing value, the given one for a bad value. The string is static because
    // error keeps pointing into it after the return; the next missing value replaces it.
    auto needs = [&](const char* message) {
        static std::string missing;
        missing = std::string(a) + " needs a value";
        error = v ? message : missing.c_str();
        return -1;
    };
    if (strcmp(a, "--quiet") == 0) {
        b.quiet = true;
        return 1;
    }
    if (strcmp(a, "--resume") == 0) {
        b.resume = true;
        return 1;
    }
    if (strcmp(a, "--aa") == 0) {
        if (!wholeNumber(v, 1, 16, b.aa)) return needs("--aa takes 1 to 16 samples each way");
        return 2;
    }
    if (strcmp(a, "--frames") == 0) {
        if (!wholeNumber(v, 1, 999999, b.frames)) return needs("--frames takes 1 to 999999 frames");
        return 2;
    }
    if (strcmp(a, "--frame") == 0) {
        if (!wholeNumber(v, 1, 999999, b.frame)) return needs("--frame takes a frame number from 1 to 999999");
        return 2;
    }
    if (strcmp(a, "--to") == 0) {
        if (!v) return needs("");
        b.to = v;
        return 2;
    }
    if (strcmp(a, "--zoom") == 0) {
        char* end = nullptr;
        const double z = v ? strtod(v, &end) : 0;
        // The range test is written negated so that NaN fails it too. Trailing text such as "2x"
        // is caught by *end, and an empty value reads as 0, which is below the range.
        if (!v || *end || !(z >= 1e-300 && z <= 1e300)) return needs("--zoom takes a factor from 1e-300 to 1e300");
        b.zoom = z;
        return 2;
    }
    if (strcmp(a, "--cycle") == 0) {
        if (!wholeNumber(v, -235, 235, b.cycle)) return needs("--cycle takes -235 to 235 palette entries a frame");
        return 2;
    }
    if (strcmp(a, "--band-rows") == 0) {
        if (!wholeNumber(v, 1, 1000000, b.bandRows)) return needs("--band-rows takes 1 to 1000000 rows");
        return 2;
    }
    if (strcmp(a, "--tile") == 0) {
        const char* slash = v ? strchr(v, '/') : nullptr;
        // Splits at the first slash: "2/6" gives "2" here and "6" after it. Without a slash the
        // test below fails before either number is read.
        const std::string first = slash ? std::string(v, slash) : "";
        if (!slash || !wholeNumber(first.c_str(), 1, 100000, b.tile) || !wholeNumber(slash + 1, 1, 100000, b.tiles) ||
            b.tile > b.tiles)
            return needs("--tile takes I/N with I from 1 to N");
        return 2;
    }
    if (strcmp(a, "--join") == 0) {
        if (!v) return needs("");
        b.join = v;
        // Starts at 2 for the option and its output, then grows by each piece up to the next
        // argument starting with '-'. "--join out.png a.png b.png --quiet" returns 4. An empty
        // list is accepted here and refused by checkBatchOptions.
        int used = 2;
        while (i + used < argc && argv[i + used][0] != '-') b.pieces.push_back(argv[i + used++]);
        return used;
    }
    return 0;
}

int checkBatchOptions(const RenderOptions& opt, const char*& error) {
    const BatchOptions& b = opt.batch;
    // Joining plots nothing, so the options that shape a plot are refused and the remaining checks
    // are skipped.
    if (b.join) {
        if (opt.output || opt.figure || b.frames || b.tiles || b.aa > 1 || opt.size || b.resume)
            return fail(error, "--join takes only the joined picture and its pieces");
        if (pictureKindOf(b.join) != kPng) return fail(error, "--join writes a PNG picture");
        if (b.pieces.empty()) return fail(error, "--join needs the pieces to join");
        return 1;
    }
    if (!opt.output) return 1;   // the other checks say what is missing
    const PictureKind kind = pictureKindOf(opt.output);
    // An unrecognised name passes through here without a message; only BMP and GIF have these
    // limits.
    if (kind != kPng && kind != kNoPicture) {
        if (opt.size > kMaxIndexedWidth || opt.sizeHeight > kMaxIndexedHeight)
            return fail(error, "BMP and GIF pictures are at most 6400 x 4800 pixels; write a PNG for a larger poster");
        if (b.aa > 1) return fail(error, "--aa writes RGB colours: the picture must be a PNG");
        // A BMP may go with --rgb, so only GIF is refused.
        if (kind == kGif && opt.rgb) return fail(error, "--rgb: a GIF picture is always indexed; write a BMP or a PNG");
        if (b.tiles) return fail(error, "--tile writes PNG pieces: the picture must be a PNG");
    }
    // Comes before the film checks below, which can then take a frame count for granted when one
    // of these options is set.
    if ((b.to || b.zoom > 0 || b.frame || b.cycle) && !b.frames)
        return fail(error, "--to, --zoom, --cycle and --frame belong to a film: give --frames N");
    if (b.to && b.zoom > 0) return fail(error, "a film ends at --to FIGURE2.kv or --zoom FACTOR, not both");
    // Without an end or a colour step every frame would be the same picture.
    if (b.frames && !b.to && !(b.zoom > 0) && !b.cycle)
        return fail(error, "a film needs its end (--to FIGURE2.kv or --zoom FACTOR) or its colours cycling (--cycle STEP)");
    // Outside a film both are 0 by now, so this passes.
    if (b.frame > b.frames) return fail(error, "--frame K must be one of the film's frames");
    if (b.frames && b.tiles) return fail(error, "a film is made of whole frames: --tile does not go with --frames");
    return 1;
}

bool inBands(const RenderOptions& opt) {
    const BatchOptions& b = opt.batch;
    // A single one of these is enough. --resume counts even at an ordinary size, because keeping
    // finished pictures is done in renderInBands.
    return b.aa > 1 || b.frames || b.tiles || b.bandRows || b.resume || opt.size > kColumns || opt.sizeHeight;
}
