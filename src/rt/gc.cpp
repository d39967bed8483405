/*
 * Tracks every Array, Hash and Object in a circular doubly linked list behind a self-linked head:
 * GcNode constructors link, the destructor unlinks, and both take the registry mutex. findGarbage
 * does trial deletion under that lock. It sets each node's owner count from its weak_from_this use
 * count, subtracts the references listed candidates hold to each other, and marks whatever a node
 * with owners left reaches. collectGarbage pins the unreached nodes with shared_ptrs, moves their
 * contents out, and lets the values and pins go after the lock is released, because the
 * destructors this sets off unlink nodes and take the mutex themselves.
 */
#include "rt/gc.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "rt/object.h"
#include "rt/value.h"

namespace rt {

namespace {

enum State : unsigned char { kOutside, kCandidate, kReached };

}  // namespace

// The list of every container alive, and the collection over it.
struct GcRegistry {
    std::mutex mu;
    // The sentinel: an empty list is the head linked to itself.
    GcNode head{GcNode::ListHead{}};
    std::size_t count = 0;
    std::size_t made = 0;       // containers made since the last collection
    std::size_t threshold = kCollectEvery;
    bool collecting = false;

    static GcRegistry& get() {
        // Never destroyed: containers that static objects hold go after it at exit.
        static GcRegistry* r = [] {
            auto* reg = new GcRegistry;
            // Registered on first use, so the last collection runs at process exit while the
            // registry, never deleted, is still there.
            std::atexit([] { collectGarbage(true); });
            return reg;
        }();
        return *r;
    }

    void link(GcNode* n) {
        std::lock_guard lock(mu);
        n->gcNext_ = head.gcNext_;
        n->gcPrev_ = &head;
        // The old first node's back link must be updated before head.gcNext_ is overwritten, or it
        // would be lost.
        head.gcNext_->gcPrev_ = n;
        head.gcNext_ = n;
        ++count;
        ++made;
    }

    void unlink(GcNode* n) {
        std::lock_guard lock(mu);
        n->gcPrev_->gcNext_ = n->gcNext_;
        n->gcNext_->gcPrev_ = n->gcPrev_;
        --count;
    }

    // Calls f with every container value the node holds directly.
    template <class F>
    static void children(GcNode* n, F&& f) {
        auto visit = [&](const Value& v) {
            if (v.isArray()) {
                if (v.array()) f(static_cast<GcNode*>(v.array().get()));
            } else if (v.isHash()) {
                if (v.hash()) f(static_cast<GcNode*>(v.hash().get()));
            } else if (v.isObject()) {
                if (v.object()) f(static_cast<GcNode*>(v.object().get()));
            }
        };
        switch (n->gcKind_) {
            case GcNode::Kind::Array:
                for (const Value& v : static_cast<Array*>(n)->items) visit(v);
                break;
            case GcNode::Kind::Hash:
                for (const auto& [k, v] : static_cast<Hash*>(n)->items) visit(v);
                break;
            case GcNode::Kind::Object:
                for (const Value& v : static_cast<Object*>(n)->slots_) visit(v);
                break;
        }
    }

    // Empties a container; the values it held are released when `out` goes.
    static void empty(GcNode* n, std::vector<Value>& out) {
        switch (n->gcKind_) {
            case GcNode::Kind::Array: {
                auto& items = static_cast<Array*>(n)->items;
                for (Value& v : items) out.push_back(std::move(v));
                // Swapping with an empty vector frees the storage as well as the elements.
                std::vector<Value>().swap(items);
                break;
            }
            case GcNode::Kind::Hash: {
                auto& items = static_cast<Hash*>(n)->items;
                for (auto& [k, v] : items) out.push_back(std::move(v));
                std::map<std::string, Value>().swap(items);
                break;
            }
            case GcNode::Kind::Object: {
                auto& slots = static_cast<Object*>(n)->slots_;
                for (Value& v : slots) out.push_back(std::move(v));
                // Emptied slots read as no value; the object goes with the collection.
                for (Value& v : slots) v = Value();
                break;
            }
        }
    }

