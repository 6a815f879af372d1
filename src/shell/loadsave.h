// Load and Save with their file choosers and file kinds, the save-changes question, the undo
// and backup files, the recent-file commands, and printing the figure report.
#pragma once

#include <string>

#include "platform/platform.h"

// ---- State -----------------------------------------------------------------------------------
// kCmdLoad while Load runs, kCmdSave while Save runs.
extern int& lastfilecommand;
// The filter last chosen, 1-based in the long Load list and in the Save list.
extern int& loadfilterindex;
extern int& savefilterindex;
// The start text of the Load chooser: the pattern of the kind chosen last.
extern std::string& loadpattern;

// What the chosen file kind asks of the readers and writers; cleared before and after each
// command (templateload of the figure model goes with them).
struct FileKindFlags {
    int gif = 0;         // companion picture is a GIF
    int rgb = 0;         // uncompressed companion BMP
    int dataonly = 0;    // the figure file alone
    int bitmaponly = 0;  // the picture alone
    int png = 0;         // Load: the picture alone is a PNG; Save: the companion picture is one
    int bmppalette = 0;  // only the colours of a BMP
    int palettefile = 0; // a palette file
};
extern FileKindFlags& filekind;

// The file-chooser tables: the long Load list (kLoadKinds kinds), the short one used when no
// drawing window can be opened (its entries 3 to the last), and the Save list.
constexpr int kLoadKinds = 9, kSaveKinds = 5;
extern const FileFilter kLoadFilters[kLoadKinds];
extern const FileFilter kSaveFilters[kSaveKinds];
constexpr int kLoadShortFirst = 2;  // the short list starts at this entry of the long one

// ---- Commands ---------------------------------------------------------------------------------
// Load (kCmdLoad): asks about a changed figure, runs the chooser, reads the chosen kind.
void loadCommand();
// Save (kCmdSave) with the backup after it. The result tells the save-changes question what
// happened.
enum SaveResult { kSaveCancelled = 0, kSaveDone = 1, kSaveFailed = 2 };
SaveResult saveCommand(bool withBackup = true);
// "This function has changed..." with Yes/No/Cancel: the button answered; Yes saves first.
// A save that was tried and failed answers Cancel, so the caller keeps the figure.
int askSaveChanges();
// The undo file with the current kind flags; on success undoname = plotname and "&Undo" is
// enabled. 1 on success; a failure is silent.
int writeUndo();
// Undo (kCmdUndo): the undo file back into the current drawing window.
void undoCommand();
// The backup file; a failure beeps and shows the disk message. 1 on success.
int writeBackupFile();
// After a load that read a picture: what its reader had to say of it (clipped, ended early)
// takes the place of the hot-key line the next time that line is shown (after the command).
void showPictureNote();
// After a figure load: that note, and a picture that was not saved with the figure file (an
// older or interrupted save) is shown, and the user is told so.
void reportPictureMismatch();
// The message of a failed load (Load, Undo, the recent files, the "Q" and "R" keys, the command
// line), chosen by the failure's mark: "Can't load this file." for a file that is not what its
// kind holds (the code in the caption), out of memory, "Can't locate file." with the name, else
// the disk message with the code; the file and the reason on a second line when there is one.
struct LoadMessage {
    std::string text, caption;
};
LoadMessage loadFailureMessage();
// A beep and that message.
void loadFailed();
// Recent-file commands: slot 1..5 of the recent list opened in a new drawing window.
void recentCommand(int slot);
// The recent slot (1..5) a menu command opens, 0 for other commands.
int recentSlot(int id);
// Print Function Data (kCmdPrintData): the report of the current drawing window's figures on the
// printer; without a printer the report can be written to a PDF file. 1 when it ran to its end.
int printFunctionData();

// The Load kind (1-based in the long list) a chosen name is read as: the chosen kind when its
// pattern lists the name's extension (in any case) or the name has none of ours, else the kind
// the extension names (".kv" a figure file with its picture, ".bmp", ".gif" and ".png" the
// picture alone, ".pl" a palette file), unless the short list lacks it.
int loadKindForName(int kind, const std::string& name, bool shortList);
// The chosen name as the figure-file name: ".kv" added to a title without "." first, then the
// extension replaced by ext.
std::string kindFileName(const char* chosen, const char* ext);
// After a successful load: the picture's palette realised (unless a palette file was read),
// the caption and Window-menu item follow plotname (unless only a BMP's colours were read),
// the view repainted.
void showLoaded(bool paletteFile, bool paletteFromBmp);
