// The touch keypad of GENTRY: a small window near the pointer with four columns of keys that
// type at the end of the entry's text; it closes by its close key, by losing the focus (TEST1)
// or by Escape, and the entry's validation block runs once after it has closed.
#include <gtk/gtk.h>

#include <functional>

#include "kit/obj.h"
#include "kit/placed.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/gentry.h"
#include "shell/popup.h"

namespace shell::entry {

namespace {

constexpr const char* kKeyFont = "Microsoft Sans serif Bold 15";
constexpr const char* kBlue = "#3d94f6";
constexpr const char* kBlueLit = "#071df6";
constexpr const char* kOrange = "#F6883D";
constexpr const char* kOrangeLit = "#F63A07";
constexpr const char* kCaption = "#c8c8c8";
constexpr int kEnterWidth = 20, kEnterHeight = 110;

enum class Kind { Digit, Point, Clear, Back, Close };

struct Key {
    const char* caption;
    Kind kind;
    char typed;  // a digit key's digit
};

// The four columns, top to bottom.
const Key kColumns[4][4] = {
    {{" 7 ", Kind::Digit, '7'}, {" 4 ", Kind::Digit, '4'}, {" 1 ", Kind::Digit, '1'}, {" 0 ", Kind::Digit, '0'}},
    {{" 8 ", Kind::Digit, '8'}, {" 5 ", Kind::Digit, '5'}, {" 2 ", Kind::Digit, '2'}, {" c ", Kind::Clear, 0}},
    {{" 9 ", Kind::Digit, '9'}, {" 6 ", Kind::Digit, '6'}, {" 3 ", Kind::Digit, '3'}, {" . ", Kind::Point, 0}},
    {{" RETRO. ", Kind::Back, 0}, {"E\nN\nT\nE\nR\n", Kind::Close, 0}, {nullptr, Kind::Digit, 0}, {nullptr, Kind::Digit, 0}},
};

// The trimmed text less its last character (a whole UTF-8 character).
std::string withoutLast(const std::string& shown) {
    std::string t = rt::trim(shown);
    if (t.empty()) return t;
    const char* end = t.c_str() + t.size();
    const char* prev = g_utf8_find_prev_char(t.c_str(), end);
    t.resize(prev ? size_t(prev - t.c_str()) : t.size() - 1);
    return t;
}

void press(const Key& key, const rt::ObjectRef& entry, const rt::Value& window) {
    switch (key.kind) {
    case Kind::Digit: rt::send(entry, "InsertKey", {std::string(1, key.typed)}); break;
    case Kind::Point: rt::send(entry, "InsertKey", {"."}); break;
    case Kind::Clear: setText(entry, ""); break;
    case Kind::Back: setText(entry, withoutLast(text(entry))); break;
    case Kind::Close:
        if (kit::obj::widgetOf(window)) rt::send(window, "End");
        break;
    }
}

void buildKeys(const rt::Value& row, const rt::ObjectRef& entry, const rt::Value& window) {
    std::weak_ptr<rt::Object> weakWindow = window.object();
    for (const auto& column : kColumns) {
        rt::Value box = kit::obj::newPlaced("GBOXVH", {true, false, 0}, {row});
        for (const Key& key : column) {
            if (!key.caption) continue;
            const Key* k = &key;
            rt::Value action = rt::newBlock([k, entry, weakWindow](rt::Args&) -> rt::Value {
                rt::ObjectRef win = weakWindow.lock();
                press(*k, entry, win ? rt::Value(win) : rt::Value());
                return {};
            });
            bool digit = key.kind == Kind::Digit;
            bool ownFont = key.kind == Kind::Digit || key.kind == Kind::Clear || key.kind == Kind::Point;
            bool close = key.kind == Kind::Close;
            kit::obj::Place at{box};
            if (close) {
                at.width = kEnterWidth;
                at.height = kEnterHeight;
            }
            rt::Value button = kit::obj::newPlaced(
                "GBUTTON", {key.caption, action, {}, ownFont ? rt::Value(kKeyFont) : rt::Value(), false}, at);
            rt::send(button, "SetBgColor", {digit ? kBlue : kOrange, int(GTK_STATE_NORMAL)});
            rt::send(button, "SetBgColor", {digit ? kBlueLit : kOrangeLit, int(GTK_STATE_PRELIGHT)});
            rt::send(button, "SetFgColor", {kCaption, int(GTK_STATE_NORMAL)});
        }
    }
}

}  // namespace

// VKeyBoard(): opens the keypad and returns the entry once it has closed.
rt::Value vKeyBoard(const rt::ObjectRef& self, rt::Args&) {
    useOwnDateFormat(self);
    endSlot(keypadWindowSlot());
    GtkWindow* owner = ownerWindow(self);
    bool ownerModal = owner && gtk_window_get_modal(owner);
    if (owner) gtk_window_set_modal(owner, FALSE);

    rt::Value window = makePopupWindow(keypadWindowSlot());
    rt::Value row = popupBox(window, false);
    GdkPoint at = placeNearPointer(window, 120, 13);
    closeOnFocusOut(window, "TEST1", self);
    setText(self, "");
    rt::send(window, "Present");
    buildKeys(row, self, window);
    keepOnPointerMonitor(window, at);
    // The owner may have gone while the popup was built.
    if (owner && ownerWindow(self) == owner) gtk_window_set_modal(owner, ownerModal);
    runModal(window);

    rt::eval(self->slot(kit::obj::kBValid));
    return rt::Value(self);
}

// InsertKey(cKey): the key at the end of the trimmed text; a decimal point replaces any other.
rt::Value insertKey(const rt::ObjectRef& self, rt::Args& a) {
    std::string key = kit::obj::textArg(a, 0);
    std::string t = rt::trim(text(self));
    if (key == ".") std::erase(t, '.');
    setText(self, t + key);
    return true;
}

}  // namespace shell::entry
