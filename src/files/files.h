// Files and output: parameter (.kv), palette (.pl), BMP, GIF and PNG picture files, the
// settings file, the housekeeping files, and the failure detail they leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- Failure detail ----------------------------------------------------------------------
// Operations return 1 for success and 0 for failure and leave here what went wrong: a
// numeric code, a file name (kErrFileName) or the interlace refusal (kErrInterlace), and a
// mark the Load command chooses its message by: not loadable (the file was read but is not
// what its kind holds: damaged, cut short, another kind, not a regular file), not found (no
// such file or folder), out of memory, and none for a failure of the disk or the system.
// Beside the code a failure may leave the file it concerns and the reason in plain words,
// which messages show on a second line.
constexpr int kErrFileName = -1;
constexpr int kErrInterlace = -2;
enum FileMark { kMarkNone = 0, kMarkNotLoadable = 1, kMarkNotFound = 2, kMarkNoMemory = 3 };

int fileErrorCode();
int fileErrorMark();
// The detail text the shell shows: the code ("34"), the file name, or "interlace not supported".
const char* fileErrorDetail();
// The text of a code (the one place codes become text); kErrFileName gives "".
std::string fileErrorText(int code);
// "file: reason" for the second line of a message; "" when the failure left no reason.
std::string fileErrorReason();
// text, with "\n" and fileErrorReason() after it when there is a reason.
std::string withFileErrorReason(const char* text);
void clearFileError();

// ---- State -------------------------------------------------------------------------------
// Everything the files folder keeps between calls: the detail of the last failure, what the
// last figure load found of its picture, the last write's system reason, and the failures and
// pauses tests ask of the writers. resetFileState brings back a fresh process's values.
struct FileState {
    int errcode = 0;
    int errmark = kMarkNone;
    std::string errname, errtext, errfile, errreason;
    int mismatch = 0;                 // pictureMismatch()
    int deepDamaged = 0;              // the last figure load found its deep data damaged
    std::string failFile, failReason; // the system's reason for the last failed disk step
    int failMark = kMarkNone;         // what a failed read means: not found, not a file, disk
    long failBudget = -1;             // failWritesAfter: bytes until writes fail, -1 never
    void (*stepHook)(int step) = nullptr;  // setSaveStepHook
    uint64_t bytesRead = 0;           // bytes the readers took from files (tests bound work by it)
    std::string loadNote;             // pictureLoadNote()
};
extern FileState filestate;
void resetFileState();

// ---- Names -------------------------------------------------------------------------------
// path with everything from its last "." (in the last path component) replaced by ext.
std::string replaceExtension(const std::string& path, const char* ext);
// For reading: path with extension ext, or, when no such file exists, the same name with the
// extension in upper case (pictures made on case-blind systems often end in ".BMP", ".GIF"), or
// in any other case; path with ext when there is none of them.
std::string existingWithExtension(const std::string& path, const char* ext);

// ---- Parameter files ---------------------------------------------------------------------
struct FileOptions {
    int gif = 0;       // the companion picture is a GIF
    int rgb = 0;       // "BMP RGB": an uncompressed companion BMP
    int dataonly = 0;  // no companion picture; a load reads the current figure only
    int nopicture = 0; // a load reads all four figures but not the companion picture
    int png = 0;       // the companion picture is a PNG
};
// Writes the four figures of the working set, the picture size and (with regionmode) the
// column tables to path, then the companion picture unless Data Only. Codes 1..17 or the
// picture writer's; a file that was there stays intact when writing fails.
int saveParameterFile(const char* path, const FileOptions& opt);
// Reads a parameter file (with Data Only the current figure alone; with templateload only
// its rendering options) and, unless Data Only, its companion picture: whichever of the BMP,
// GIF and PNG beside it was saved with it, the kind the options name first. Codes 19..32 or
// the picture reader's; on failure the figures, picture and palette are as they were.
int loadParameterFile(const char* path, const FileOptions& opt);
// 1 when the last full load found a companion picture that was not saved with the figure file
// (a pair left by an older or interrupted save); the figures and the picture are loaded.
int pictureMismatch();
// 1 when the last load found the figures' deep data damaged: they were loaded as the views
// their double corners give.
int deepDataDamaged();
// The warning both programs give for it.
extern const char kDeepDataDamagedWarning[];

// ---- Palette files -----------------------------------------------------------------------
// All 21 palette slots; the name is path with its extension replaced by ".pl".
int savePaletteFile(const char* path);
// Codes 36..38; a failed load leaves the slots read before the failure changed.
int loadPaletteFile(const char* path);

