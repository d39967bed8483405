/*
 * Reads and writes dBASE tables through shapelib's DBF handle, opened with the hooks bufferedHooks
 * supplies. checkFields normalizes requested field definitions for File::create, and File::open
 * accepts only a header whose sizes fit the file. Records travel as whole raw byte strings through
 * read and write; decode and encode convert one field's bytes at a pointer to and from a Value,
 * using the widths and offsets loadLayout records. numberInForm tells whether a numeric field's
 * text is in the plain right-aligned form.
 */
#include <shapefil.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table_dbf.h"

namespace rt::dbf {

namespace {

SAHooks hooksCopy() { return bufferedHooks(); }

// Called on the upper-cased name, so lower-case letters in a request pass; at most 10 characters,
// not starting with a digit.
bool validName(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    if (n[0] >= '0' && n[0] <= '9') return false;
    for (char c : n) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Stamps the header with today's date (shapelib's own default is a fixed date).
void stampToday(DBFHandle h) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // shapelib takes the year as years since 1900, which is what tm_year holds.
    DBFSetLastModifiedDate(h, tm.tm_year, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace

bool checkFields(const std::vector<FieldDef>& in, std::vector<FieldDef>& out, std::string& why) {
    out.clear();
    if (in.empty()) {
        why = "no fields";
        return false;
    }
    std::set<std::string> seen;
    // Starts at 1 for the deletion-flag byte that opens each record.
    long recLen = 1;
    for (const FieldDef& f : in) {
        FieldDef g = f;
        // Upper-casing before the duplicate test makes "id" and "ID" the same name.
        g.name = upper(f.name);
        if (!validName(g.name)) {
            why = "invalid field name '" + f.name + "'";
            return false;
        }
        if (!seen.insert(g.name).second) {
            why = "duplicate field name " + g.name;
            return false;
        }
        switch (g.type) {
            case 'C':
                if (g.width < 1 || g.width > XBASE_FLD_MAX_WIDTH) {
                    why = "invalid width of field " + g.name;
                    return false;
                }
                g.decimals = 0;
                break;
            case 'N':
                if (g.width < 1 || g.width > XBASE_FLD_MAX_WIDTH || g.decimals < 0 ||
                    (g.decimals > 0 && g.decimals > g.width - 2)) {
                    why = "invalid width or decimals of field " + g.name;
                    return false;
                }
                break;
            case 'D':
                g.width = 8;
                g.decimals = 0;
                break;
            case 'L':
                g.width = 1;
                g.decimals = 0;
                break;
            default:
                why = std::string("invalid type of field ") + g.name;
                return false;
        }
        recLen += g.width;
        out.push_back(g);
    }
    // The sum includes the flag byte; the limit is what the header's two-byte record length can
    // hold.
    if (recLen > 65535) {
        why = "record too long";
        return false;
    }
    return true;
}

File::~File() {
    if (h_) {
        // Only a changed table gets today's date in its header.
        if (h_->bUpdated) stampToday(h_);
        DBFClose(h_);
    }
}

void File::loadLayout() {
    fields_.clear();
    offsets_.clear();
    int n = DBFGetFieldCount(h_);
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h_, i, name, &width, &decimals);
        FieldDef f;
        f.name = name;
        f.type = DBFGetNativeFieldType(h_, i);
        f.width = width;
        f.decimals = decimals;
        fields_.push_back(f);
        // Offsets count from the record's first byte, the deletion flag, so real fields start at 1
        // or later.
        offsets_.push_back(h_->panFieldOffset[i]);
    }
    recLen_ = h_->nRecordLength;
}

std::unique_ptr<File> File::create(const std::string& path, const std::vector<FieldDef>& fields,
                                   Failure& why) {
    SAHooks hooks = hooksCopy();
    errno = 0;
    DBFHandle h = DBFCreateLL(path.c_str(), nullptr, &hooks);
    if (!h) {
        why = {errno, "cannot create the file"};
        return nullptr;
    }
    std::unique_ptr<File> f(new File);
    f->h_ = h;
    for (const FieldDef& d : fields) {
        // Fields are expected to have passed checkFields; when one fails, returning drops f, whose
        // destructor closes the half-built table.
        if (DBFAddNativeFieldType(h, d.name.c_str(), d.type, d.width, d.decimals) < 0) {
            why = {0, "cannot add field " + d.name};
            return nullptr;
        }
    }
    f->loadLayout();
    h->bUpdated = 1;  // the header is written at close even when no record is
    return f;
}

std::unique_ptr<File> File::open(const std::string& path, bool readOnly, Failure& why) {
    SAHooks hooks = hooksCopy();
    errno = 0;
    DBFHandle h = DBFOpenLL(path.c_str(), readOnly ? "rb" : "rb+", &hooks);
    if (!h) {
        why = {errno, "not a readable table"};
        return nullptr;
    }
    std::unique_ptr<File> f(new File);
    f->h_ = h;
    f->readOnly_ = readOnly;
    f->loadLayout();
    // A header that does not fit its file (records it does not hold, fields past the end of a
    // record, a date field that is not 8 wide) is a damaged table: reading or writing it would
    // run past what is there.
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    // Negative header counts are clamped to 0 before widening, so they cannot wrap into huge
    // unsigned sizes; the nRecords >= 0 test below still rejects them.
    const uint64_t need = uint64_t(std::max(h->nHeaderLength, 0)) +
                          uint64_t(std::max(h->nRecords, 0)) * uint64_t(std::max(h->nRecordLength, 0));
    bool fits = !ec && h->nRecords >= 0 && h->nRecordLength > 0 && need <= size;
    // Each field must lie inside the record after the flag byte, and a date must be 8 wide because
    // decode reads 8 bytes for it.
    for (size_t i = 0; fits && i < f->fields_.size(); ++i)
        fits = f->fields_[i].width > 0 && f->offsets_[i] >= 1 &&
               f->offsets_[i] + f->fields_[i].width <= f->recLen_ &&
               (f->fields_[i].type != 'D' || f->fields_[i].width == 8);
    if (!fits) {
        why = {0, "a damaged table"};
        return nullptr;
    }
    return f;
}

long File::recordCount() const { return h_->nRecords; }

bool File::read(long recNo, std::string& out) {
    // Record numbers start at 1; out receives the whole record of recLen_ bytes, flag byte
    // included.
    if (recNo < 1 || recNo > h_->nRecords) return false;
    const char* p = DBFReadTuple(h_, static_cast<int>(recNo - 1));
    if (!p) return false;
    out.assign(p, static_cast<size_t>(recLen_));
    return true;
}

bool File::write(long recNo, const std::string& rec) {
    // recNo may be one past the last record, which appends; rec must be exactly one record long,
    // flag byte included.
    if (readOnly_ || recNo < 1 || recNo > h_->nRecords + 1 ||
        rec.size() != static_cast<size_t>(recLen_))
        return false;
    return DBFWriteTuple(h_, static_cast<int>(recNo - 1), const_cast<char*>(rec.data())) != 0;
}

// ---- field texts ----------------------------------------------------------------------

Value decode(const FieldDef& f, const char* p) {
    switch (f.type) {
        case 'N': {
            std::string s(p, static_cast<size_t>(f.width));
            // Copied first so strtod stops at the field's end; a blank field reads as 0, and an
            // infinite or NaN text as 0 too.
            double d = std::strtod(s.c_str(), nullptr);
            return Value::number(std::isfinite(d) ? d : 0.0, f.decimals);
        }
        case 'D': {
            int digits[8];
            for (int i = 0; i < 8; ++i) {
                // A blank date field, or any other non-digit, is the empty date; makeDate also
                // turns an impossible date into it.
                if (p[i] < '0' || p[i] > '9') return Value(Date{});
                digits[i] = p[i] - '0';
            }
            int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
            return Value(makeDate(y, digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]));
        }
        case 'L':
            // Any other byte, including a blank or "?", reads as false.
            return Value(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
        default:
            // Character and any other type come back at full width, trailing blanks kept.
            return Value(std::string_view(p, static_cast<size_t>(f.width)));
    }
}

// Writes exactly the field's width at p and returns 0, or returns EG_DATATYPE for a value of the
// wrong kind or EG_DATAWIDTH for a number that does not fit.
int encode(const FieldDef& f, const Value& v, char* p) {
    size_t w = static_cast<size_t>(f.width);
    switch (f.type) {
        case 'N': {
            if (!v.isNumber()) return EG_DATATYPE;
            double d = v.num();
            if (!std::isfinite(d)) return EG_DATAWIDTH;
            char buf[400];
            auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, f.decimals);
            if (r.ec != std::errc()) return EG_DATAWIDTH;
            size_t n = static_cast<size_t>(r.ptr - buf);
            // A negative number that rounds to zero is written without its sign.
            if (buf[0] == '-' && std::all_of(buf + 1, buf + n, [](char c) { return c == '0' || c == '.'; }))
                std::memmove(buf, buf + 1, --n);
            // Checked before anything is written, so a number too wide leaves the field's bytes as
            // they were.
            if (n > w) return EG_DATAWIDTH;
            std::memset(p, ' ', w - n);
            // Right-aligned: 1.5 in a field 6 wide with 2 decimals becomes "  1.50".
            std::memcpy(p + (w - n), buf, n);
            return 0;
        }
        case 'D': {
            if (!v.isDate()) return EG_DATATYPE;
            int y = 0, m = 0, d = 0;
            dateParts(v.date(), y, m, d);
            // The empty date, and a year that would not fit four digits, write eight blanks.
            if (v.date().empty() || y < 0 || y > 9999) {
                std::memset(p, ' ', 8);
                return 0;
            }
            const int parts[3][2] = {{y, 4}, {m, 2}, {d, 2}};
            char* out = p;
            for (const auto& part : parts) {
                int value = part[0];
                // Each part is written from its last digit backwards, zero-padded: month 3 becomes
                // "03".
                for (int i = part[1] - 1; i >= 0; --i) {
                    out[i] = static_cast<char>('0' + value % 10);
                    value /= 10;
                }
                out += part[1];
            }
            return 0;
        }
        case 'L':
            if (!v.isLogical()) return EG_DATATYPE;
            p[0] = v.logical() ? 'T' : 'F';
            return 0;
        default: {
            if (!v.isText()) return EG_DATATYPE;
            std::string_view s = v.text();
            size_t n = s.size() < w ? s.size() : w;
            std::memcpy(p, s.data(), n);
            std::memset(p + n, ' ', w - n);
            return 0;
        }
    }
}

bool numberInForm(const FieldDef& f, std::string_view t) {
    // True only for the plain form: type and width match, blanks only on the left, no leading
    // zeros, exactly the field's decimals, at most 15 digits in all and no negative zero.
    if (f.type != 'N' || t.size() != static_cast<size_t>(f.width) || f.decimals < 0) return false;
    const size_t decimals = static_cast<size_t>(f.decimals);
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (negative) ++i;
    const size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const size_t intDigits = i - intStart;
    // With width 6 and 2 decimals, "  1.50" passes while " 01.50", "  1.5 " and " -0.00" fail.
    if (intDigits == 0 || (intDigits > 1 && t[intStart] == '0')) return false;
    bool nonZero = intDigits > 1 || t[intStart] != '0';
    if (decimals > 0) {
        if (i >= t.size() || t[i] != '.') return false;
        ++i;
        if (t.size() - i != decimals) return false;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            nonZero = nonZero || t[i] != '0';
        }
    }
    if (i != t.size() || intDigits + decimals > 15) return false;
    return nonZero || !negative;
}

}  // namespace rt::dbf
