// The printed report through the Qt backend into a PDF file, read back as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../comma_locale.h"
#include "figure/figure.h"
#include "files/files.h"
#include "shell/loadsave.h"
#include "shell/shell.h"

namespace {

// Runs pdftotext through the shell, with "-" sending the text to standard output, and collects it
// in blocks until end of file. The path stands in single quotes, so it must not hold one itself.
// If the pipe fails or nothing can be read the result is empty, and the callers' searches for
// expected text then fail.
std::string pdfText(const std::string& pdf) {
    std::string cmd = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(ReportPdf, TheReportReadsBackFromThePdfFile) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is missing";
    // Qt picks its platform plugin at start-up, so this must precede platformStart; "offscreen"
    // needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char arg0[] = "loadsave_pdf_test";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    ASSERT_EQ(platformStart(argc, argv), 1);

    char tmpl[] = "/tmp/korvo-report-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string pdf = std::string(tmpl) + "/report.pdf";
    // The report counts figures from 1, so number 0 is looked for below as "fun #1".
    figurenumber = 0;
    setText(fig.z, "P0");
    fig.iterations = 1234;
    fig.zlimit = 2;
    fig.julia = 11;
    startname = "heading.kv";

    ASSERT_EQ(printToFile(pdf.c_str()), 1);
    EXPECT_EQ(printFunctionData(), 1);
    printToFile(nullptr);

    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("heading.kv"), std::string::npos) << text;
    EXPECT_NE(text.find("fun #1:P0"), std::string::npos) << text;
    EXPECT_NE(text.find("Iterations:1234"), std::string::npos) << text;
    EXPECT_NE(text.find("Type:Julia"), std::string::npos) << text;
    std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
    platformEnd();
}

// The program started under a comma locale prints numbers with a dot, as the dialogs read them.
TEST(ReportPdf, NumbersHaveADotUnderACommaLocale) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is missing";
    USE_COMMA_LOCALE("fr_FR.UTF-8");
    // Back to the C locale, so that a comma can come in only through the environment, which Qt
    // applies as it starts.
    std::setlocale(LC_ALL, "C");
    setenv("LC_ALL", "fr_FR.UTF-8", 1);  // the toolkit takes it at start-up
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char arg0[] = "loadsave_pdf_test";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    ASSERT_EQ(platformStart(argc, argv), 1);

    char tmpl[] = "/tmp/korvo-report-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string pdf = std::string(tmpl) + "/report.pdf";
    figurenumber = 0;
    setText(fig.z, "P0");
    // Both values are exact in binary, so their ten printed decimals carry no rounding.
    fig.rmin = -2.5;
    fig.cr = 0.75;
    ASSERT_EQ(printToFile(pdf.c_str()), 1);
    EXPECT_EQ(printFunctionData(), 1);
    printToFile(nullptr);
    platformEnd();
    // Environment and locale belong to the whole process and would reach later tests.
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");

    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("zr/hr Top Left:-2.5000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("cr:0.7500000000"), std::string::npos) << text;
    // With a comma, -2.5 would print as "-2,5000000000". Empty text would pass here too, so the
    // searches above must also succeed.
    EXPECT_EQ(text.find(",5000"), std::string::npos) << text;
    std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

}  // namespace
