// Parameter files (.kv): the four figures of the working set, the picture size, the column
// tables with regionmode, and the companion picture.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "figure/record.h"
#include "files/bytes.h"
#include "files/internal.h"
#include "files/picture.h"
#include "files/trailer.h"
#include "surfaces/surfaces.h"

namespace {

constexpr char kMagic[6] = {'K', 'O', 'R', 'V', 'O', 0};

// The longest parameter file: both tables at their largest size, and the trailer.
constexpr size_t kLongestFile = 6 + kRecordSize + 4 + 2 * 12800 + 8 + 2 + 3 * kRecordSize + 3 * 8 + kLongestTrailer;

int& mismatch = filestate.mismatch;
int& deepDamaged = filestate.deepDamaged;

int tableBytes(int version) {
    if (version >= 330) return 12800;
    if (version >= 328) return 4096;
    return 2048;
}

void putDouble(std::vector<uint8_t>& out, double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    for (int i = 0; i < 8; i++) out.push_back(uint8_t(u >> (8 * i)));
}

double readDouble(const uint8_t* p) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; i--) u = (u << 8) | p[i];
    double d;
    memcpy(&d, &u, 8);
    return d;
}

void putTable(std::vector<uint8_t>& out, const int16_t* table) {
    for (int c = 0; c < kColumns; c++) put16le(out, table ? table[c] : 0);
}

void readTable(const uint8_t* p, int bytes, int16_t* table) {
    if (!table) return;
    for (int c = 0; c < bytes / 2 && c < kColumns; c++) table[c] = int16_t(uint16_t(p[2 * c] | p[2 * c + 1] << 8));
}

// A parameter file taken apart; nothing of the program is touched while it is parsed.
struct ParsedFile {
    FigureRecord spare;
    bool hasSize = false;
    int height = 0, width = 0;
    const uint8_t* table1 = nullptr;
    const uint8_t* table2 = nullptr;
    int tbytes = 0;
    bool ended = false;       // the file ended before the figure index
    double figvalue = 0;
    int index = 0;
    FigureRecord others[4];   // by figure number, all but index
    double othervalues[4] = {};
    size_t layoutEnd = 0;     // where the record layout ends and a trailer may begin
};

int parse(const std::vector<uint8_t>& file, bool dataonly, ParsedFile& pf) {
    ByteReader r{file.data(), file.size()};
    uint8_t magic[6];
    if (!r.bytes(magic, 6)) {
        setFileError(19, kMarkNotLoadable);
        return 0;
    }
    if (memcmp(magic, kMagic, 6) != 0) {
        setFileError(20, kMarkNotLoadable);
        return 0;
    }
    if (!r.bytes(pf.spare.bytes, kRecordSize)) {
        setFileError(21, kMarkNotLoadable);
        return 0;
    }
    if (r.s16(pf.height)) {
        if (!r.s16(pf.width)) {
            setFileError(22, kMarkNotLoadable);
            return 0;
        }
        pf.hasSize = true;
    } else {
        r.pos = r.size;
    }
    if (getI16(pf.spare, off::regionmode) != 0) {
        pf.tbytes = tableBytes(getI16(pf.spare, off::version));
        if (!r.has(size_t(pf.tbytes))) {
            setFileError(23, kMarkNotLoadable);
            return 0;
        }
        pf.table1 = r.data + r.pos;
        r.pos += size_t(pf.tbytes);
        if (!r.has(size_t(pf.tbytes))) {
            setFileError(24, kMarkNotLoadable);
            return 0;
        }
        pf.table2 = r.data + r.pos;
        r.pos += size_t(pf.tbytes);
    }
    pf.layoutEnd = file.size();
    if (!r.has(8)) {
        pf.ended = true;
        return 1;
    }
    pf.figvalue = readDouble(r.data + r.pos);
    r.pos += 8;
    if (!r.s16(pf.index)) {
        pf.ended = true;
        return 1;
    }
    pf.layoutEnd = std::min(file.size(), r.pos + 3 * kRecordSize + 3 * 8);
    // An index outside 0..3 cannot name a record: the file's current figure is taken as 0.
    if (pf.index < 0 || pf.index > 3) pf.index = 0;
    if (dataonly) return 1;
    for (int n = 0; n < 4; n++) {
        if (n == pf.index) continue;
        if (!r.bytes(pf.others[n].bytes, kRecordSize)) {
            setFileError(25 + n, kMarkNotLoadable);
            return 0;
        }
    }
    for (int n = 0; n < 4; n++) {
        if (n == pf.index) continue;
        if (!r.has(8)) {
            setFileError(29 + n, kMarkNotLoadable);
            return 0;
        }
        pf.othervalues[n] = readDouble(r.data + r.pos);
        r.pos += 8;
    }
    return 1;
}

