// Values of the module runtime: the types that host code and run-time modules exchange.
//
// U nothing, C text (a byte string, no encoding assumed), N number (a double that remembers how
// many decimals its text form shows), D date (a day number, 0 = the empty date), L logical,
// A array, H hash (text keys in byte order), O object, B code block, P pointer.
// Arrays, hashes, objects and blocks are shared by reference; the rest are values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "rt/gc.h"

namespace rt {

class Value;
struct Array;
struct Hash;
struct Object;
struct Block;
class Class;

using ArrayRef = std::shared_ptr<Array>;
using HashRef = std::shared_ptr<Hash>;
using ObjectRef = std::shared_ptr<Object>;
using BlockRef = std::shared_ptr<Block>;
using ClassRef = std::shared_ptr<Class>;

// Arguments of a call. Callees may write into them: a caller that passed a variable "by
// reference" reads it back from the same position afterwards.
using Args = std::vector<Value>;
using Fn = std::function<Value(Args&)>;

enum class Type : char {
    U = 'U', C = 'C', N = 'N', D = 'D', L = 'L', A = 'A', H = 'H', O = 'O', B = 'B', P = 'P'
};

struct Number {
    double value = 0;
    int decimals = 0;
};

// What a pointer value points to, as named by the code that made it (the kit names a GTK object,
// a tree path, a pixbuf's pixels ...), so that code taking a pointer back can refuse one of
// another kind before touching it. A pointer made without a kind is of no known kind.
struct PointerKind {
    const char* name;
};

struct Date {
    int32_t day = 0;  // Julian day number; 0 is the empty date
    bool empty() const { return day == 0; }
    bool operator==(const Date&) const = default;
};

// A value takes 24 bytes: a tag, and either a text of up to 22 bytes kept in place or a
// payload of 16 bytes (a number with its decimals, a date, a logical, a pointer, a reference
// to a shared type, or a longer text kept on the heap). Query results hold many small values,
// so the size of one value sets the memory a large cursor needs.
class Value {
public:
    Value() noexcept { raw_[0] = kNil; }
    Value(const std::string& s) { setText(s.data(), s.size()); }
    Value(std::string_view s) { setText(s.data(), s.size()); }
    // A null C text (what GTK answers when it has none) is the empty text.
    Value(const char* s) { setText(s ? s : "", s ? std::char_traits<char>::length(s) : 0); }
    Value(int n) : Value(Number{double(n), 0}) {}
    Value(long n) : Value(Number{double(n), 0}) {}
    Value(long long n) : Value(Number{double(n), 0}) {}
    Value(unsigned n) : Value(Number{double(n), 0}) {}
    Value(unsigned long n) : Value(Number{double(n), 0}) {}
    // A computed double shows no decimals when whole, else two (the runtime's default).
    Value(double d);
    Value(Number n);
    Value(Date d);
    Value(bool b);
    Value(ArrayRef a) { setRef(kArray, std::move(a)); }
    Value(HashRef h) { setRef(kHash, std::move(h)); }
    Value(ObjectRef o) { setRef(kObject, std::move(o)); }
    Value(BlockRef b) { setRef(kBlock, std::move(b)); }
    Value(void* p);
    Value(void* p, const PointerKind& kind);
    Value(std::nullptr_t) noexcept { raw_[0] = kNil; }

    Value(const Value& o) { copyFrom(o); }
    Value(Value&& o) noexcept { moveFrom(o); }
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value() { release(); }

    static Value number(double d, int decimals) { return Value(Number{d, decimals}); }

    // Makes the value the text s. A long text already held is overwritten where it lies when
    // s fits in it and needs at least half of it, so a member rewritten with texts of much the
    // same length reuses its memory instead of taking fresh pages every time.
    void assignText(std::string_view s);

    Type type() const;
    char typeLetter() const { return static_cast<char>(type()); }

