// Print Function Data: the figure report on the printer, with a small "Printing" box whose
// Cancel stops it; without a printer the report can go to a PDF file instead.
#include <sys/stat.h>

#include <string>

#include "files/files.h"
#include "files/report.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "shell/state.h"

namespace {

enum { kAbortCancel = 2 };

const ControlDef kAbortControls[] = {
    {kCtlStatic, -1, "Sending", 0, 8, 120, 8, 0},
    {kCtlStatic, -1, "Data", 0, 18, 120, 8, 0},
    {kCtlStatic, -1, "to print spooler.", 0, 28, 120, 8, 0},
    {kCtlDefButton, kAbortCancel, "Cancel", 44, 44, 32, 14, 0},
};
const DialogTemplate kAbortDlg = {"ABORTDLG", "Printing", 120, 64, kAbortControls,
                                  int(sizeof kAbortControls / sizeof kAbortControls[0])};

const FileFilter kPdfFilter[1] = {{"PDF files (*.pdf)", "*.pdf"}};

int& abortDialog = shellstate.abortDialog;
int& cancelPrint = shellstate.cancelPrint;

long abortProc(const Message& m) {
    if (m.kind == kMsgCommand || m.kind == kMsgDlgClose) cancelPrint = 1;
    return 0;
}

// Input for the main window is held back while printing, as if the window were disabled;
// everything else, and the "Printing" box, keeps running.
bool mainWindowInput(const Message& m) {
    if (m.window != kMainWindow) return false;
    switch (m.kind) {
    case kMsgCommand: case kMsgKeyDown: case kMsgChar: case kMsgMouseDown: case kMsgMouseUp:
    case kMsgRightDown: case kMsgRightUp: case kMsgMouseMove: case kMsgSysCommand:
    case kMsgMenuSelect: case kMsgMenuHelp: case kMsgFrameClick:
        return true;
    default:
        return false;
    }
}

int pumpAbort(void*) {
    Message m;
    while (!cancelPrint && peekMessage(m)) {
        if (m.kind == kMsgQuit) {
            postMessage(m);
            break;
        }
        if (!mainWindowInput(m)) dispatchMessage(m);
    }
    return cancelPrint;
}

int sinkLine(void*, const char* text) { return printLine(text); }
int sinkPage(void*) { return printNewPage(); }

// Asks for a PDF file to write the report to; "" when the user declines.
std::string askPdfFile() {
    std::string name = "report.pdf";
    int index = 0;
    if (!fileChooseSave("No printer: write the report to a PDF file", kPdfFilter, 1, index, name)) return "";
    const size_t slash = name.rfind('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".pdf";
    struct stat st;
    if (stat(name.c_str(), &st) == 0 &&
        messageBox("File Exists, Replace?", name.c_str(), kBoxOkCancel, kIconInfo) != kAnswerOk)
        return "";
    return name;
}

int printJob() {
    int lines = printLinesPerPage();
    if (lines <= 1) return 0;
    // The printer is opened again for the job itself.
    lines = printLinesPerPage();
    if (lines <= 1) {
        messageBox("Cannot get printer handle...", "Print Function Data", kBoxOk, kIconError);
        return 0;
    }
    if (!printBegin("MyDoc")) {
        messageBox("Printer Trouble:  Unable to proceed!", "Print Function Data", kBoxOk, kIconError);
        return 0;
    }
    cancelPrint = 0;
    abortDialog = dialogCreate(kAbortDlg, abortProc, 0);
    if (!abortDialog) {
        printEnd();
        messageBox("No memory for Abort Box!", "Print Function Data", kBoxOk, kIconError);
        return 0;
    }
    dlgFocus(abortDialog, kAbortCancel);
    PageSink sink;
    sink.lines = lines;
    sink.line = sinkLine;
    sink.newPage = sinkPage;
    sink.cancelled = pumpAbort;
    const int done = printReport(sink, startname.c_str());
    printEnd();
    dialogEnd(abortDialog, 0);
    abortDialog = 0;
    return done;
}

}  // namespace

int printFunctionData() {
    if (printLinesPerPage() > 0) return printJob();
    // No printer is set up: printing nothing without a word would leave the user guessing.
    const std::string pdf = askPdfFile();
    if (pdf.empty() || !printToFile(pdf.c_str())) return 0;
    const int done = printJob();
    printToFile(nullptr);
    return done;
}
