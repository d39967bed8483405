/*
 * Implements the 24-byte tagged Value, the shared array, hash and block types, and deep copying.
 * Byte 0 of raw_ holds the tag; small texts keep their length in byte 1 and bytes from byte 2,
 * numbers keep their decimals at offset 4, and other payloads start at offset 8. Copy, move and
 * release switch on the tag, shared types being a shared_ptr built in place. Last references to
 * containers are freed through a thread-local list, and out-of-range access raises a bound error
 * the handler may retry.
 */
#include "rt/value.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "rt/error.h"

namespace rt {

namespace {
// Whole finite numbers show 0 decimals, others 2: 3.0 gives 0, 3.25 gives 2, and NaN or infinity
// gives 2.
int defaultDecimals(double d) {
    double ip;
    return (std::isfinite(d) && std::modf(d, &ip) == 0.0) ? 0 : 2;
}
}  // namespace

Value::Value(double d) : Value(Number{d, defaultDecimals(d)}) {}

Value::Value(Number n) {
    raw_[0] = kNumber;
    std::memcpy(raw_ + 4, &n.decimals, sizeof n.decimals);
    std::memcpy(payload(), &n.value, sizeof n.value);
}

Value::Value(Date d) {
    raw_[0] = kDate;
    std::memcpy(payload(), &d.day, sizeof d.day);
}

Value::Value(bool b) {
    raw_[0] = kLogical;
    raw_[kPayload] = b ? 1 : 0;
}

Value::Value(void* p) {
    raw_[0] = kPointer;
    std::memcpy(payload(), &p, sizeof p);
    const PointerKind* none = nullptr;
    std::memcpy(raw_ + kPayload + sizeof p, &none, sizeof none);
}

Value::Value(void* p, const PointerKind& kind) : Value(p) {
    const PointerKind* k = &kind;
    std::memcpy(raw_ + kPayload + sizeof p, &k, sizeof k);
}

// Expects storage that owns nothing yet, as in a constructor. Up to 22 bytes fit raw_[2..23] with
// the length in raw_[1]; longer texts get an unterminated heap copy that release frees with
// operator delete.
void Value::setText(const char* s, size_t n) {
    if (n <= kSmallMax) {
        raw_[0] = kSmallText;
        raw_[1] = static_cast<unsigned char>(n);
        if (n) std::memcpy(raw_ + 2, s, n);
        return;
    }
    char* bytes = static_cast<char*>(::operator new(n));
    std::memcpy(bytes, s, n);
    raw_[0] = kHeapText;
    new (payload()) HeapText{bytes, n};
}

void Value::assignText(std::string_view s) {
    if (tag() == kHeapText && s.size() > kSmallMax) {
        HeapText& h = ref<HeapText>();
        // Example: a held 100-byte text takes 60 bytes in place and its size becomes 60, so a
        // later text needs 30 to 60 bytes to reuse it. memmove allows s to view this value's own
        // bytes.
        if (s.size() <= h.size && s.size() >= h.size / 2) {
            std::memmove(h.bytes, s.data(), s.size());
            h.size = s.size();
            return;
        }
    }
    *this = Value(s);
}

void Value::copyFrom(const Value& o) {
    // Heap text is duplicated so each value owns its bytes; shared types add a reference; every
    // other tag, small text included, is copied byte for byte.
    switch (o.tag()) {
        case kHeapText: {
            const HeapText& h = o.ref<HeapText>();
            setText(h.bytes, h.size);
            return;
        }
        case kArray: setRef(kArray, o.ref<ArrayRef>()); return;
        case kHash: setRef(kHash, o.ref<HashRef>()); return;
        case kObject: setRef(kObject, o.ref<ObjectRef>()); return;
        case kBlock: setRef(kBlock, o.ref<BlockRef>()); return;
        default: std::memcpy(raw_, o.raw_, sizeof raw_); return;
    }
}

void Value::moveFrom(Value& o) noexcept {
    switch (o.tag()) {
        case kArray: setRef(kArray, std::move(o.ref<ArrayRef>())); break;
        case kHash: setRef(kHash, std::move(o.ref<HashRef>())); break;
        case kObject: setRef(kObject, std::move(o.ref<ObjectRef>())); break;
        case kBlock: setRef(kBlock, std::move(o.ref<BlockRef>())); break;
        default:
            // Texts on the heap change owner with their pointer; the rest are plain bytes.
            std::memcpy(raw_, o.raw_, sizeof raw_);
            // The source turns nil without release, so the heap text bytes it handed over are not
            // freed twice.
            o.raw_[0] = kNil;
            return;
    }
    // The moved-from shared_ptr is now empty, so release only runs its destructor before the tag
    // goes to nil.
    o.release();
    o.raw_[0] = kNil;
}

namespace {

// Containers whose last owner went while another container was being freed. The outermost
// release frees them one after another, so that freeing a value nested however deep takes no
// stack per level.
thread_local std::vector<std::shared_ptr<GcNode>>* pendingFree = nullptr;

template <class T>
void dropShared(std::shared_ptr<T>& r) noexcept {
    // Unless this is the last owner, dropping the reference frees nothing. The destructor is
    // called by hand because the shared_ptr was built in place in raw_.
    if (r.use_count() != 1) {
        r.~shared_ptr<T>();
        return;
    }
    std::shared_ptr<GcNode> last(std::move(r));
    r.~shared_ptr<T>();
    // A release is already running on this thread: the container is queued, so its destructor runs
    // in the outer loop rather than inside its parent's.
    if (pendingFree) {
        pendingFree->push_back(std::move(last));
        return;
    }
    std::vector<std::shared_ptr<GcNode>> pending;
    pendingFree = &pending;
    // Freeing the last container destroys its items, whose releases queue further containers; the
    // loop drains them, so an array nested thousands deep uses constant stack.
    last.reset();
    while (!pending.empty()) {
        std::shared_ptr<GcNode> next = std::move(pending.back());
        pending.pop_back();
        next.reset();
    }
    pendingFree = nullptr;
}

}  // namespace

void Value::release() noexcept {
    switch (tag()) {
        case kHeapText: ::operator delete(ref<HeapText>().bytes); break;
        case kArray: dropShared(ref<ArrayRef>()); break;
        case kHash: dropShared(ref<HashRef>()); break;
        case kObject: dropShared(ref<ObjectRef>()); break;
        // Blocks are not queued; their reference is destroyed directly.
        case kBlock: ref<BlockRef>().~BlockRef(); break;
        default: break;
    }
    raw_[0] = kNil;
}

Value& Value::operator=(const Value& o) {
    if (this != &o) {
        // Copy first: `o` may live inside what this value releases (an element of its array).
        Value copy(o);
        release();
        moveFrom(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& o) noexcept {
    if (this != &o) {
        // Take `o` over first, for the same reason.
        Value taken(std::move(o));
        release();
        moveFrom(taken);
    }
    return *this;
}

Type Value::type() const {
    switch (tag()) {
        case kNil: return Type::U;
        case kSmallText:
        case kHeapText: return Type::C;
        case kNumber: return Type::N;
        case kDate: return Type::D;
        case kLogical: return Type::L;
        case kArray: return Type::A;
        case kHash: return Type::H;
        case kObject: return Type::O;
        case kBlock: return Type::B;
        default: return Type::P;
    }
}

namespace {
// Empty references the accessors return for a value of another type.
const ArrayRef kNoArray;
const HashRef kNoHash;
const ObjectRef kNoObject;
const BlockRef kNoBlock;
}  // namespace

std::string_view Value::text() const {
    if (tag() == kSmallText) return {reinterpret_cast<const char*>(raw_ + 2), raw_[1]};
    if (tag() == kHeapText) return {ref<HeapText>().bytes, ref<HeapText>().size};
    return {};
}

double Value::num() const {
    if (tag() != kNumber) return 0.0;
    double d;
    std::memcpy(&d, payload(), sizeof d);
    return d;
}

int Value::decimals() const {
    if (tag() != kNumber) return 0;
    int n;
    std::memcpy(&n, raw_ + 4, sizeof n);
    return n;
}

long long Value::integer() const {
    double d = num();
    if (!std::isfinite(d)) return 0;
    // Clamping keeps the cast within the range of long long; NaN and infinity read 0, and -3.7
    // reads -3.
    if (d >= 9.2e18) return 9200000000000000000LL;
    if (d <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(d);
}

Date Value::date() const {
    Date d;
    if (tag() == kDate) std::memcpy(&d.day, payload(), sizeof d.day);
    return d;
}

bool Value::logical() const { return tag() == kLogical && raw_[kPayload] != 0; }

const ArrayRef& Value::array() const { return tag() == kArray ? ref<ArrayRef>() : kNoArray; }

const HashRef& Value::hash() const { return tag() == kHash ? ref<HashRef>() : kNoHash; }

const ObjectRef& Value::object() const { return tag() == kObject ? ref<ObjectRef>() : kNoObject; }

const BlockRef& Value::block() const { return tag() == kBlock ? ref<BlockRef>() : kNoBlock; }

void* Value::pointer() const {
    void* p = nullptr;
    if (tag() == kPointer) std::memcpy(&p, payload(), sizeof p);
    return p;
}

const PointerKind* Value::pointerKind() const {
    const PointerKind* k = nullptr;
    if (tag() == kPointer) std::memcpy(&k, raw_ + kPayload + sizeof(void*), sizeof k);
    return k;
}

bool Value::same(const Value& o) const {
    if (type() != o.type()) return false;
    switch (type()) {
        case Type::U: return true;
        case Type::C: return text() == o.text();
        // Numbers compare by value alone, so 1 with 0 decimals and 1 with 2 decimals are the same;
        // NaN is never the same as itself.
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
    // One value shared by every failed access; it is reset to nil each time, so a write through an
    // earlier failed access is gone on the next.
    static Value v;
    v = Value();
    return v;
}
}  // namespace

Value& Array::at(size_t i) {
    // The bound is checked again after each Retry, so a handler that grew the array lets the
    // access go on; any other outcome returns the scratch value. Index 0 is out of range.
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

// The args are taken by value, so what the block writes into them is not seen by the caller.
Value eval(const Value& block, Args args) {
    if (!block.isBlock() || !block.block()) return {};
    return block.block()->eval(args);
}

Value clone(const Value& v) {
    // Each array and hash is copied once: one that appears twice, or holds itself, is one copy
    // in the result too. Containers wait on a work list to be filled, so depth takes no stack.
    std::unordered_map<const void*, Value> copies;
    std::vector<std::pair<const Value*, Value>> work;  // an original and its empty copy
    auto copyOf = [&](const Value& x) -> Value {
        const void* key = x.isArray() ? static_cast<const void*>(x.array().get())
                          : x.isHash() ? static_cast<const void*>(x.hash().get())
                                       : nullptr;
        if (!key) return x;
        auto found = copies.find(key);
        if (found != copies.end()) return found->second;
        Value copy = x.isArray() ? Value(newArray()) : Value(newHash());
        // The copy is recorded before it is filled, so a container met again, even inside itself,
        // maps to this same copy: {a} holding a gives {a'} holding a'.
        copies.emplace(key, copy);
        work.emplace_back(&x, copy);
        return copy;
    };
    Value root = copyOf(v);
    while (!work.empty()) {
        // copy shares its container with the entry in copies and the result, so filling it here
        // fills the result; the originals are only read, so the stored pointers stay valid.
        auto [original, copy] = std::move(work.back());
        work.pop_back();
        if (original->isArray()) {
            const auto& from = original->array()->items;
            auto& to = copy.array()->items;
            to.reserve(from.size());
            for (const auto& item : from) to.push_back(copyOf(item));
        } else {
            auto& to = copy.hash()->items;
            for (const auto& [k, item] : original->hash()->items) to.emplace(k, copyOf(item));
        }
    }
    return root;
}

}  // namespace rt
