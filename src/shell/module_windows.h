// The windowing helpers the host offers run-time modules by name: the program's exit, the
// question box and its button action, the station-information box, the text viewer, the
// coloured title label, the entry colour blocks, the resize hook and FABS.
#pragma once

#include <string>
#include <string_view>

#include "rt/object.h"
#include "rt/value.h"

namespace shell {

// SALIDA: closes the main window in oWnd when it holds an object (its end check may refuse),
// then ends the program with exit code 0; the exit procedures run on the way out.
[[noreturn]] void salida();

// ONCHECKRESIZE: asks for the size of oWnd's window and keeps nothing.
void onCheckResize();

// FABS: the absolute value, with the runtime's default two decimals.
rt::Value fabsValue(const rt::Value& n);

// MSGQUESTION: one button per caption; the 1-based position of the pressed button, or the
// last answer when the box is closed without one (nothing before the first answer). While the
// box waits, button i is the variable "oBtnQuestion" + i. A question asked while another
// waits opens above it and becomes the current one until it is answered.
rt::Value msgQuestion(std::string_view text, const rt::Value& captions, bool markup);
// RETOPC: records the number in the button's cargo as the last answer and closes the current
// question box.
void retOpc(const rt::Value& button);
// The last answer, and forgetting it (tests).
rt::Value lastAnswer();
void resetQuestionState();
// The question box now waiting (its GWINDOW object), or nothing.
rt::Value currentQuestion();

// INFOTAQUILLA's text: the station's agency, name, number and four betting limits.
std::string stationInfoText();
// INFOTAQUILLA: that text in a question box with the one caption "_Aceptar".
void infoTaquilla();

// INFOWIN: the text in a read-only view until Escape is pressed; sizes and font from the scale
// factors in oWnd's _aCargo cells 5 and 6.
void infoWin(const rt::Value& text);
// What INFOWIN puts in its view for a UTF-8 text: an empty line, then the text.
std::string infoWinText(std::string_view utf8);
// The view's font and size request for scale factors (horizontal, vertical).
std::string infoWinFont(double vertical);

// LABELTITLE(cText, cTextColour, cBackColour, oParent, nWidth, nHeight, oFont): the label.
rt::Value labelTitle(rt::Args& args);
// SETCOLORS(oWidget, oFont2, nMode, oFont1): the colour block of mode 1 or 2, else nothing.
rt::Value setColors(rt::Args& args);

}  // namespace shell
