#include "rt/value.h"

#include <cmath>

#include "rt/error.h"

namespace rt {

Value::Value(double d) {
    double ip;
    v_ = Number{d, (std::isfinite(d) && std::modf(d, &ip) == 0.0) ? 0 : 2};
}

Type Value::type() const {
    switch (v_.index()) {
        case 0: return Type::U;
        case 1: return Type::C;
        case 2: return Type::N;
        case 3: return Type::D;
        case 4: return Type::L;
        case 5: return Type::A;
        case 6: return Type::H;
        case 7: return Type::O;
        case 8: return Type::B;
        default: return Type::P;
    }
}

namespace {
const std::string kEmptyText;
const ArrayRef kNoArray;
const HashRef kNoHash;
const ObjectRef kNoObject;
const BlockRef kNoBlock;
}  // namespace

const std::string& Value::text() const {
    auto* s = std::get_if<std::string>(&v_);
    return s ? *s : kEmptyText;
}

std::string& Value::textRef() {
    if (!isText()) v_ = std::string();
    return std::get<std::string>(v_);
}

double Value::num() const {
    auto* n = std::get_if<Number>(&v_);
    return n ? n->value : 0.0;
}

int Value::decimals() const {
    auto* n = std::get_if<Number>(&v_);
    return n ? n->decimals : 0;
}

long long Value::integer() const {
    double d = num();
    if (!std::isfinite(d)) return 0;
    if (d >= 9.2e18) return 9200000000000000000LL;
    if (d <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(d);
}

Date Value::date() const {
    auto* d = std::get_if<Date>(&v_);
    return d ? *d : Date{};
}

bool Value::logical() const {
    auto* b = std::get_if<bool>(&v_);
    return b ? *b : false;
}

const ArrayRef& Value::array() const {
    auto* a = std::get_if<ArrayRef>(&v_);
    return a ? *a : kNoArray;
}

const HashRef& Value::hash() const {
    auto* h = std::get_if<HashRef>(&v_);
    return h ? *h : kNoHash;
}

const ObjectRef& Value::object() const {
    auto* o = std::get_if<ObjectRef>(&v_);
    return o ? *o : kNoObject;
}

const BlockRef& Value::block() const {
    auto* b = std::get_if<BlockRef>(&v_);
    return b ? *b : kNoBlock;
}

void* Value::pointer() const {
    auto* p = std::get_if<void*>(&v_);
    return p ? *p : nullptr;
}

bool Value::same(const Value& o) const {
    if (v_.index() != o.v_.index()) return false;
    switch (type()) {
        case Type::U: return true;
        case Type::C: return text() == o.text();
        case Type::N: return num() == o.num();
        case Type::D: return date() == o.date();
        case Type::L: return logical() == o.logical();
        case Type::A: return array() == o.array();
        case Type::H: return hash() == o.hash();
        case Type::O: return object() == o.object();
        case Type::B: return block() == o.block();
        case Type::P: return pointer() == o.pointer();
    }
    return false;
}

namespace {
ErrorSpec boundError(std::string_view operation) {
    ErrorSpec e;
    e.genCode = EG_BOUND;
    e.subCode = 1132;
    e.description = "Bound error";
    e.operation = std::string(operation);
    e.canSubstitute = false;
    return e;
}

// A bound error answered with a default or substitute leaves the access pointing here.
Value& scratch() {
    static Value v;
    v = Value();
    return v;
}
}  // namespace

Value& Array::at(size_t i) {
    while (i < 1 || i > items.size()) {
        ErrorSpec e = boundError("array access");
        e.args = newArray({Value(static_cast<long long>(i))});
        e.canRetry = true;
        if (raise(e).kind != Outcome::Retry) return scratch();
    }
    return items[i - 1];
}

const Value& Array::at(size_t i) const { return const_cast<Array*>(this)->at(i); }

Value& Hash::at(std::string_view key) {
    for (;;) {
        auto it = items.find(std::string(key));
        if (it != items.end()) return it->second;
        ErrorSpec e = boundError("array access");
        e.args = newArray({Value(key)});
        e.canRetry = true;
        if (raise(e).kind != Outcome::Retry) return scratch();
    }
}

const Value& Hash::at(std::string_view key) const { return const_cast<Hash*>(this)->at(key); }

ArrayRef newArray(std::vector<Value> items) { return std::make_shared<Array>(std::move(items)); }

HashRef newHash() { return std::make_shared<Hash>(); }

BlockRef newBlock(Fn fn, std::string source) {
    auto b = std::make_shared<Block>();
    b->fn = std::move(fn);
    b->source = std::move(source);
    return b;
}

Value eval(const Value& block, Args args) {
    if (!block.isBlock() || !block.block()) return {};
    return block.block()->eval(args);
}

Value clone(const Value& v) {
    if (v.isArray() && v.array()) {
        auto a = newArray();
        a->items.reserve(v.array()->items.size());
        for (const auto& item : v.array()->items) a->items.push_back(clone(item));
        return a;
    }
    if (v.isHash() && v.hash()) {
        auto h = newHash();
        for (const auto& [k, item] : v.hash()->items) h->items.emplace(k, clone(item));
        return h;
    }
    return v;
}

}  // namespace rt
