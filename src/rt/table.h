// Work areas over DBF tables with NTX indexes, the way run-time modules use them.
//
// There are 255 work areas, numbered 1 to 255; one is selected at a time and every operation
// without an area works on the selected one. A table is opened in an area under an alias;
// exclusive opens take an exclusive lock on the file, shared opens a shared one, so a table
// that another process or another work area holds exclusively cannot be opened (open error,
// genCode 21 with osCode 32, default allowed: the handler sets the network-error flag and the
// open fails). Failures are run-time errors through the error handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rt {

inline constexpr int kMaxAreas = 255;

// One field of a table definition. Types: C text, N number, D date, L logical. Dates are stored
// in 8 bytes (yyyymmdd) and logicals in 1 whatever width is given.
struct FieldDef {
    std::string name;  // up to 10 letters, digits or underscores; kept upper-cased
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// Creates an empty table. Its file always ends in ".dbf", as the DBF library makes it: the
// extension is added, or put in place of one given. A file of that name that no one holds open
// is replaced. Returns false after a reported failure.
bool dbCreate(const std::string& file, const std::vector<FieldDef>& fields);
// The definition as modules pass it: an array of {name, type, width, decimals} arrays.
bool dbCreate(const std::string& file, const Value& structure);

// Opens a table in the lowest free area (newArea) or in the selected one (closing what it
// held). An empty alias takes the file's base name. Resets the network-error flag first.
bool dbUseArea(bool newArea, const std::string& file, std::string_view alias, bool shared,
               bool readOnly);

// Selects an area by number (0: the lowest free area) or by alias (any case). An alias that no
// area has is the runtime's alias error.
bool dbSelectArea(int area);
bool dbSelectArea(std::string_view alias);
int selectedArea();
// Number of the area with this alias (any case), 0 when none; the selected area for "".
int areaOf(std::string_view alias);
// Alias of an area (0: the selected one); empty when the area holds no table.
std::string aliasOf(int area = 0);
bool areaUsed(int area = 0);

void dbCloseArea();  // closes the selected area's table, if any
void dbCloseAll();

// Record operations on the selected area. With no table open, each is the runtime's
// "Workarea not in use" error.
bool dbAppend();  // a blank record at the end, made current
void dbGoTop();
void dbGoBottom();
void dbGoTo(long recNo);
void dbSkip(long n = 1);
bool dbEof();
bool dbBof();
long dbRecNo();
long dbRecCount();

int fieldCount();
int fieldPos(std::string_view name);  // 1-based; 0 when there is no such field
std::string fieldName(int pos);
FieldDef fieldInfo(int pos);
Value fieldGet(int pos);
bool fieldPut(int pos, const Value& v);
// A field's text written without making a value first, where that gives what fieldPut of the
// value would: into a character field any text (cut or padded to the width), into a number
// field a text already in the field's form (see dbf::numberInForm). False, with nothing written
// and no error raised, for any other text, field or area: the caller then puts the value.
bool fieldPutText(int pos, std::string_view text);
Value fieldGet(std::string_view name);
bool fieldPut(std::string_view name, const Value& v);

// Builds an NTX index over every record of the selected area (".ntx" is added when the name
// has no extension). `keyText` is stored in the index header as given; `key` is evaluated with
// each record current and gives the key value (text, number, date or logical). The new index
// becomes the area's only order and the controlling one.
bool dbCreateIndex(const std::string& file, const std::string& keyText, const Value& key,
                   bool unique = false);
// Makes order n controlling (0: natural order). Returns the previous order.
int ordSetFocus(int n);
int ordNumber();

}  // namespace rt
