/*
 * Runs pdftotext on a PDF and tidies its output for comparison. Count pages on the text as
 * extracted: both white space helpers also remove the form feeds that end pages.
 */
#include "support/pdf_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/run_process.h"

std::string PdfText(const std::filesystem::path& pdf, bool layout) {
    std::vector<std::string> args;
    if (layout) args.push_back("-layout");
    args.insert(args.end(), {"-enc", "UTF-8", pdf.string(), "-"});
    const ProcessResult r = RunProcess("/usr/bin/pdftotext", args);
    EXPECT_EQ(r.status, 0) << "pdftotext (poppler-utils) could not read " << pdf << ": " << r.err;
    return r.out;
}

int PdfPageCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\f')); }

std::string WithoutSpaces(const std::string& text) {
    std::string out;
    // The unsigned type matters: UTF-8 bytes above 127 could be negative as plain char, which
    // isspace does not accept.
    for (unsigned char c : text)
        if (!std::isspace(c)) out += static_cast<char>(c);
    return out;
}

std::string OneLine(const std::string& text) {
    std::string out;
    bool space = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            space = true;
            continue;
        }
        // A space is written just before the next visible character, so leading and trailing white
        // space vanishes: "  a \n b " becomes "a b".
        if (space && !out.empty()) out += ' ';
        space = false;
        out += static_cast<char>(c);
    }
    return out;
}
