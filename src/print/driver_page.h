// Driver printing's drawing: an A4 portrait page drawn with cairo and Pango at the printer's
// resolution into a PDF document.
//
// Positions are device units (the printer's dots). The start position stands the printer's
// unprintable offsets away from the page's corner; a line advance is one sixth of an inch
// (the vertical resolution divided by 6, truncated). A text is drawn with its left edge at the
// current horizontal position and its bottom edge on the current vertical position; advancing
// a line returns to the left margin.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "print/spooler.h"

namespace print {

class DriverPage {
public:
    explicit DriverPage(const DriverTarget& target);
    ~DriverPage();
    DriverPage(const DriverPage&) = delete;
    DriverPage& operator=(const DriverPage&) = delete;

    // Selects a font family at a height in points. `charWidthIn`, when above 0, stretches the
    // face so that its average character is that many inches wide.
    void selectFont(const std::string& family, double points, double charWidthIn = 0);
    // Draws the text (bytes; shown as UTF-8, else as ISO-8859-1) at the current position as one
    // line: a control character (LF and CR among them) or a line separator is drawn as a blank.
    void drawText(std::string_view text);
    void advanceLine(int count = 1);
    // Starts a new page at the start position.
    void newPage();

    int lineAdvance() const { return advance_; }
    // The average character width of the selected font, and the width from the start position
    // to the page's right unprintable border (device units).
    double charWidth() const;
    int printableWidth() const;
    // Whether a text drawn now would reach below the page's end.
    bool pastPageEnd() const;
    bool empty() const { return drawn_ == 0; }
    int drawnTexts() const { return drawn_; }

    // Ends the document and gives the PDF's bytes.
    std::string finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int advance_ = 0;
    int drawn_ = 0;
};

// The document name for the moment: "-yyyy-mm-d=hh:mm:ss" (the day without a leading zero).
std::string documentName();
std::string documentName(int year, int month, int day, int hour, int minute, int second);

}  // namespace print
