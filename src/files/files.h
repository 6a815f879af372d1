// Files and output: parameter (.kv), palette (.pl), BMP, GIF and PNG picture files, the
// settings file, the housekeeping files, and the failure detail they leave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Failure detail ----------------------------------------------------------------------
// Operations return 1 for success and 0 for failure and leave here what went wrong: a
// numeric code, a file name (kErrFileName) or the interlace refusal (kErrInterlace), and a
// mark the Load command chooses its message by. Beside the code a failure may leave the file
// it concerns and the reason in plain words, which messages show on a second line.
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

// ---- Names -------------------------------------------------------------------------------
// path with everything from its last "." (in the last path component) replaced by ext.
std::string replaceExtension(const std::string& path, const char* ext);
// For reading: path with extension ext, or, when no such file exists, the same name with the
// extension in upper case (pictures made on case-blind systems often end in ".BMP", ".GIF").
std::string existingWithExtension(const std::string& path, const char* ext);

// ---- Parameter files ---------------------------------------------------------------------
struct FileOptions {
    int gif = 0;       // the companion picture is a GIF
    int rgb = 0;       // "BMP RGB": an uncompressed companion BMP
    int dataonly = 0;  // no companion picture; a load reads the current figure only
    int nopicture = 0; // a load reads all four figures but not the companion picture
};
// Writes the four figures of the working set, the picture size and (with regionmode) the
// column tables to path, then the companion picture unless Data Only. Codes 1..17 or the
// picture writer's; a file that was there stays intact when writing fails.
int saveParameterFile(const char* path, const FileOptions& opt);
// Reads a parameter file (with Data Only the current figure alone; with templateload only
// its rendering options) and, unless Data Only, its companion picture. Codes 19..32 or the
// picture reader's; on failure the figures, picture and palette are as they were.
int loadParameterFile(const char* path, const FileOptions& opt);
// 1 when the last full load found a companion picture that was not saved with the figure file
// (a pair left by an older or interrupted save); the figures and the picture are loaded.
int pictureMismatch();
// 1 when the last load found the figures' deep data damaged: they were loaded as the views
// their double corners give.
int deepDataDamaged();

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
int writePng(const char* path);
// The picture step of a load: path's extension becomes ".bmp" (".gif" with gif; ".png" when
// only that file is there) and the picture and its palette (slot 10, made current) replace the
// working ones. A file is read by its content (BMP, GIF or PNG). BMP and PNG failures give
// "34", GIF failures their codes, with the reason; a missing file gives its name; a valid form
// the readers do not take is marked not loadable. Nothing changes on failure.
int loadPictureFile(const char* path, int gif);
// The same for the file at path as it is named.
int loadPictureNamed(const char* path);
// Only the colours of path's ".bmp" become slot 10 (made current); the picture is kept. "35".
int loadPaletteFromPicture(const char* path);
// Reads a GIF file into the picture and its palette (codes 101..115).
int readGif(const char* path);
// The working picture as an 8-bit block: 40-byte header, 256 16-bit palette indices, then
// the picture bytes bottom-up (offset 40 + 2 x 256).
std::vector<uint8_t> pictureIndices();

// ---- Settings and housekeeping files -----------------------------------------------------
// Options kept between runs, the recent-file history (slot 0 the last file) and the figure
// file to open at start.
extern int alertflag, backupflag, warnflag, autosave;
constexpr int kRecentSlots = 6, kRecentSize = 255;  // kRecentSize: a name's slot in the file
extern std::string recentfiles[kRecentSlots];
extern std::string startname;
// Relabels the recent-file menu items (276, 278..281 show slots 1..5); set by the shell.
extern void (*recentMenuRefresh)();

// Reads the settings file; a missing or short file falls back field by field.
void readSettings();
// Writes the 1546-byte settings file (and the names too long for their slots after it); gives
// up silently.
void writeSettings();
// Slot 0 takes name, the others move down one; then the menu is relabelled.
void pushRecent(const std::string& name);

enum HouseFile {
    kSettingsFile,   // $XDG_CONFIG_HOME/korvo/korvo.ini
    kUndoFile,       // $XDG_STATE_HOME/korvo/kundo.kv and the others beside it
    kBackupFile,
    kAutoSaveFile,
    kTempPlotFile,
    kFunctionFile,
    kTitlePalette,   // title.pl and title.kv in the current directory
    kTitleFigure,
};
// The fixed name of a housekeeping file; its folder is created (mode 0700) when missing.
std::string housekeepingPath(HouseFile which);
// Writes the working set to the backup file with the given options (saveParameterFile).
int writeBackup(const FileOptions& opt);
