/*
 * Keeps one process-wide list of twenty printer code texts. It loads the list from a stored
 * "name:=code" text or from the defaults, takes in what the operator typed, writes the list back
 * out as text, and copies codes in from a dialog model row. The list is only ever replaced through
 * setHeldEscCodes, which pads or cuts it to twenty. setEscCodes instead overwrites positions in
 * place, so it only changes a list that has already been loaded. The file also registers two
 * script functions for the dialog's modules.
 */
#include "print/esc_codes.h"

#include <algorithm>

#include "print/printer_models.h"
#include "results/args.h"
#include "results/text_helpers.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace print {

namespace {

constexpr std::array<EscCodeName, kEscCodeCount> kNames = {{
    {"cINIT_PRINTER", "Inicializar impresora", "27 64"},
    {"cINCHLINESPACING", "Interlineado", "27 51 45"},
    {"cLEFT_JUSTIFICATION", "Justificación a la izquierda", "27 97 0"},
    {"cCENTER_JUSTIFICATION", "Justificación Centrado", "27 97 1"},
    {"cRIGHT_JUSTIFICATION", "Justificación a la derecha", "27 97 2"},
    {"cFULL_JUSTIFICATION", "Justificación completo", "27 97 3"},
    {"cWHITEONBLACK_ON", "Blanco/negro", "29 66 1"},
    {"cWHITEONBLACK_OFF", "Negro/blanco", "29 66 0"},
    {"c8CPI_ON", "Activar 8 caractetes por pulgada", "29 33 16"},
    {"c8CPI_OFF", "Desactivar 8 caracteres por pulgada", "29 33 0"},
    {"c16CPI", "Activar 16 caracteres por pulgada", "27 77 48"},
    {"c20CPI", "Activar 20 caracteres por pulgada", "27 77 49"},
    {"cSTYLE_PICA", "Estilo PICA", "27 33 0"},
    {"cSTYLE_ELITE", "Estilo ELITE", "27 33 1"},
    {"cSTYLE_CONDENSED", "Estilo condensada", "27 33 4"},
    {"cSTYLE_EMPHATIZED", "Estilo enfatizada", "27 33 8"},
    {"cSTYLE_DOUBLE_STRIKE", "Estilo Doble paso", "27 33 16"},
    {"cSTYLE_DOUBLE_WIDE", "Estilo doble espaciado", "27 33 32"},
    {"cSTYLE_ITALIC", "Estilo ITALICA", "27 33 64"},
    {"cSTYLE_UNDERLINE", "Estilo subrayada", "27 106 30"},
}};

// Columns 3 to 23 of a dialog model row carry list items 1 to 21.
constexpr size_t kModelCodes = 21;
// The dialog model position whose columns entry is set to 30 instead of 42.
constexpr int kModel57mm = 2;

// A function-local static, built on first use and shared by every function here.
std::vector<std::string>& held() {
    static std::vector<std::string> codes;
    return codes;
}

// Each search restarts at the start, so a match formed by joining the pieces left by an erase is
// removed too: "CHCHR(R(" becomes "CHR(" and then "".
void eraseAll(std::string& text, std::string_view what) {
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
}

// Runs of blanks become one blank.
void squeezeBlanks(std::string& text) {
    // Only spaces are squeezed; a run of TABs stays as it is.
    text.erase(std::unique(text.begin(), text.end(),
                           [](char a, char b) { return a == ' ' && b == ' '; }),
               text.end());
}

// A stored code text as the list holds it.
std::string cleanStored(std::string code) {
    // ")" goes before upper-casing and "CHR(" after it, so a lower-case "chr(" is caught: "chr(27)
    // chr(64)" becomes "chr(27 chr(64", then "CHR(27 CHR(64", then "27 64".
    eraseAll(code, ")");
    code = rt::upperText(code);
    eraseAll(code, "CHR(");
    squeezeBlanks(code);
    return rt::trim(code);
}

bool blankText(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

const std::array<EscCodeName, kEscCodeCount>& escCodeNames() { return kNames; }

// The defaults are joined in kNames order.
std::string defaultEscCodeList() {
    std::string list;
    for (const EscCodeName& n : kNames) {
        if (!list.empty()) list += ',';
        list += n.name;
        list += ":=";
        list += n.defaultCode;
    }
    return list;
}

std::optional<std::string> parseEscItem(std::string_view item) {
    std::vector<std::string> pieces = results::astr2Array(item, ":=");
    if (pieces.size() < 2) return std::nullopt;
    return cleanStored(std::move(pieces[1]));
}

// The limit cuts items before they are parsed, so an item without ":=" still uses up a slot. It
// adds no code, so every later code moves up one position: "x,a:=1" gives "1" at position 1.
std::vector<std::string> parseEscList(std::string_view list, size_t limit) {
    std::vector<std::string> codes;
    std::vector<std::string> items = results::astr2Array(list, ",");
    if (limit > 0 && items.size() > limit) items.resize(limit);
    for (const std::string& item : items)
        if (std::optional<std::string> code = parseEscItem(item)) codes.push_back(std::move(*code));
    return codes;
}

const std::vector<std::string>& heldEscCodes() { return held(); }

// Padding starts at the first missing position: with 18 codes, positions 19 and 20 take kNames[18]
// and kNames[19] defaults.
void setHeldEscCodes(std::vector<std::string> codes) {
    codes.resize(std::min(codes.size(), kEscCodeCount));
    for (size_t i = codes.size(); i < kEscCodeCount; ++i) codes.emplace_back(kNames[i].defaultCode);
    held() = std::move(codes);
}

void loadEscCodes(std::string_view stored) {
    // The cut comes before the blank test, and it can split the last item in the middle.
    stored = stored.substr(0, kOpeningListLimit);
    std::string list = blankText(stored) ? defaultEscCodeList() : std::string(stored);
    setHeldEscCodes(parseEscList(list, kEscCodeCount));
}

std::string typedEscCode(std::string_view text) {
    // Cleaned first: removing ")" or "CHR(" can bring a ":" and a "=" together.
    std::string code = cleanStored(std::string(text));
    // A comma would end the item and ":=" would start a new code text inside it: both read as
    // the blank that separates two values.
    std::replace(code.begin(), code.end(), ',', ' ');
    // Each ":=" becomes one blank: "27:=64" gives "27 64".
    for (size_t at; (at = code.find(":=")) != std::string::npos;) {
        code[at] = ' ';
        code.erase(at + 1, 1);
    }
    squeezeBlanks(code);
    return rt::trim(code);
}

void takeTypedEscCodes(const std::array<std::string, kEscCodeCount>& entries) {
    std::vector<std::string> codes;
    for (const std::string& e : entries) codes.push_back(typedEscCode(e));
    setHeldEscCodes(std::move(codes));
}

// If the held list was never loaded, all twenty items are still written, each with an empty code.
std::string writeEscCodes() {
    std::string list;
    const std::vector<std::string>& codes = held();
    for (size_t i = 0; i < kEscCodeCount; ++i) {
        if (i > 0) list += ',';
        list += kNames[i].name;
        list += ":=";
        if (i < codes.size()) list += rt::trim(codes[i]);
    }
    return list;
}

// Entry positions start at 1, while the held list starts at 0.
void showEscCodes(EscCodeControls& controls) {
    const std::vector<std::string>& codes = held();
    for (size_t i = 0; i < codes.size(); ++i) controls.setCodeText(i + 1, codes[i]);
}

void setEscCodes(int position, EscCodeControls& controls) {
    rt::ArrayRef table = localGetPrn();
    // The check runs before the columns entry is touched, so position 0 changes nothing.
    if (position < 1 || static_cast<size_t>(position) > table->size()) return;
    const rt::ArrayRef& row = table->items[static_cast<size_t>(position) - 1].array();

    const char* columns = position == kModel57mm ? "30" : "42";
    controls.setColumns(columns, position == kModel57mm ? 30 : 42);

    std::vector<std::string>& codes = held();
    // Model columns are read from index 2 on. The loop stops at the first code the held list, the
    // row or its columns lack, so with twenty held codes the twenty-first model code is never
    // read. Only ")" is removed here; the text is not upper-cased, and "CHR(" stays.
    for (size_t i = 1; i <= kModelCodes; ++i) {
        if (codes.size() < i || !row || row->size() < i + 2) break;
        std::string code(row->items[i + 1].text());
        eraseAll(code, ")");
        squeezeBlanks(code);
        codes[i - 1] = rt::trim(code);
        controls.setCodeText(i, codes[i - 1]);
        controls.setCodeEnabled(i, position == kModelPersonal);
    }
}

namespace {

using rt::Args;
using rt::Value;

void registerEscCodeHelpers() {
    // The same splitter and code converter as ASTR2ARRAY and CHAR2ASC, under the names the
    // printer dialog's modules use.
    rt::defineFunction("_ASTR2ARRAY", [](Args& a) -> Value {
        if (!results::isTextArg(a, 0) || !results::optText(a, 1))
            return results::argFailure("_ASTR2ARRAY", a);
        // The separator defaults to a comma when no second argument is given.
        std::string separator =
            results::arg(a, 1).isText() ? std::string(a[1].text()) : std::string(",");
        return results::textArray(results::astr2Array(a[0].text(), separator));
    });
    rt::defineFunction("_CHAR2ASC", [](Args& a) -> Value {
        if (!results::isTextArg(a, 0)) return results::argFailure("_CHAR2ASC", a);
        return Value(results::char2Asc(a[0].text()));
    });
}

// This namespace-scope object is built during static initialisation, and it receives the
// registration function.
const rt::SurfaceRegistrar registrar(registerEscCodeHelpers);

}  // namespace

}  // namespace print
