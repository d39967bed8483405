// The kit's classes by name: the runtime classes that run-time modules build their windows
// from (GWINDOW, GBOXVH, GBUTTON, ...), on one base pair GOBJECT / GWIDGET.
//
// A kit object is an rt::Object of the class KitObject. A widget object keeps its GTK widget in
// the member pWidget (a pointer value) and is kept alive by the widget: as long as the widget
// lives, the object does, even when the module keeps no reference to it. When the widget is
// destroyed, the object lets go of everything it holds by reference (blocks, objects, arrays:
// its parent, its handlers, its cargo), so that child objects that hold their parent and blocks
// that hold their window do not keep each other alive; pWidget becomes nothing.
//
// Host classes derive from widgetClass() in C++ (see docs/host-classes.md) and are registered by name
// with rt::defineClass.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/kit.h"
#include "rt/object.h"
#include "rt/value.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GObject GObject;
typedef unsigned long gulong;

namespace kit::obj {

// Members of GOBJECT, the first slots of every kit object in this order.
enum ObjectSlot : size_t {
    kPWidget,     // the GTK widget (or GObject) as a pointer value
    kCargo,       // free for the module
    kACargo,      // free array for the module (the main window keeps its scale factors here)
    kBValid,      // validation block (focus-out of buttons and entries)
    kBLostFocus,  // block run when the widget loses the focus
    kBLeave,      // block run when the widget gains the focus (the entry's use)
    kObjectSlots
};

// Members GWIDGET adds, after GOBJECT's.
enum WidgetSlot : size_t {
    kOFont = kObjectSlots,  // the GFONT object (or Pango text) last given to SetFont
    kOParent,               // the container the widget was placed in by AddChild
    kBAction,               // the widget's main action (a button's click, ...)
    kWidgetSlots
};

// The native side of a kit object.
struct KitObject : rt::Object {
    explicit KitObject(rt::ClassRef c);
    ~KitObject() override;

