// The escape-code list: a station's twenty named printer control codes, kept on the server as
// one text ("cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 45,..."), read by position.
//
// The printer dialog edits a held copy of the list (one code text per position) and writes it
// back out when it saves. The held list always has exactly twenty positions: a stored list
// that reaches fewer positions gives the remaining ones their default codes, and items past the
// twentieth are dropped, so every save writes the twenty items.
//
// The dialog's controls are reached through EscCodeControls, so that the dialog wires its
// widgets to it and tests use plain fakes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace print {

inline constexpr size_t kEscCodeCount = 20;
// The dialog's model "Personal", whose codes the operator types.
inline constexpr int kModelPersonal = 8;
// How much of a stored list is read when the dialog opens and when another station is chosen.
inline constexpr size_t kOpeningListLimit = 2048;
inline constexpr size_t kReloadListLimit = 1024;

struct EscCodeName {
    const char* name;         // the item's name in the list text
    const char* label;        // the label beside its entry in the dialog
    const char* defaultCode;  // its code in the default list
};
// The twenty names in list order (position i is element i - 1).
const std::array<EscCodeName, kEscCodeCount>& escCodeNames();
// The default list text, which stands in for an empty stored list.
std::string defaultEscCodeList();

// The dialog's controls that a model change or a station change writes (positions 1 to 20).
class EscCodeControls {
public:
    virtual ~EscCodeControls() = default;
    virtual void setCodeText(size_t position, const std::string& text) = 0;
    virtual void setCodeEnabled(size_t position, bool enabled) = 0;
    // The columns entry: its text and the number it is bound to.
    virtual void setColumns(const std::string& text, int value) = 0;
    virtual void setEolText(const std::string& text) = 0;
    virtual void setCutText(const std::string& text) = 0;
};

// The code text of one list item: the text after its first ":=" (up to a second one) with every
// ")" and "CHR(" removed, upper-cased, runs of blanks made one, trimmed. Nothing for an item
// without ":=".
std::optional<std::string> parseEscItem(std::string_view item);
// The code texts of a list's items that parse, in order (`limit` items read at most; 0 reads
// them all).
std::vector<std::string> parseEscList(std::string_view list, size_t limit = 0);

// The held code list, process-wide: built when the dialog opens, kept after it closes.
const std::vector<std::string>& heldEscCodes();
// Replaces the held list by `codes`, made twenty positions long (missing positions take their
// default codes, positions past the twentieth are dropped).
void setHeldEscCodes(std::vector<std::string> codes);

// Load at opening: the first 2048 characters of the stored list, the default list when that
// is empty (nothing but blanks, TABs, CRs and LFs), items 1 to 20 parsed.
void loadEscCodes(std::string_view stored);

// A code text typed into a code entry, as the list holds it: cleaned as a stored item is, and
// commas (which would end the item) and ":=" (which would begin another code text in it) read
// as the blanks that separate values, so that what is stored reads back as typed.
std::string typedEscCode(std::string_view text);
// Takes the texts of the twenty code entries into the held list (the save does, so that what
// the operator typed for the model "Personal" is what is stored).
void takeTypedEscCodes(const std::array<std::string, kEscCodeCount>& entries);

// Writing out: the twenty items "name:=code" joined by ",", without a final comma.
std::string writeEscCodes();

// Shows the held list in the twenty code entries.
void showEscCodes(EscCodeControls& controls);

// The model change (SETESCCODES): the dialog's model row `position` (1 to 8) gives the held list
// and the code entries its codes, the columns entry "30" for the 57 mm model (2) and "42" for
// the others; the code entries are enabled only for the model "Personal" (8). A position with
// no model row (0 when nothing is selected) changes nothing.
void setEscCodes(int position, EscCodeControls& controls);

}  // namespace print
