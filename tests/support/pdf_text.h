// What a reader finds in a PDF, as poppler's pdftotext extracts it.
#pragma once

#include <filesystem>
#include <string>

// The text of every page, pages ended by a form feed; `layout` keeps the
// physical layout (a table row on one line). Fails the test when pdftotext
// cannot read the file.
std::string PdfText(const std::filesystem::path& pdf, bool layout = false);

int PdfPageCount(const std::string& text);

// White space removed: a text wrapped over lines, even inside a word, still
// reads as the text it was.
std::string WithoutSpaces(const std::string& text);

// Runs of white space as one space.
std::string OneLine(const std::string& text);
