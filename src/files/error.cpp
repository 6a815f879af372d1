// The failure detail left by the readers and writers, and the text of a code.
#include <cstdio>

#include "files/internal.h"
#include "resources/strings.h"

namespace {

int errcode = 0;
int errmark = kMarkNone;
std::string errname;
std::string errtext;

}  // namespace

void setFileError(int code, int mark) {
    errcode = code;
    errmark = mark;
    errtext = fileErrorText(code);
}

void setFileErrorName(const std::string& path) {
    errcode = kErrFileName;
    errmark = kMarkNotFound;
    errname = path;
    errtext = path;
}

int fileErrorCode() { return errcode; }
int fileErrorMark() { return errmark; }
const char* fileErrorDetail() { return errtext.c_str(); }

std::string fileErrorText(int code) {
    if (code == kErrInterlace) return loadString(kStrInterlace);
    if (code == kErrFileName) return "";
    char buf[16];
    snprintf(buf, sizeof buf, "%d", code);
    return buf;
}

void clearFileError() {
    errcode = 0;
    errmark = kMarkNone;
    errname.clear();
    errtext.clear();
}
