// Classes and objects of the module runtime.
//
// A class has a name, a parent, members in declaration order with their defaults, and methods.
// Messages are sent by name without regard to letter case: a method runs, a member name reads
// the member, "_" + member name assigns it. A class may grow members at run time (every object
// of the class answers them from then on) and may answer unknown messages itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/value.h"

namespace rt {

using Method = std::function<Value(const ObjectRef& self, Args& args)>;
// Answers a message that the class has neither as method nor as member.
using UnknownHandler =
    std::function<Value(const ObjectRef& self, const std::string& message, Args& args)>;

class Class : public std::enable_shared_from_this<Class> {
public:
    // A subclass starts with its parent's members as the first slots, in the parent's order,
    // so a parent's slot constants hold for the subclass's objects too. Members the parent
    // gains later are added to every subclass as well (by name; the slot may differ there).
    Class(std::string name, ClassRef parent = nullptr);
    ~Class();
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    const std::string& name() const { return name_; }
    const ClassRef& parent() const { return parent_; }

    // Adds a member (at the end of the declaration order) and returns its slot; every subclass
    // gains it too. Adding a name that exists already returns the existing slot. Defaults that
    // are arrays or hashes are copied for each object.
    size_t addMember(std::string_view name, Value defaultValue = {});
    size_t memberCount() const { return members_.size(); }
    const std::string& memberName(size_t slot) const { return members_[slot].name; }
    const Value& memberDefault(size_t slot) const { return members_[slot].def; }
    // Slot of a member by name, any case; -1 when there is none.
    long findMember(std::string_view name) const;

    void addMethod(std::string_view name, Method m);
    const Method* findMethod(std::string_view name) const;  // own methods, then the parent's
    // Method names in declaration order (own class only).
    const std::vector<std::string>& methodOrder() const { return methodOrder_; }

    // Classes whose New takes a fixed number of their own arguments and then a tail that a
    // family of classes shares (the kit's widget classes: the placement) declare that number;
    // -1 for every other class. Not inherited: each class declares its own.
    void setOwnArgCount(long n) { ownArgCount_ = n; }
    long ownArgCount() const { return ownArgCount_; }

    void setUnknownHandler(UnknownHandler h) { unknown_ = std::move(h); }
    const UnknownHandler& unknownHandler() const { return unknown_; }

    // A new object with every member at its default. Host classes whose objects carry native
    // state set a factory that makes their own Object subclass.
    void setFactory(std::function<ObjectRef(const ClassRef&)> f) { factory_ = std::move(f); }
    ObjectRef instantiate();

private:
    struct Member {
        std::string name;
        Value def;
    };
    std::string name_;
    ClassRef parent_;
    std::vector<Member> members_;
    std::vector<Class*> children_;  // subclasses alive; each removes itself when it goes
    std::unordered_map<std::string, size_t> memberIndex_;  // upper-cased name -> slot
    std::unordered_map<std::string, Method> methods_;      // upper-cased name -> method
    std::vector<std::string> methodOrder_;
    UnknownHandler unknown_;
    std::function<ObjectRef(const ClassRef&)> factory_;
    long ownArgCount_ = -1;
};

struct Object : GcNode {
    explicit Object(ClassRef c);
    virtual ~Object() = default;

    const ClassRef& cls() const { return cls_; }
    const std::string& className() const { return cls_->name(); }

    // Member by slot. Slots added to the class after this object was made read as their
    // default until written.
    Value& slot(size_t i);

    // Member by name (any case). A name the class lacks is the runtime's error, as send gives
    // it: "No exported method" (1004) for a read, "No exported variable" (1005) for a write.
    Value get(std::string_view member);
    void set(std::string_view member, Value v);

private:
    friend struct GcRegistry;
    ClassRef cls_;
    std::vector<Value> slots_;
};

// Sends a message by name: method, member read, "_member" assignment, or the class's own
// handler for unknown messages; otherwise the runtime's "no exported method" error.
Value send(const ObjectRef& obj, std::string_view message, Args args = {});
// Same, with a value that may not be an object (sending to a non-object is an error).
Value send(const Value& obj, std::string_view message, Args args = {});

}  // namespace rt
