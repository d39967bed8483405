// The cycle collector of the runtime.
//
// Arrays, hashes and objects are shared by reference counts, which free every value except
// those in a reference cycle (an array that holds itself, a child object that holds its
// parent). Every array, hash and object is listed in one registry from its construction to its
// destruction; a collection finds the cycles no one outside holds any more by trial deletion:
// each listed container's count of owners, less the references the listed containers hold to
// it, is the number of owners outside them (variables, C++ code, code blocks); what no such
// owner reaches is garbage, and the collection empties it, which frees it.
//
// Code blocks are not looked into: the values a block's code holds count as owners outside,
// so a cycle that passes through a block is never freed by the collector (it can be broken by
// emptying the member that holds the block). A container that is not owned by a reference
// count (one built on the stack) is never collected and keeps what it holds.
//
// When it runs: HB_GCALL calls collectGarbage(); a collection falls due after every
// kCollectEvery new containers (or as many as survived the last collection, when more), and the
// kit's main loop runs it when due at its next idle second, where no runtime code is half-way
// through a container; and the program's end collects everything once more, so that the leak
// checker sees no cycle.
//
// The runtime's values belong to one thread: a collection must not run while another thread
// changes containers.
#pragma once

#include <cstddef>
#include <memory>

namespace rt {

// Frees the containers that only cycles hold; gives how many were freed. With `all`, repeats
// until a pass frees nothing (emptying an object can release others that only its C++ state
// held).
std::size_t collectGarbage(bool all = false);

// True when enough containers were made since the last collection for the next to be due.
bool collectionDue();

// Containers alive now (for tests and the benchmarks).
std::size_t containerCount();

inline constexpr std::size_t kCollectEvery = 10000;

// The registry's link, the base of Array, Hash and Object. Copies are listed on their own. Its
// shared-from-this link gives the collector the count of owners of a container that a
// reference count owns.
class GcNode : public std::enable_shared_from_this<GcNode> {
public:
    GcNode& operator=(const GcNode&) { return *this; }
    ~GcNode();

protected:
    enum class Kind : unsigned char { Array, Hash, Object };
    explicit GcNode(Kind kind);
    GcNode(const GcNode& other);

private:
    friend struct GcRegistry;
    struct ListHead {};
    explicit GcNode(ListHead);  // the registry's list head, linked to itself
    GcNode* gcPrev_ = nullptr;
    GcNode* gcNext_ = nullptr;
    long gcRefs_ = 0;
    unsigned char gcState_ = 0;
    Kind gcKind_;
};

}  // namespace rt
