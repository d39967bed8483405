/*
 * Wraps a kit label in a runtime object of class StatusLabel that carries a shared alive flag. The
 * label's destroy handler clears that flag, so labelAlive and setLabelText stop writing once the
 * label is gone. A null label gives an object whose flag is never set.
 */
#include "link/status_label.h"

#include <memory>

#include "rt/object.h"

namespace net {

namespace {

struct LabelObject : rt::Object {
    using rt::Object::Object;
    kit::Label label;
    // Shared with the label's destroy handler, which may outlive this object or be outlived.
    std::shared_ptr<bool> alive = std::make_shared<bool>(false);
};

rt::ClassRef labelClass() {
    // Built once, on first use; every wrapped label shares this class.
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("StatusLabel");
        c->setFactory([](const rt::ClassRef& k) -> rt::ObjectRef {
            return std::make_shared<LabelObject>(k);
        });
        return c;
    }();
    return cls;
}

LabelObject* wrapped(const rt::Value& v) {
    return v.isObject() ? dynamic_cast<LabelObject*>(v.object().get()) : nullptr;
}

}  // namespace

rt::Value labelValue(const kit::Label& label) {
    rt::ObjectRef obj = labelClass()->instantiate();
    auto* l = static_cast<LabelObject*>(obj.get());
    if (label) {
        l->label = label;
        *l->alive = true;
        // The handler holds its own copy of the shared flag, so clearing it works whether or not
        // this object still exists.
        l->label.onDestroy([alive = l->alive] { *alive = false; });
    }
    return obj;
}

bool labelAlive(const rt::Value& label) {
    LabelObject* l = wrapped(label);
    return l && *l->alive;
}

bool setLabelText(const rt::Value& label, std::string_view text) {
    LabelObject* l = wrapped(label);
    if (!l || !*l->alive) return false;
    l->label.setText(text);
    return true;
}

}  // namespace net
