// GET: the edit buffer that binds a variable (through its get/set block) to the text an entry
// shows.
//
// Text forms of the buffer (no picture is applied): a text is itself; a number is the
// runtime's number text (the integer part right-aligned in ten places, then its decimals); a
// date is its text in the date format in force (an empty date shows blanks around the
// separators); a logical is "T" or "F". Reading back: a text as it stands, a number by its
// numeric reading (its decimals as typed), a date in the date format in force, a logical true
// when the first non-blank letter is T, t, Y or y. Positions are 1-based: Home is 1, End is
// just after the last non-blank character.
#include <algorithm>

#include "kit/obj.h"
#include "rt/date.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace kit::obj {

namespace {

enum GetSlot : size_t { kRow, kCol, kBlock, kName, kPicture, kBuffer, kType, kPos, kGetCargo, kHasFocus };

rt::Value varGet(const rt::ObjectRef& self) { return rt::eval(self->slot(kBlock)); }

rt::Value varPut(const rt::ObjectRef& self, const rt::Value& v) {
    rt::eval(self->slot(kBlock), {v});
    self->slot(kType) = rt::Value(std::string(1, v.typeLetter()));
    return v;
}

std::string bufferOf(const rt::Value& v) {
    switch (v.type()) {
    case rt::Type::C: return std::string(v.text());
    case rt::Type::N: return rt::str(v);
    case rt::Type::D: return rt::dtoc(v.date());
    case rt::Type::L: return v.logical() ? "T" : "F";
    default: return "";
    }
}

rt::Value valueOf(char type, std::string_view buffer) {
    switch (type) {
    case 'N': {
        std::string t = rt::trim(buffer);
        size_t dot = t.find('.');
        int decimals = 0;
        if (dot != std::string::npos)
            while (dot + 1 + decimals < t.size() && t[dot + 1 + decimals] >= '0' && t[dot + 1 + decimals] <= '9') ++decimals;
        return rt::Value::number(rt::val(buffer), decimals);
    }
    case 'D': return rt::Value(rt::ctod(buffer));
    case 'L': {
        std::string t = rt::trim(buffer);
        return !t.empty() && std::string_view("TtYy").find(t[0]) != std::string_view::npos;
    }
    default: return rt::Value(buffer);
    }
}

void updateBuffer(const rt::ObjectRef& self) { self->slot(kBuffer) = rt::Value(bufferOf(varGet(self))); }

rt::ClassRef getClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("GET");
        c->addMember("Row", -1);
        c->addMember("Col", -1);
        c->addMember("Block");
        c->addMember("Name", "");
        c->addMember("Picture");
        c->addMember("Buffer");
        c->addMember("Type", "U");
        c->addMember("Pos", 1);
        c->addMember("Cargo");
        c->addMember("HasFocus", false);
        // New(nRow, nCol, bSetGet, cName, cPicture)
        method(c, "New", [](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            self->slot(kRow) = arg(a, 0).isNumber() ? arg(a, 0) : rt::Value(-1);
            self->slot(kCol) = arg(a, 1).isNumber() ? arg(a, 1) : rt::Value(-1);
            self->slot(kBlock) = arg(a, 2);
            self->slot(kName) = rt::Value(textArg(a, 3));
            self->slot(kPicture) = arg(a, 4);
            self->slot(kType) = rt::Value(std::string(1, varGet(self).typeLetter()));
            return rt::Value(self);
        });
        method(c, "SetFocus", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            updateBuffer(self);
            self->slot(kHasFocus) = true;
            self->slot(kPos) = 1;
            return rt::Value(self);
        });
        method(c, "KillFocus", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            self->slot(kHasFocus) = false;
            return rt::Value(self);
        });
        // Assign(): the buffer read by the type, stored through the block (only while focused).
        method(c, "Assign", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            if (!self->slot(kHasFocus).logical()) return rt::Value(self);
            const rt::Value& type = self->slot(kType);
            char t = type.isText() && !type.text().empty() ? type.text()[0] : 'C';
            varPut(self, valueOf(t, self->slot(kBuffer).text()));
            return rt::Value(self);
        });
        method(c, "VarGet", [](const rt::ObjectRef& self, rt::Args&) { return varGet(self); });
        method(c, "VarPut", [](const rt::ObjectRef& self, rt::Args& a) { return varPut(self, arg(a, 0)); });
        method(c, "UpdateBuffer", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            updateBuffer(self);
            return rt::Value(self);
        });
        method(c, "Reset", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            updateBuffer(self);
            self->slot(kPos) = 1;
            return rt::Value(self);
        });
        method(c, "Home", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            self->slot(kPos) = 1;
            return rt::Value(self);
        });
        method(c, "End", [](const rt::ObjectRef& self, rt::Args&) -> rt::Value {
            self->slot(kPos) = static_cast<double>(rt::rtrim(self->slot(kBuffer).text()).size() + 1);
            return rt::Value(self);
        });
        return c;
    }();
    return cls;
}

void registerGet() { rt::defineClass(getClass()); }

const rt::SurfaceRegistrar registrar(&registerGet);

}  // namespace

}  // namespace kit::obj