// ---- Pictures ----------------------------------------------------------------------------
// The working picture with the current palette: BMP (RLE8, or uncompressed with rgb), GIF87a,
// or PNG. Codes: BMP 40..43 and 57, GIF 12..19, PNG 40, 43 and 57.
int writeBmp(const char* path, int uncompressed);
int writeGif(const char* path);
// A runner of n jobs: calls job(0) .. job(n - 1), on several threads if it likes, and returns
// when all have ended. writePng compresses the picture's slices with it.
using SliceRunner = std::function<void(int count, const std::function<void(int)>& job)>;
struct PngText;
int writePng(const char* path, const SliceRunner* runner = nullptr, const std::vector<PngText>* texts = nullptr);
// The figure a PNG carries (korvo-render writes one into every PNG): 1 with it read (codes 20
// and 21 with the reason when the picture carries none or a damaged one). loadPngFigure also
// loads it as a figure file without its picture (opt as for loadParameterFile).
struct PngFigure;
int readPngFigure(const char* path, PngFigure& out);
int loadPngFigure(const char* path, PngFigure& out, const FileOptions& opt);
// The bytes of a figure file (Data Only: no companion picture) of the working set.
std::vector<uint8_t> figureFileBytes();
// The picture step of a load: path's extension becomes ".bmp" (".gif" with gif; ".png" when
// only that file is there) and the picture and its palette (slot 10, made current) replace the
// working ones; the picture size is the smallest that holds the picture whole (up to 6400 x
// 4800, beyond which it is clipped). A file is read by its content (BMP, GIF or PNG; one that
// is none of them as the kind its name says). BMP and PNG failures give "34", GIF failures
// their codes, with the reason, marked not loadable; a missing file gives its name. Nothing changes
// on failure.
int loadPictureFile(const char* path, int gif);
// The same for the file at path as it is named.
int loadPictureNamed(const char* path);
// Only the colours of path's ".bmp" become slot 10 (made current); the picture is kept. "35".
int loadPaletteFromPicture(const char* path);
// What the last picture load (alone or with a figure file) has to say besides success, one
// line for the status line: the picture was clipped to the largest size, or its data ended
// early. "" when nothing.
const std::string& pictureLoadNote();
// Reads a GIF file into the picture and its palette (codes 101..115).
int readGif(const char* path);
// The working picture as an 8-bit block: 40-byte header, 256 16-bit palette indices, then
// the picture bytes bottom-up (offset 40 + 2 x 256).
std::vector<uint8_t> pictureIndices();

// ---- Settings and housekeeping files -----------------------------------------------------
// The settings file's record: four options kept between runs (the shell's Alert, Backup, Warn
// and auto-save) and the recent-file history, slot 0 the last file.
constexpr int kRecentSlots = 6, kRecentSize = 255;  // kRecentSize: a name's slot in the file
struct Settings {
    int alertflag = 0, backupflag = 0, warnflag = 0, autosave = 0;
    std::string recentfiles[kRecentSlots];
};
// The settings file's record; a missing or short file falls back field by field (the names
// only come from a complete file). What was not restored of a file that is there (it cannot be
// read, is short or its long names are damaged) is said in `problem` ("" when all was).
Settings readSettings(std::string* problem = nullptr);
// Writes the 1546-byte settings file (and the names too long for their slots after it); gives
// up silently.
void writeSettings(const Settings& settings);
// The longest name the history keeps; a longer one is not kept.
constexpr size_t kLongNameMax = 4096;

// The program's configuration folder: $XDG_CONFIG_HOME/korvo when the variable holds an
// absolute path, else ~/.config/korvo. Every file of it (korvo.ini, engine.conf) is found here.
std::string configFolder();
// Reads the file name of the configuration folder, at most limit bytes; 0 when it cannot be read,
// with "PATH: reason" in `problem` when the file is there (a missing file is no problem).
int readConfigFile(const char* name, std::vector<uint8_t>& out, size_t limit, std::string* problem = nullptr);

// ---- Thread setting ----------------------------------------------------------------------
// Plot threads as the command line and engine.conf give them; 0 means all cores.
constexpr int kMaxThreadSetting = 1024;
// A thread count as typed: decimal digits only, 0 to 1024.
bool threadCountText(const std::string& text, int& threads);
// The value of the first `threads=N` line of an engine.conf text (blanks around the parts,
// '#' comment lines and other keys are ignored): 1 with `threads` set, 0 when the text has no
// such line, -1 with a message in `error` for a bad value.
int parseEngineConf(const std::string& text, int& threads, std::string& error);
// The threads of engine.conf in the configuration folder: 0 without the file or its line, and
// 0 with the message in `error` for a bad value or a file that is there but cannot be read.
int readThreadSetting(std::string& error);

enum HouseFile {
    kSettingsFile,   // $XDG_CONFIG_HOME/korvo/korvo.ini
    kUndoFile,       // $XDG_STATE_HOME/korvo/kundo.kv and the others beside it
    kBackupFile,
    kAutoSaveFile,
    kTempPlotFile,
    kFunctionFile,
    kTitlePalette,   // title.pl and title.kv in the current directory
    kTitleFigure,
    kEngineConfFile, // engine.conf beside korvo.ini
};
// The fixed name of a housekeeping file; its folder is created (mode 0700) when missing.
std::string housekeepingPath(HouseFile which);
// Writes the working set to the backup file with the given options (saveParameterFile).
int writeBackup(const FileOptions& opt);
