// The failure detail left by the readers and writers, and the text of a code.
#include <cstdio>

#include "files/internal.h"
#include "resources/strings.h"

// Keeps one process-wide record of the last failure: the setters overwrite it, and the getters
// turn it into message text.
FileState filestate;

void resetFileState() { filestate = FileState{}; }

namespace {

// These references stay valid across resetFileState, which assigns into the same object instead of
// replacing it.
int& errcode = filestate.errcode;
int& errmark = filestate.errmark;
std::string& errname = filestate.errname;
std::string& errtext = filestate.errtext;
std::string& errfile = filestate.errfile;
std::string& errreason = filestate.errreason;

}  // namespace

void setFileError(int code, int mark) {
    errcode = code;
    errmark = mark;
    errtext = fileErrorText(code);
    // Drops the previous failure's reason, so setFileReason has to be called after this, not
    // before.
    errfile.clear();
    errreason.clear();
}

void setFileErrorName(const std::string& path) {
    errcode = kErrFileName;
    errmark = kMarkNotFound;
    errname = path;
    errtext = path;
    errfile.clear();
    errreason.clear();
}

void setFileReason(const std::string& file, const std::string& reason) {
    errfile = file;
    errreason = reason;
}

int fileErrorCode() { return errcode; }
int fileErrorMark() { return errmark; }
// The pointer goes stale once errtext is next changed, so copy the text to keep it.
const char* fileErrorDetail() { return errtext.c_str(); }

std::string fileErrorText(int code) {
    if (code == kErrInterlace) return loadString(kStrInterlace);
    if (code == kErrFileName) return "";
    // The longest 32-bit value, -2147483648, takes 12 bytes with its terminator.
    char buf[16];
    snprintf(buf, sizeof buf, "%d", code);
    return buf;
}

std::string fileErrorReason() {
    // A file without a reason also yields nothing.
    if (errreason.empty()) return "";
    return errfile.empty() ? errreason : errfile + ": " + errreason;
}

std::string withFileErrorReason(const char* text) {
    std::string out = text;
    std::string reason = fileErrorReason();
    if (!reason.empty()) out += "\n" + reason;
    return out;
}

// Unlike resetFileState, leaves the write budget, step hook and picture flags alone.
void clearFileError() {
    errcode = 0;
    errmark = kMarkNone;
    errname.clear();
    errtext.clear();
    errfile.clear();
    errreason.clear();
}