const char* companionExtension(const FileOptions& opt) { return opt.png ? ".png" : opt.gif ? ".gif" : ".bmp"; }

int encodeCompanion(const FileOptions& opt, EncodedPicture& pic) {
    if (opt.png) return encodePngPicture(pic);
    return opt.gif ? encodeGifPicture(pic) : encodeBmpPicture(opt.rgb, pic);
}

// The picture a figure file loads with: of the BMP, GIF and PNG beside it (the kind the options
// name first), the first of the size its check records, since a picture of another kind left by
// an older save may stand beside it too. Without a match the first of them there, which the load
// shows as not saved with the figure file; without any, the kind asked for, reported missing.
std::string companionToLoad(const char* path, const FileOptions& opt, const std::vector<TrailerBlock>& blocks) {
    const char* const order[] = {companionExtension(opt), ".bmp", ".gif", ".png"};
    uint64_t checked = 0;
    const bool hasCheck = checkedPictureSize(blocks, checked);
    std::string first;
    for (size_t i = 0; i < std::size(order); i++) {
        if (i > 0 && std::strcmp(order[i], order[0]) == 0) continue;  // the kind asked for, tried first
        const std::string name = existingWithExtension(path, order[i]);
        struct stat st;
        if (stat(name.c_str(), &st) != 0) continue;
        if (!hasCheck || uint64_t(st.st_size) == checked) return name;
        if (first.empty()) first = name;
    }
    return first.empty() ? existingWithExtension(path, order[0]) : first;
}

void refreshMenus() {
    if (figureMenuRefresh) figureMenuRefresh();
}

// The record layout of a figure file for the working set, and where each of its sections ends
// with the code a write cut short there gives.
void figureLayout(std::vector<uint8_t>& out, std::vector<long>& ends, std::vector<int>& codes) {
    const int cur = figurenumber >= 0 && figurenumber < 4 ? figurenumber : 0;
    store(workset.records[cur]);
    auto section = [&](int code) {
        ends.push_back(long(out.size()));
        codes.push_back(code);
    };
    putBytes(out, kMagic, 6);
    section(2);
    putBytes(out, workset.records[cur].bytes, kRecordSize);
    section(3);
    put16le(out, picheight);
    section(4);
    put16le(out, picwidth);
    section(5);
    if (fig.regionmode != 0) {
        putTable(out, coltable1);
        section(6);
        putTable(out, coltable2);
        section(7);
    }
    putDouble(out, workset.figvalue[cur]);
    section(8);
    put16le(out, cur);
    section(9);
    for (int n = 0; n < 4; n++) {
        if (n == cur) continue;
        putBytes(out, workset.records[n].bytes, kRecordSize);
        section(10 + n);
    }
    for (int n = 0; n < 4; n++) {
        if (n == cur) continue;
        putDouble(out, workset.figvalue[n]);
        section(14 + n);
    }
}

// The trailer: the check of the picture saved beside (its bytes, none with Data Only) and the
// figures' deep data.
void figureTrailer(std::vector<uint8_t>& out, const EncodedPicture& pic) {
    std::vector<TrailerBlock> blocks;
    blocks.push_back(pictureCheckBlock(pic.data.data(), pic.data.size()));
    const FigureRecord* const records[4] = {&workset.records[0], &workset.records[1], &workset.records[2],
                                            &workset.records[3]};
    TrailerBlock deep;
    if (deepDataBlock(records, deep)) blocks.push_back(std::move(deep));
    appendTrailer(out, blocks);
}

}  // namespace

std::vector<uint8_t> figureFileBytes() {
    std::vector<uint8_t> out;
    std::vector<long> ends;
    std::vector<int> codes;
    figureLayout(out, ends, codes);
    figureTrailer(out, EncodedPicture());
    return out;
}

