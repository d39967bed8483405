// What the host offers the probe test module by name, beyond the real surface: a function and
// a class that the probe calls to show it reaches host names.
#pragma once

#include <memory>
#include <string>

#include "rt/object.h"
#include "rt/registry.h"

namespace support {

inline void offerProbeHost() {
    rt::defineFunction("HOST_ECHO", [](rt::Args& a) {
        return rt::Value("echo:" + (a.empty() ? std::string() : std::string(a[0].text())));
    });
    auto box = std::make_shared<rt::Class>("HOST_BOX");
    box->addMember("cLabel", "");
    box->addMethod("New", [](const rt::ObjectRef& self, rt::Args& a) {
        self->set("cLabel", a.empty() ? rt::Value() : a[0]);
        return rt::Value(self);
    });
    rt::defineClass(box);
}

}  // namespace support
