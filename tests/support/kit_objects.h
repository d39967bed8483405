// Kit objects made by name, as a module makes them: the class function, then New.
#pragma once

#include <cstddef>
#include <utility>

#include "rt/object.h"
#include "rt/registry.h"

namespace support {

inline rt::Value make(const char* cls, rt::Args args = {}) {
    return rt::send(rt::call(cls), "New", std::move(args));
}

// A widget's constructor arguments: its own `own` arguments (missing ones left empty), then
// the placement arguments every widget takes after them.
inline rt::Args placed(size_t own, rt::Args ownArgs, rt::Args placement) {
    ownArgs.resize(own);
    for (auto& v : placement) ownArgs.push_back(v);
    return ownArgs;
}

}  // namespace support
