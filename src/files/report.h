// The function-data report: the four figures of the working set as lines of text on pages,
// with the heading on every page, written to a page sink (a printer or a text).
#pragma once

#include <string>

struct PageSink {
    void* ctx = nullptr;
    int lines = 0;                                        // lines per page (L)
    int (*line)(void* ctx, const char* text) = nullptr;   // the next line of the page
    int (*newPage)(void* ctx) = nullptr;                  // 0 when the page break failed
    int (*cancelled)(void* ctx) = nullptr;                // optional: 1 stops the report
};

// Stores the live figure into its record, then writes the report with the page heading
// "    " + name. 1 when it ran to its end; 0 when cancelled, a page break failed, or the sink
// has fewer than two lines per page (nothing is written then).
int printReport(const PageSink& sink, const char* name);

// A sink that collects the lines, one per line of text, pages separated by a form feed.
struct TextReport {
    std::string text;
    int linesPerPage = 60;
};
PageSink textSink(TextReport& report);
