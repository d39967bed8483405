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
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

struct Date {
    int32_t day = 0;  // Julian day number; 0 is the empty date
    bool empty() const { return day == 0; }
    bool operator==(const Date&) const = default;
};

class Value {
public:
    Value() = default;
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(int n) : v_(Number{double(n), 0}) {}
    Value(long n) : v_(Number{double(n), 0}) {}
    Value(long long n) : v_(Number{double(n), 0}) {}
    Value(unsigned n) : v_(Number{double(n), 0}) {}
    Value(unsigned long n) : v_(Number{double(n), 0}) {}
    // A computed double shows no decimals when whole, else two (the runtime's default).
    Value(double d);
    Value(Number n) : v_(n) {}
    Value(Date d) : v_(d) {}
    Value(bool b) : v_(b) {}
    Value(ArrayRef a) : v_(std::move(a)) {}
    Value(HashRef h) : v_(std::move(h)) {}
    Value(ObjectRef o) : v_(std::move(o)) {}
    Value(BlockRef b) : v_(std::move(b)) {}
    Value(void* p) : v_(p) {}
    Value(std::nullptr_t) {}

    static Value number(double d, int decimals) { return Value(Number{d, decimals}); }

    Type type() const;
    char typeLetter() const { return static_cast<char>(type()); }

    bool isNil() const { return v_.index() == 0; }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isNumber() const { return std::holds_alternative<Number>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isLogical() const { return std::holds_alternative<bool>(v_); }
    bool isArray() const { return std::holds_alternative<ArrayRef>(v_); }
    bool isHash() const { return std::holds_alternative<HashRef>(v_); }
    bool isObject() const { return std::holds_alternative<ObjectRef>(v_); }
    bool isBlock() const { return std::holds_alternative<BlockRef>(v_); }
    bool isPointer() const { return std::holds_alternative<void*>(v_); }

    // Typed access. Asking for the wrong type gives the neutral value of the asked type
    // (empty text, 0, empty date, false, null reference); callers that must reject a wrong
    // type test is...() first and raise an argument error.
    const std::string& text() const;
    std::string& textRef();  // the value becomes a text when it is not one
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

    // Identity for the shared types, equality of content for the rest (texts exact).
    bool same(const Value& other) const;

private:
    std::variant<std::monostate, std::string, Number, Date, bool, ArrayRef, HashRef, ObjectRef,
                 BlockRef, void*>
        v_;
};

struct Array {
    std::vector<Value> items;

    Array() = default;
    explicit Array(std::vector<Value> v) : items(std::move(v)) {}
    size_t size() const { return items.size(); }
    // 1-based access as the modules count; out of range is a bound error (BASE/1132).
    Value& at(size_t i);
    const Value& at(size_t i) const;
    void add(Value v) { items.push_back(std::move(v)); }
};

struct Hash {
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