    GtkWidget* widget = nullptr;  // a widget, while it lives
    GObject* gobject = nullptr;   // a non-widget GObject the object owns a reference to
    std::shared_ptr<void> native;  // class-specific state (a font, a timer, ...)
};

// Kit objects alive now (the memory test counts them).
size_t liveObjects();

rt::ClassRef objectClass();  // GOBJECT
rt::ClassRef widgetClass();  // GWIDGET

// The kit object of a value, or null.
KitObject* kitObject(const rt::Value& v);
KitObject* kitObject(const rt::ObjectRef& o);

// The GTK widget of a kit object, or of a pointer value the kit gave as a GTK object (see
// kit/pointers.h); null otherwise (and null for a widget object whose widget was destroyed).
GtkWidget* widgetOf(const rt::Value& v);
// The GObject of a kit object (its widget or its owned GObject), or of a pointer value the kit
// gave as a GTK object.
GObject* gobjectOf(const rt::Value& v);

// Makes `w` the widget of `self`: sets pWidget, ties the object's life to the widget's, and
// lets go of the object's references when the widget is destroyed.
void bindWidget(const rt::ObjectRef& self, GtkWidget* w);
// Makes `o` (a non-widget GObject, a floating reference is sunk) the object's own: the object
// holds one reference and drops it when it goes.
void bindGObject(const rt::ObjectRef& self, GObject* o);
// The kit object bound to a GTK widget or GObject, or null.
rt::ObjectRef objectFor(void* instance);

// Signal connection by name. The handler is a block (evaluated with the object and the
// signal's arguments), a method name (sent to the object with the object and the signal's
// arguments), or nothing: then the method named "On" + the signal with "-" as "_"
// ("key-press-event" -> OnKey_press_event). A handler's logical result goes back to GTK where
// the signal wants one (true: handled). Event arguments arrive as pointer values.
gulong connect(const rt::ObjectRef& self, std::string_view signal, const rt::Value& handler,
               bool after = false);

// Child placement (GWIDGET's AddChild), arguments in this order:
//   oParent, lExpand, lFill, nPadding, lContainer, nX, nY, uLabelTab, lEnd, lSecond, lResize,
//   lShrink, nLeft, nRight, nTop, nBottom, nXOptions, nYOptions
// taken from args[first] on (missing ones count as not given).
inline constexpr size_t kPlacementArgs = 18;
void addChild(const rt::ObjectRef& self, const rt::Args& args, size_t first);

// Widget-class constructors share one tail: after a class's own `own` arguments come the 18
// placement arguments, then nWidth, nHeight (size request), cId and uGlade (take the widget of
// that name from a GGLADE object or GladeXML pointer instead of making one).
inline constexpr size_t kTailArgs = kPlacementArgs + 4;
// The widget named by the tail's cId/uGlade, or null when none is named.
GtkWidget* gladeWidget(const rt::Args& args, size_t own);
// Finishes a constructor: binds `w`, places it, sets the size request, shows it. Returns self.
rt::Value finishWidget(const rt::ObjectRef& self, GtkWidget* w, const rt::Args& args, size_t own);

// Defines a widget class by name whose New takes `own` arguments, then the common tail.
// `make` builds the widget from the own arguments (`existing` is the interface file's widget
// when cId/uGlade name one; make then only applies the arguments to it).
using MakeWidget =
    std::function<GtkWidget*(const rt::ObjectRef& self, rt::Args& args, GtkWidget* existing)>;
rt::ClassRef defineWidgetClass(std::string_view name, const rt::ClassRef& parent, size_t own,
                               MakeWidget make);

// A class with a method set up in one line.
void method(const rt::ClassRef& cls, std::string_view name,
            std::function<rt::Value(const rt::ObjectRef& self, rt::Args& args)> fn);

// The object's widget; null once it is destroyed (or for an object that has none).
inline GtkWidget* w_of(const rt::ObjectRef& self) {
    KitObject* k = kitObject(self);
    return k ? k->widget : nullptr;
}

// A method that works on the object's widget and does nothing once the widget is gone.
template <class F>
void on(const rt::ClassRef& c, const char* name, F fn) {
    method(c, name, [fn](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
        GtkWidget* w = w_of(self);
        if (!w) return {};
        return fn(w, a);
    });
}

// Argument helpers: a missing or wrong-typed argument gives the default.
const rt::Value& arg(const rt::Args& a, size_t i);
std::string textArg(const rt::Args& a, size_t i, std::string_view def = "");
double numArg(const rt::Args& a, size_t i, double def = 0);
// A number argument as GTK's whole numbers take it: the fraction dropped and cut to what the
// type holds (uintArg: a negative number is 0); missing, of another kind or not a number gives
// `def`, as for numArg.
int intArg(const rt::Args& a, size_t i, int def = 0);
guint uintArg(const rt::Args& a, size_t i, guint def = 0);
// One of GTK's numbered choices, from 0 to `last`; any other number counts as not given.
template <class E>
E enumArg(const rt::Args& a, size_t i, E def, E last) {
    int v = intArg(a, i, int(def));
    return v < 0 || v > int(last) ? def : E(v);
}
bool logArg(const rt::Args& a, size_t i, bool def = false);

// The Pango font of a GFONT object or a Pango description text ("Sans bold 12"); null for
// anything else. The caller frees it (pango_font_description_free).
struct _PangoFontDescription* newFontOf(const rt::Value& v);

// Texts for GTK: valid UTF-8 as it is, anything else as ISO-8859-1.
std::string gtkText(std::string_view s);

// Evaluates a member block of the object with the object as argument; no value when the
// member holds no block.
rt::Value runBlock(const rt::ObjectRef& self, size_t slot, rt::Args extra = {});

// The checks of a widget being left: bValid runs first; when it answers false the focus goes
// back to `w` and true is returned (the focus-out stops there); otherwise bLostFocus runs.
bool refusedOnLeaving(const rt::ObjectRef& self, GtkWidget* w);

// Releases the references let go by destroyed widgets (they are released from the GUI loop,
// after the callback that destroyed them has returned). Tests call it to settle.
void releasePending();

}  // namespace kit::obj