    bool isNil() const { return tag() == kNil; }
    bool isText() const { return tag() == kSmallText || tag() == kHeapText; }
    bool isNumber() const { return tag() == kNumber; }
    bool isDate() const { return tag() == kDate; }
    bool isLogical() const { return tag() == kLogical; }
    bool isArray() const { return tag() == kArray; }
    bool isHash() const { return tag() == kHash; }
    bool isObject() const { return tag() == kObject; }
    bool isBlock() const { return tag() == kBlock; }
    bool isPointer() const { return tag() == kPointer; }

    // Typed access. Asking for the wrong type gives the neutral value of the asked type
    // (empty text, 0, empty date, false, null reference); callers that must reject a wrong
    // type test is...() first and raise an argument error. A text is viewed in place: the view
    // lasts as long as the value is neither changed nor moved.
    std::string_view text() const;
    double num() const;
    int decimals() const;
    long long integer() const;  // the number truncated toward zero
    Date date() const;
    bool logical() const;
    const ArrayRef& array() const;
    const HashRef& hash() const;
    const ObjectRef& object() const;
    const BlockRef& block() const;
    void* pointer() const;
    // The kind a pointer value was made with; null for no known kind (and for other types).
    const PointerKind* pointerKind() const;

    // Identity for the shared types, equality of content for the rest (texts exact).
    bool same(const Value& other) const;

private:
    enum Tag : unsigned char {
        kNil, kSmallText, kHeapText, kNumber, kDate, kLogical, kArray, kHash, kObject, kBlock,
        kPointer
    };
    static constexpr size_t kPayload = 8;                    // where the 16-byte payload starts
    static constexpr size_t kSmallMax = 22;                  // texts kept in place
    struct HeapText {
        char* bytes;
        size_t size;
    };

    unsigned char tag() const { return raw_[0]; }
    void* payload() { return raw_ + kPayload; }
    const void* payload() const { return raw_ + kPayload; }
    template <class T>
    T& ref() { return *std::launder(reinterpret_cast<T*>(payload())); }
    template <class T>
    const T& ref() const { return *std::launder(reinterpret_cast<const T*>(payload())); }
    template <class T>
    void setRef(unsigned char t, std::shared_ptr<T> r) {
        raw_[0] = t;
        new (payload()) std::shared_ptr<T>(std::move(r));
    }

    void setText(const char* s, size_t n);
    void copyFrom(const Value& o);
    void moveFrom(Value& o) noexcept;
    void release() noexcept;

    alignas(8) unsigned char raw_[24];
};

static_assert(sizeof(std::shared_ptr<Array>) == 16, "a shared reference must fit the payload");

struct Array : GcNode {
    std::vector<Value> items;

    Array() : GcNode(Kind::Array) {}
    explicit Array(std::vector<Value> v) : GcNode(Kind::Array), items(std::move(v)) {}
    size_t size() const { return items.size(); }
    // 1-based access as the modules count; out of range is a bound error (BASE/1132).
    Value& at(size_t i);
    const Value& at(size_t i) const;
    void add(Value v) { items.push_back(std::move(v)); }
};

struct Hash : GcNode {
    Hash() : GcNode(Kind::Hash) {}

    // std::string compares as unsigned bytes, so the map keeps keys in byte order.
    std::map<std::string, Value> items;

    bool has(std::string_view key) const { return items.find(std::string(key)) != items.end(); }
    // A key that is not there is a bound error (BASE/1132) through the error handler.
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const;
    void set(std::string_view key, Value v) { items[std::string(key)] = std::move(v); }
};

struct Block {
    Fn fn;
    std::string source;  // the block's text when known, for reports
    Value eval(Args& args) const { return fn ? fn(args) : Value(); }
};

// Constructors of the shared types.
ArrayRef newArray(std::vector<Value> items = {});
HashRef newHash();
BlockRef newBlock(Fn fn, std::string source = {});

// Evaluate a block (no value when the value is not a block).
Value eval(const Value& block, Args args = {});

// Deep copy of arrays and hashes (objects and blocks stay shared).
Value clone(const Value& v);

}  // namespace rt
