// The figure report: every line for a fixture working set against a checked-in text, the
// heading on every page, skipped figures, and stopping.
#include "files/report.h"

#include "../comma_locale.h"
#include "fixture.h"

namespace {

// Runs printReport over a small working set and checks the lines it sends to a sink.
// fixtureFigures fills the shared fig twice: figure 2 is stored into its record, and figure 0
// stays live. TextReport gathers the whole output as one text for comparison with report.txt,
// while Pages keeps the lines of each page apart and can cancel the run. The locale tests reuse
// the same figures and the same expected text.
class Report : public FilesTest {
protected:
    // Figure 0 with most options on, figure 2 with a long formula name, 1 and 3 empty.
    void fixtureFigures() {
        // Figure 2 has to be finished and stored before figure 0 is begun, because both are built
        // in the one shared fig.
        apply(workset.records[2]);
        setText(fig.z, "p7; a formula name long enough to need its own line of the report, 70");
        setText(fig.z2, "z2 text");
        setText(fig.z3, "3");
        fig.code1 = 7;
        fig.spinflag = 1;
        fig.julia = 13;
        fig.cx = 0.5, fig.cy = -0.25, fig.cz = 0.125, fig.cw = 1e-10;
        fig.solidflag = 1;
        fig.colorflag = 0;
        fig.limitflag = 8;
        fig.iterations = 2000;
        store(workset.records[2]);

        // Loading record 0 replaces the values just set for figure 2, so only the fields assigned
        // below differ from the empty record.
        apply(workset.records[0]);
        setText(fig.z, "p0; z^2+c");
        setText(fig.inittext, "z=pixel");
        setText(fig.z3, "2");
        fig.arglimit = 1.5;
        fig.startcolor = 3;
        fig.endcolor = 200;
        fig.fn1 = 3, fig.fn2 = 5, fig.fn3 = 7, fig.fn4 = 42;
        fig.limit = 0.5, fig.si = 0.25;
        fig.julia = 11;
        fig.cr = 0.25, fig.ci = -0.5, fig.cj = 0, fig.ck = 0;
        fig.rmin = -2, fig.imax = 1.5, fig.rtl = 1, fig.itl = 1.5, fig.rmax = 1, fig.imin = -1.5;
        fig.hj = 0.1, fig.hk = 0;
        fig.rsteps = 640, fig.sector = 2, fig.iterations = 100, fig.zlimit = 4;
        fig.cutoff = 0.5;
        fig.limitflag = 2;
        fig.bioflag = 1, fig.boundflag = 1, fig.levelflag = 2, fig.setflag = 1, fig.qflag = 1;
        fig.convlimit = 0.0001;
        fig.fastflag = 1, fig.symmetry = 3, fig.filter = 5;
        fig.preflag = 2, fig.decompangle = 8, fig.angleonly = 1;
        fig.phflag = 1, fig.convcolor = 1, fig.solidflag = 2, fig.outlinecolor = 12, fig.splitflag = 1;
        fig.sliceflag = 1;
        fig.invert = 1, fig.radius = 1, fig.Ox = 0.5, fig.Oy = -0.5;
        fig.colorflag = 3, fig.qfactor = 20, fig.gradflag = 1;
        figurenumber = 0;  // live; the report stores it first
    }
};

// The list begins with one empty page, so pages.back() is valid for lines that arrive before any
// newPage call.
struct Pages {
    std::vector<std::vector<std::string>> pages{1};
    int lines = 60;
    int stopAfter = -1;  // cancel once this many lines are out
    int count = 0;
};

// The sink keeps a pointer to p, so p must outlive the report. The page length is copied here, so
// p.lines must be set before this call; stopAfter is read on each poll.
PageSink pageSink(Pages& p) {
    PageSink s;
    s.ctx = &p;
    s.lines = p.lines;
    s.line = [](void* c, const char* text) {
        auto* p = static_cast<Pages*>(c);
        p->pages.back().push_back(text);
        p->count++;
        return 1;
    };
    s.newPage = [](void* c) {
        static_cast<Pages*>(c)->pages.emplace_back();
        return 1;
    };
    s.cancelled = [](void* c) {
        auto* p = static_cast<Pages*>(c);
        // With stopAfter 10, counts 0 to 9 let the report go on and count 10 cancels it. The
        // default of -1 fails the first test, so it never cancels.
        return p->stopAfter >= 0 && p->count >= p->stopAfter ? 1 : 0;
    };
    return s;
}

TEST_F(Report, LinesOfTheFixtureFigures) {
    fixtureFigures();
    TextReport text;
    // A page this long keeps the report on one page, so no repeated heading gets into the compared
    // text.
    text.linesPerPage = 1000;
    ASSERT_EQ(printReport(textSink(text), "/home/u/fixture.kv"), 1);
    auto want = readFile(std::string(KORVO_TEST_DATA) + "/files/report.txt");
    EXPECT_EQ(text.text, std::string(want.begin(), want.end()));
    // On a mismatch the actual text is kept, so it can be compared with report.txt by a diff tool.
    if (HasFailure()) writeFile("/tmp/korvo-report.actual.txt", std::vector<uint8_t>(text.text.begin(), text.text.end()));
}

// Under a comma locale the report is the same, numbers with a dot: it reads back into the
// dialogs and matches korvo-render's.
class ReportLocale : public Report, public ::testing::WithParamInterface<const char*> {
protected:
    // setlocale changes the whole process, so the C locale is put back before the base clean-up
    // and before later tests run.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        Report::TearDown();
    }
};

