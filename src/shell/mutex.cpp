/*
 * Builds MUTEX objects: one class, made once on first use, whose factory gives each instance its
 * own recursive mutex.
 */
#include "shell/mutex.h"

#include <memory>
#include <mutex>

#include "rt/object.h"

namespace shell {

namespace {

struct MutexObject : rt::Object {
    using rt::Object::Object;
    // Recursive, so a thread holding it may lock it again.
    std::recursive_mutex mutex;
};

rt::ClassRef mutexClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("MUTEX");
        c->setFactory([](const rt::ClassRef& k) -> rt::ObjectRef {
            return std::make_shared<MutexObject>(k);
        });
        return c;
    }();
    return cls;
}

}  // namespace

rt::Value newMutex() { return rt::Value(mutexClass()->instantiate()); }

}  // namespace shell