int saveParameterFile(const char* path, const FileOptions& opt) {
    std::vector<uint8_t> out;
    std::vector<long> ends;
    std::vector<int> codes;
    figureLayout(out, ends, codes);

    // The picture is encoded first and both files are written in full before either replaces
    // the old one, so a failure anywhere leaves the old pair as it was.
    EncodedPicture pic;
    if (!opt.dataonly && !encodeCompanion(opt, pic)) return 0;
    figureTrailer(out, pic);

    StagedFile kv, picture;
    long done = stageFile(path, out.data(), out.size(), kv);
    if (done != long(out.size())) {
        int code = 1;
        if (done >= 0) {
            code = codes.back();
            for (size_t i = 0; i < ends.size(); i++) {
                if (done < ends[i]) {
                    code = codes[i];
                    break;
                }
            }
        }
        setDiskError(code);
        return 0;
    }
    StagedFile* order[] = {&kv, &picture};
    int count = 1;
    if (!opt.dataonly) {
        const std::string name = replaceExtension(path, companionExtension(opt));
        done = stageFile(name, pic.data.data(), pic.data.size(), picture);
        if (done != long(pic.data.size())) return failedPictureWrite(done, pic);
        count = 2;
    }
    // The figure file goes in first: should the process end before the picture follows, the
    // new figure file's check tells its load that the picture beside it is an older one.
    if (!commitStaged(order, count)) {
        setDiskError(1);
        return 0;
    }
    return 1;
}

int pictureMismatch() { return mismatch; }
int deepDataDamaged() { return deepDamaged; }
const char kDeepDataDamagedWarning[] =
    "The deep-zoom data of this figure file is damaged: its figures are loaded as the views their "
    "double-precision corners give.";

int loadParameterFile(const char* path, const FileOptions& opt) {
    mismatch = 0;
    std::vector<uint8_t> file;
    if (!readWholeFile(path, file, kLongestFile)) {
        setDiskErrorName(path);
        return 0;
    }
    return loadParameterBuffer(file, path, opt);
}

int loadParameterBuffer(const std::vector<uint8_t>& file, const char* path, const FileOptions& opt) {
    mismatch = 0;
    deepDamaged = 0;
    filestate.loadNote.clear();
    const bool dataonly = opt.dataonly != 0;
    ParsedFile pf;
    if (!parse(file, dataonly, pf)) {
        setFileReason(path, fileErrorCode() <= 20 ? "not a figure file" : "the file ends early");
        return 0;
    }
    std::vector<TrailerBlock> blocks;
    readTrailer(file.data(), file.size(), pf.layoutEnd, blocks);
    // The file's current figure is its first record; the others follow by figure number.
    {
        const int first = pf.ended ? 0 : pf.index;
        FigureRecord* records[4];
        for (int n = 0; n < 4; n++) records[n] = n == first ? &pf.spare : &pf.others[n];
        deepDamaged = !readDeepData(blocks, records);
    }

    // The companion picture is decoded before anything changes, so that a missing or damaged
    // picture leaves figures, picture and palette as they were.
    PreparedPicture pic;
    if (!dataonly && !opt.nopicture) {
        const std::string name = companionToLoad(path, opt, blocks);
        if (!preparePicture(name, kindOfName(name), pic) || !placePicture(pic)) return 0;
        // A picture left from an older or interrupted save still loads, and the caller says so.
        mismatch = !pictureBelongs(blocks, pic.fileSize, name);
    }

    copyRecord(workset.spare, pf.spare);
    if (pf.hasSize) {
        storedheight = pf.height;
        storedwidth = pf.width;
        apply(workset.spare);
    }
    if (pf.table1) {
        readTable(pf.table1, pf.tbytes, coltable1);
        readTable(pf.table2, pf.tbytes, coltable2);
    }
    if (!dataonly) figurenumber = pf.ended ? 0 : pf.index;
    if (figurenumber < 0 || figurenumber > 3) figurenumber = 0;
    const int cur = figurenumber;
    if (!pf.ended && !dataonly) {
        for (int n = 0; n < 4; n++) {
            if (n == cur) continue;
            copyRecord(workset.records[n], pf.others[n]);
            workset.figvalue[n] = pf.othervalues[n];
        }
    }
    copyRecord(workset.records[cur], workset.spare);
    workset.figvalue[cur] = pf.figvalue;
    if (pf.ended && !dataonly) {
        // A file of one figure fills all four.
        for (int n = 1; n < 4; n++) {
            copyRecord(workset.records[n], workset.records[0]);
            workset.figvalue[n] = pf.figvalue;
        }
    }
    fig.version = kRecordVersion;

    if (!dataonly) {
        // Bring the other figures up to the current version, their values checked.
        for (int n = 0; n < 4; n++) {
            if (n == cur) continue;
            apply(workset.records[n]);
            roundHyperConstants();
            store(workset.records[n]);
        }
    }
    apply(workset.records[cur]);
    roundHyperConstants();
    fig.version = kRecordVersion;
    refreshMenus();
    return 1;
}

int writeBackup(const FileOptions& opt) { return saveParameterFile(housekeepingPath(kBackupFile).c_str(), opt); }
