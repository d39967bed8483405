#include "shell/tmain.h"

#include "rt/registry.h"
#include "shell/mutex.h"

namespace shell {

namespace {

// Puts every member back to its initial value, with a mutex of its own.
void reset(const rt::ObjectRef& self) {
    self->slot(TM_IP) = "127.0.0.1";
    self->slot(TM_PORT) = "0";
    self->slot(TM_USER) = "";
    self->slot(TM_PASSWORD) = "";
    self->slot(TM_TIMEOUT) = "0";
    self->slot(TM_MUTEX) = newMutex();
    self->slot(TM_DEV) = "";
}

void registerTMain() { rt::defineClass(tmainClass()); }

rt::SurfaceRegistrar registrar(registerTMain);

}  // namespace

rt::ClassRef tmainClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("TMain");
        c->addMember("ip", "127.0.0.1");
        c->addMember("port", "0");
        c->addMember("USER", "");
        c->addMember("password", "");
        c->addMember("timeout", "0");
        // One mutex made with the class, shared as the default of every new object.
        c->addMember("Mutex", newMutex());
        c->addMember("dev", "");
        c->addMethod("New", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            reset(self);
            return self;
        });
        return c;
    }();
    return cls;
}

}  // namespace shell
