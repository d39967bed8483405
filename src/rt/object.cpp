/*
 * Keeps classes whose members and methods are found by upper-cased name, objects that hold one
 * slot per member, and the dispatch of messages by name. A class copies its parent's members when
 * made and enters itself in the parent's children_, so members the parent gains later reach it;
 * its destructor takes it out again. Objects clone each default into their slots and fill in slots
 * lazily for members the class gained after they were made. send tries, in turn, a method (own
 * class, then ancestors), a member read, a "_member" assignment and the nearest ancestor's unknown
 * handler, and otherwise raises "no exported method" or "no exported variable".
 */
#include "rt/object.h"

#include "rt/error.h"
#include "rt/registry.h"

namespace rt {

Class::Class(std::string name, ClassRef parent) : name_(std::move(name)), parent_(std::move(parent)) {
    if (parent_) {
        for (size_t i = 0; i < parent_->memberCount(); ++i)
            addMember(parent_->memberName(i), parent_->memberDefault(i));
        // Only a raw pointer is kept; the destructor removes it, so the parent never holds a dead
        // subclass.
        parent_->children_.push_back(this);
    }
}

Class::~Class() {
    if (parent_) std::erase(parent_->children_, this);
}

size_t Class::addMember(std::string_view name, Value def) {
    std::string key = upper(name);
    auto it = memberIndex_.find(key);
    // A name already present keeps its slot and default and is not passed on to subclasses.
    if (it != memberIndex_.end()) return it->second;
    // Subclasses first (they copy the default), then this class takes it over.
    for (Class* child : children_) child->addMember(name, def);
    members_.push_back({std::string(name), std::move(def)});
    memberIndex_.emplace(std::move(key), members_.size() - 1);
    return members_.size() - 1;
}

long Class::findMember(std::string_view name) const {
    auto it = memberIndex_.find(upper(name));
    return it == memberIndex_.end() ? -1 : static_cast<long>(it->second);
}

void Class::addMethod(std::string_view name, Method m) {
    std::string key = upper(name);
    // The first spelling keeps its place in the order; defining a name again replaces the method
    // only.
    if (!methods_.count(key)) methodOrder_.emplace_back(name);
    // A C++ exception that no run-time error stands for (an oversized allocation, a stream
    // failure) becomes the method's argument error instead of ending the program.
    methods_[key] = [m = std::move(m), op = std::string(name)](const ObjectRef& self, Args& args) -> Value {
        try {
            return m(self, args);
        } catch (const std::exception&) {
            return argError(3012, op, args);
        }
    };
}

const Method* Class::findMethod(std::string_view name) const {
    std::string key = upper(name);
    for (const Class* c = this; c; c = c->parent_.get()) {
        auto it = c->methods_.find(key);
        if (it != c->methods_.end()) return &it->second;
    }
    return nullptr;
}

ObjectRef Class::instantiate() {
    ClassRef self = shared_from_this();
    // The nearest ancestor's factory makes the object, but it is given the instantiating class, so
    // a subclass object still gets its own class. shared_from_this requires the class to be owned
    // by a shared pointer.
    for (const Class* c = this; c; c = c->parent_.get())
        if (c->factory_) return c->factory_(self);
    return std::make_shared<Object>(self);
}

Object::Object(ClassRef c) : GcNode(Kind::Object), cls_(std::move(c)) {
    slots_.reserve(cls_->memberCount());
    for (size_t i = 0; i < cls_->memberCount(); ++i) slots_.push_back(clone(cls_->memberDefault(i)));
}

Value& Object::slot(size_t i) {
    // Slots for members added since creation get their current default. For example, an object
    // made with 2 slots of a class now at 4 members gets the defaults of slots 2 and 3 on slot(3).
    // An index past every member grows the slots with empty values.
    while (slots_.size() <= i && slots_.size() < cls_->memberCount())
        slots_.push_back(clone(cls_->memberDefault(slots_.size())));
    if (i >= slots_.size()) slots_.resize(i + 1);
    return slots_[i];
}

namespace {
Value noExported(const Object& o, std::string_view message, bool assign) {
    ErrorSpec e;
    e.genCode = assign ? EG_NOVARMETHOD : EG_NOMETHOD;
    e.subCode = assign ? 1005 : 1004;
    e.description = assign ? "No exported variable" : "No exported method";
    e.operation = std::string(message);
    e.args = newArray({Value(o.className())});
    e.canSubstitute = true;
    return raiseValue(e);
}
}  // namespace

Value Object::get(std::string_view member) {
    long i = cls_->findMember(member);
    if (i < 0) return noExported(*this, member, false);
    return slot(static_cast<size_t>(i));
}

void Object::set(std::string_view member, Value v) {
    long i = cls_->findMember(member);
    if (i < 0) {
        // Uses the "_member" form as the operation, the same form a send of an assignment reports.
        noExported(*this, std::string("_") + std::string(member), true);
        return;
    }
    slot(static_cast<size_t>(i)) = std::move(v);
}

Value send(const ObjectRef& receiver, std::string_view message, Args args) {
    // The receiver is held for the whole call: `receiver` may be a caller's variable or member
    // that the method itself (or a handler it runs while waiting) lets go of.
    const ObjectRef obj = receiver;
    if (!obj) {
        ErrorSpec e;
        e.genCode = EG_NOMETHOD;
        e.subCode = 1004;
        e.description = "No exported method";
        e.operation = std::string(message);
        e.canSubstitute = true;
        return raiseValue(e);
    }
    const Class& c = *obj->cls();
    // A method wins over a member of the same name.
    if (const Method* m = c.findMethod(message)) return (*m)(obj, args);
    long i = c.findMember(message);
    if (i >= 0) return obj->slot(static_cast<size_t>(i));
    // A bare "_" is not an assignment. A send with no argument assigns an empty value.
    if (message.size() > 1 && message[0] == '_') {
        long j = c.findMember(message.substr(1));
        if (j >= 0) {
            Value v = args.empty() ? Value() : args[0];
            obj->slot(static_cast<size_t>(j)) = v;
            return v;
        }
    }
    for (const Class* k = &c; k; k = k->parent().get())
        if (k->unknownHandler()) return k->unknownHandler()(obj, std::string(message), args);
    // A name in the "_" form is reported as a missing variable, anything else as a missing method.
    return noExported(*obj, message, message.size() > 1 && message[0] == '_');
}

Value send(const Value& obj, std::string_view message, Args args) {
    if (!obj.isObject()) {
        ErrorSpec e;
        e.genCode = EG_NOMETHOD;
        e.subCode = 1004;
        e.description = "No exported method";
        e.operation = std::string(message);
        e.args = newArray({obj});
        e.canSubstitute = true;
        return raiseValue(e);
    }
    return send(obj.object(), message, std::move(args));
}

}  // namespace rt