    // One pass: finds the garbage and holds it (so that none of it goes half-way through).
    std::vector<std::shared_ptr<GcNode>> findGarbage() {
        std::lock_guard lock(mu);
        std::vector<GcNode*> nodes;
        nodes.reserve(count);
        for (GcNode* n = head.gcNext_; n != &head; n = n->gcNext_) {
            // Counts the shared_ptr owners; a container built on the stack gives 0, stays outside
            // the pass, and its references to others count as outside owners.
            const long owners = n->weak_from_this().use_count();
            n->gcState_ = owners > 0 ? kCandidate : kOutside;
            n->gcRefs_ = owners;
            if (owners > 0) nodes.push_back(n);
        }
        // Owners that are listed containers do not count.
        for (GcNode* n : nodes)
            children(n, [](GcNode* c) {
                // Only candidates are decremented; e.g. an array held only by itself starts at 1,
                // drops to 0 and is garbage, while one also held by a variable keeps 1 and is
                // reached.
                if (c->gcState_ == kCandidate) --c->gcRefs_;
            });
        // Whatever an owner outside reaches stays.
        std::vector<GcNode*> stack;
        for (GcNode* n : nodes)
            if (n->gcRefs_ > 0) {
                n->gcState_ = kReached;
                stack.push_back(n);
            }
        while (!stack.empty()) {
            GcNode* n = stack.back();
            stack.pop_back();
            children(n, [&](GcNode* c) {
                if (c->gcState_ == kCandidate) {
                    c->gcState_ = kReached;
                    stack.push_back(c);
                }
            });
        }
        std::vector<std::shared_ptr<GcNode>> garbage;
        for (GcNode* n : nodes) {
            // The shared_ptr keeps each garbage node alive while the others are emptied, so none
            // is destroyed half-way through the pass.
            if (n->gcState_ == kCandidate) garbage.push_back(n->shared_from_this());
            // Resets every visited node so the next pass starts clean.
            n->gcState_ = kOutside;
        }
        made = 0;
        return garbage;
    }
};

GcNode::GcNode(Kind kind) : gcKind_(kind) { GcRegistry::get().link(this); }

// The base is constructed anew, so the copy gets its own owner tracking and its own list entry
// instead of sharing the original's.
GcNode::GcNode(const GcNode& other) : std::enable_shared_from_this<GcNode>(), gcKind_(other.gcKind_) {
    GcRegistry::get().link(this);
}

GcNode::GcNode(ListHead) : gcPrev_(this), gcNext_(this), gcKind_(Kind::Array) {}

GcNode::~GcNode() {
    // The head is linked to itself and never registered, so only real containers unlink.
    if (gcNext_ != this) GcRegistry::get().unlink(this);
}

std::size_t collectGarbage(bool all) {
    GcRegistry& r = GcRegistry::get();
    // The flag is not atomic, so it guards only against re-entry from the same thread.
    if (r.collecting) return 0;  // a destructor that the emptying ran asked for one
    r.collecting = true;
    std::size_t freed = 0;
    for (;;) {
        std::vector<std::shared_ptr<GcNode>> garbage = r.findGarbage();
        const std::size_t n = garbage.size();
        {
            std::vector<Value> released;
            for (const auto& g : garbage) GcRegistry::empty(g.get(), released);
        }
        // Dropping the pins frees the emptied garbage nodes.
        garbage.clear();
        freed += n;
        if (!all || n == 0) break;
    }
    {
        std::lock_guard lock(r.mu);
        // The next collection falls due after as many new containers as are alive now, but no
        // fewer than 10000; e.g. 25000 alive means 25000 more.
        r.threshold = std::max(kCollectEvery, r.count);
        r.made = 0;
    }
    r.collecting = false;
    return freed;
}

bool collectionDue() {
    GcRegistry& r = GcRegistry::get();
    std::lock_guard lock(r.mu);
    return r.made >= r.threshold;
}

std::size_t containerCount() {
    GcRegistry& r = GcRegistry::get();
    std::lock_guard lock(r.mu);
    return r.count;
}

}  // namespace rt
