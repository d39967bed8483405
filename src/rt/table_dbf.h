// A DBF file (dBase III layout) read and written through shapelib, record by record, with the
// field texts encoded and decoded the way the work areas give them to callers.
#pragma once

#include <shapefil.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/table.h"

namespace rt::dbf {

// File hooks for shapelib that buffer writes, so that appending record after record costs
// one system call per buffer rather than several per record.
const SAHooks& bufferedHooks();

// Why a file operation failed: the errno value, or 0 for a malformed file.
struct Failure {
    int osCode = 0;
    std::string what;
};

class File {
public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // `fields` must have been checked with checkFields.
    static std::unique_ptr<File> create(const std::string& path, const std::vector<FieldDef>& fields,
                                        Failure& why);
    static std::unique_ptr<File> open(const std::string& path, bool readOnly, Failure& why);

    const std::vector<FieldDef>& fields() const { return fields_; }
    int offset(int i) const { return offsets_[i]; }  // byte offset of field i in a record
    int recordLength() const { return recLen_; }
    long recordCount() const;
    bool readOnly() const { return readOnly_; }

    // Records are numbered from 1. `out` receives recordLength() bytes.
    bool read(long recNo, std::string& out);
    // Writes record recNo; recordCount() + 1 appends.
    bool write(long recNo, const std::string& rec);

private:
    File() = default;
    void loadLayout();

    DBFHandle h_ = nullptr;
    std::vector<FieldDef> fields_;
    std::vector<int> offsets_;
    int recLen_ = 0;
    bool readOnly_ = false;
};

// Checks a definition: a known type, a name of up to 10 letters, digits or underscores not
// used twice, a width in range. Gives the fields as they will be stored (names upper-cased,
// D widened to 8 and L narrowed to 1), or an explanation.
bool checkFields(const std::vector<FieldDef>& in, std::vector<FieldDef>& out, std::string& why);

// The value of a field from its bytes.
Value decode(const FieldDef& f, const char* bytes);
// Writes a value into a field's bytes. A value of the wrong type gives EG_DATATYPE, a number
// too wide for the field EG_DATAWIDTH; the bytes are then unchanged.
int encode(const FieldDef& f, const Value& v, char* bytes);
// True when `text` is exactly what encode writes for the number it reads as in number field f:
// the field's width, blanks, an optional "-", the integer digits without leading zeros, and
// with decimals a point and that many digits; at most 15 digits in all (so the number
// survives the trip through a double), and not a negative zero.
bool numberInForm(const FieldDef& f, std::string_view text);

}  // namespace rt::dbf