TEST_P(ReportLocale, NumbersAreWrittenWithADot) {
    USE_COMMA_LOCALE(GetParam());
    // The expected file is the one used under the C locale, so a single 0,5 in place of 0.5 fails
    // the comparison.
    fixtureFigures();
    TextReport text;
    text.linesPerPage = 1000;
    ASSERT_EQ(printReport(textSink(text), "/home/u/fixture.kv"), 1);
    auto want = readFile(std::string(KORVO_TEST_DATA) + "/files/report.txt");
    EXPECT_EQ(text.text, std::string(want.begin(), want.end()));
}

INSTANTIATE_TEST_SUITE_P(CommaLocales, ReportLocale, COMMA_LOCALES, commaLocaleName);

TEST_F(Report, EveryPageStartsWithTheHeading) {
    fixtureFigures();
    // The run on one long page is the reference: without its three heading lines it gives the body
    // that every paged run must reproduce.
    Pages one;
    one.lines = 1000;
    ASSERT_EQ(printReport(pageSink(one), "name.kv"), 1);
    ASSERT_EQ(one.pages.size(), 1u);
    const std::vector<std::string> heading = {"", "", "    name.kv"};
    std::vector<std::string> body(one.pages[0].begin() + 3, one.pages[0].end());

    // With 5 lines a page holds the three heading lines and 2 body lines; with 12 it holds 9, with
    // 17 it holds 14. Every page but the last must be full, and the joined bodies show that no
    // line is lost or repeated at a break.
    for (int lines : {5, 12, 17}) {
        Pages paged;
        paged.lines = lines;
        ASSERT_EQ(printReport(pageSink(paged), "name.kv"), 1) << lines;
        std::vector<std::string> rest;
        for (size_t k = 0; k < paged.pages.size(); k++) {
            const auto& page = paged.pages[k];
            ASSERT_GE(page.size(), 3u) << lines;
            EXPECT_EQ(std::vector<std::string>(page.begin(), page.begin() + 3), heading) << lines << " page " << k;
            if (k + 1 < paged.pages.size()) {
                EXPECT_EQ(page.size(), size_t(lines)) << lines << " page " << k;
            }
            rest.insert(rest.end(), page.begin() + 3, page.end());
        }
        EXPECT_EQ(rest, body) << lines;
    }
}

TEST_F(Report, FiguresWithoutTextsAreSkipped) {
    apply(workset.records[0]);
    setText(fig.z, "p0; z^2+c");
    figurenumber = 0;
    Pages p;
    ASSERT_EQ(printReport(pageSink(p), "x"), 1);
    int figures = 0;
    // rfind with position 0 is a prefix test. A line counts as a figure only if it starts with the
    // Type label and also contains Arg:.
    for (auto& l : p.pages[0]) figures += l.rfind("    Type:", 0) == 0 && l.find("Arg:") != std::string::npos;
    EXPECT_EQ(figures, 1);

    // The reserved value at offset 338 alone keeps a figure in the report.
    put16(workset.records[3], off::reserved338, 1);
    Pages q;
    ASSERT_EQ(printReport(pageSink(q), "x"), 1);
    figures = 0;
    for (auto& l : q.pages[0]) figures += l.rfind("    Type:", 0) == 0 && l.find("Arg:") != std::string::npos;
    EXPECT_EQ(figures, 2);
}

TEST_F(Report, CancelStopsAndTooShortPagesPrintNothing) {
    fixtureFigures();
    Pages p;
    p.stopAfter = 10;
    EXPECT_EQ(printReport(pageSink(p), "x"), 0);
    // Exactly ten lines means the cancel check is made before an eleventh line is sent.
    EXPECT_EQ(p.count, 10);

    Pages tiny;
    // One line cannot hold the three-line heading, so the report must fail before it sends
    // anything.
    tiny.lines = 1;
    EXPECT_EQ(printReport(pageSink(tiny), "x"), 0);
    EXPECT_EQ(tiny.count, 0);
}

}  // namespace
