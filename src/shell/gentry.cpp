// GENTRY: the class, its members with their initial values, the constructor and the plain
// methods over the GTK entry.
#include "shell/gentry.h"

#include <gtk/gtk.h>

#include "kit/x_limits.h"
#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace shell::entry {

namespace {

using kit::obj::intArg;
using kit::obj::arg;
using kit::obj::logArg;
using kit::obj::method;
using kit::obj::numArg;

// Member indices filled in by makeClass; slots() builds the class before answering them, so they
// are set when read.
Slots gSlots;

// The numeric keypad's characters and their GDK key values (subtract, decimal, divide, digits).
rt::Value keyPadPairs() {
    // Each pair becomes a two-element array {character, key value}; the thirteen arrays are the
    // initial value of aKeyPad.
    static const std::pair<const char*, int> pairs[] = {
        {"-", 65453}, {".", 65454}, {"/", 65455}, {"0", 65456}, {"1", 65457}, {"2", 65458}, {"3", 65459},
        {"4", 65460}, {"5", 65461}, {"6", 65462}, {"7", 65463}, {"8", 65464}, {"9", 65465}};
    std::vector<rt::Value> items;
    for (const auto& [c, k] : pairs) items.emplace_back(rt::newArray({c, k}));
    return rt::newArray(std::move(items));
}

// The constructor's arguments (0-based) that go to the kit's child placement, in AddChild's
// order: parent, expand, fill, padding, plain add, x, y, tab, at end, second pane, resize,
// shrink, the four table attaches and the two table options.
constexpr size_t kPlacement[kit::obj::kPlacementArgs] = {5,  6,  7,  8,  9,  10, 11, 14, 16,
                                                         17, 18, 19, 20, 21, 22, 23, 24, 25};
// The remaining positions of New's arguments; the id with the interface file picks an existing
// widget, and the password flag hides the text.
constexpr size_t kArgBlock = 0, kArgValid = 2, kArgCompletion = 3, kArgFont = 4, kArgId = 12,
                 kArgGlade = 13, kArgPassword = 15, kArgWidth = 26, kArgHeight = 27, kArgMaxLength = 28,
                 kArgTouch = 29;

// Zero or negative sizes become -1, which leaves that dimension to the widget's natural size.
void sizeRequest(GtkWidget* w, int width, int height) {
    gtk_widget_set_size_request(w, width > 0 ? width : -1, height > 0 ? height : -1);
}

// The GTK entry: the interface file's widget when one is named, else a new one.
GtkWidget* makeWidget(const rt::Args& a) {
    // An empty id counts as no id, and a new entry is made.
    if (arg(a, kArgId).isText() && !arg(a, kArgId).text().empty()) {
        // tail starts with kPlacementArgs + 2 empty values, so the id and the interface file
        // follow them where gladeWidget reads.
        rt::Args tail(kit::obj::kPlacementArgs + 2);
        tail.push_back(arg(a, kArgId));
        tail.push_back(arg(a, kArgGlade));
        GtkWidget* w = kit::obj::gladeWidget(tail, 0);
        // A found widget that is not an entry raises argument error 3012; no widget at all goes
        // straight to a new entry.
        if (w && GTK_IS_ENTRY(w)) return w;
        if (w) rt::argError(3012, "GLADE_XML_GET_WIDGET", {arg(a, kArgId)});
    }
    return gtk_entry_new();
}

// New(bSetGet, cPicture, bValid, aCompletion, oFont, oParent, lExpand, lFill, nPadding,
//     lContainer, nX, nY, cId, uGlade, uLabelTab, lPassword, lEnd, lSecond, lResize, lShrink,
//     nLeft, nRight, nTop, nBottom, nXOptions, nYOptions, nWidth, nHeight, nMaxLength, lTouch)
rt::Value construct(const rt::ObjectRef& self, rt::Args& a) {
    const Slots& s = gSlots;
    // The date format stays dd/mm/yyyy for the rest of the constructor, matching cFormat's initial
    // value.
    rt::DateFormatScope format("dd/mm/yyyy");
    GtkWidget* w = makeWidget(a);
    kit::obj::bindWidget(self, w);

    // The Get is made without a picture: the picture argument is not applied.
    self->slot(s.bSetGet) = arg(a, kArgBlock);
    // The Get wraps the same bSetGet block, so the entry reads and writes its variable through it.
    rt::Value get = rt::send(rt::call("GET"), "New", {-1, -1, arg(a, kArgBlock), "", rt::Value()});
    self->slot(s.oGet) = get;
    self->slot(s.touch) = logArg(a, kArgTouch);
    self->slot(s.nMaxLength) = arg(a, kArgMaxLength).isNumber() ? arg(a, kArgMaxLength) : rt::Value(0);
    // Must follow the store of oGet, since getType asks the Get for its type; a date field is
    // limited to 10 characters, the length of dd/mm/yyyy, whatever nMaxLength was passed.
    if (getType(self) == 'D') self->slot(s.nMaxLength) = 10;

    // A size that kit::sizeFits rejects raises error 3012, and both sizes fall back to 0.
    bool sizeFits = kit::sizeFits(numArg(a, kArgWidth)) && kit::sizeFits(numArg(a, kArgHeight));
    if (!sizeFits) rt::argError(3012, "NEW", {arg(a, kArgWidth), arg(a, kArgHeight)});
    int width = sizeFits && arg(a, kArgWidth).isNumber() ? intArg(a, kArgWidth) : 0;
    int height = sizeFits ? intArg(a, kArgHeight) : 0;
    // The first request is made only with a numeric width; the request after the text is set
    // applies the sizes again, so zero or missing sizes still end as -1.
    if (arg(a, kArgWidth).isNumber()) sizeRequest(w, width, height);

    rt::Args place;
    // Builds AddChild's argument list from kPlacement's positions, in that order.
    for (size_t i : kPlacement) place.push_back(arg(a, i));
    kit::obj::addChild(self, place, 0);

    // bValid is the block that showCalendar and hideCalendar evaluate after the date changes.
    self->slot(kit::obj::kBValid) = arg(a, kArgValid);
    // The handler names match methods that defineMethods adds.
    kit::obj::connect(self, "key-press-event", rt::Value("OnKey_Press_event"), false);
    kit::obj::connect(self, "focus-out-event", rt::Value("OnFocus_out_event"), true);
    kit::obj::connect(self, "focus-in-event", rt::Value("OnFocus_in_event"), true);

    if (!arg(a, kArgFont).isNil()) rt::send(self, "SetFont", {arg(a, kArgFont)});
    if (logArg(a, kArgPassword)) rt::send(self, "SetVisible", {false});
    // Numbers are right-aligned: Justify(2) is clamped to 1.
    if (getType(self) == 'N') rt::send(self, "Justify", {2});
    const rt::Value& list = arg(a, kArgCompletion);
    // A missing or empty completion list leaves lCompletion false and builds no completion.
    if (list.isArray() && list.array()->size() > 0) {
        self->slot(s.lCompletion) = true;
        rt::send(self, "Create_Completion", {list});
    }

    // The Get takes the focus before its Buffer and Pos are read; the entry shows the trimmed
    // buffer, with the cursor at Pos - 1, because GTK's position 0 is before the first character.
    rt::send(get, "SetFocus");
    setText(self, rt::trim(rt::send(get, "Buffer").text()));
    gtk_editable_set_position(GTK_EDITABLE(w), int(rt::send(get, "Pos").num()) - 1);
    sizeRequest(w, width, height);

    // makeSideButtons gets the resolved width, which is 0 when no numeric width fitted.
    makeSideButtons(self, a, width);
    // Only the entry itself is shown here.
    gtk_widget_show(w);
    return rt::Value(self);
}

// The methods in declaration order.
void defineMethods(const rt::ClassRef& c) {
    // on wraps a method so that it runs only when the object's widget is a GTK entry; otherwise it
    // answers nil without touching GTK.
    auto on = [&c](const char* name, std::function<rt::Value(GtkWidget*, rt::Args&)> fn) {
        method(c, name, [fn](const rt::ObjectRef& self, rt::Args& a) -> rt::Value {
            GtkWidget* w = entryWidget(self);
            return w ? fn(w, a) : rt::Value();
        });
    };
    on("SetPos", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_editable_set_position(GTK_EDITABLE(w), intArg(a, 0));
        return {};
    });
    // A value that is not text sets an empty text; SetText and SetValue share this.
    auto set = [](GtkWidget* w, rt::Args& a) -> rt::Value {
        const rt::Value& t = arg(a, 0);
        gtk_entry_set_text(GTK_ENTRY(w), kit::obj::gtkText(t.isText() ? t.text() : "").c_str());
        return {};
    };
    // GetText and GetValue answer the text as GTK holds it, with no conversion back.
    auto get = [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_entry_get_text(GTK_ENTRY(w)); };
    on("SetText", set);
    on("GetText", get);
    on("GetPos", [](GtkWidget* w, rt::Args&) -> rt::Value { return gtk_editable_get_position(GTK_EDITABLE(w)); });
    // Justify(n): GTK clamps the alignment to 0..1 (2 right-aligns).
    on("Justify", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        gtk_entry_set_alignment(GTK_ENTRY(w), float(numArg(a, 0)));
        return {};
    });
    on("SetVisible", [](GtkWidget* w, rt::Args& a) -> rt::Value {
        // With no logical argument the text is shown.
        gtk_entry_set_visibility(GTK_ENTRY(w), logArg(a, 0, true));
        return {};
    });
    method(c, "Refresh", refresh);
    method(c, "Create_Completion", createCompletion);
    on("SetValue", set);
    on("GetValue", get);
    method(c, "OnFocus_out_event", onFocusOut);
    method(c, "OnFocus_in_event", onFocusIn);
    method(c, "OnKey_Press_event", onKeyPress);
    // Release answers false; the next two do nothing and answer nil.
    method(c, "OnKey_Release_Event", [](const rt::ObjectRef&, rt::Args&) -> rt::Value { return false; });
    method(c, "OnInsert_At_Cursor", [](const rt::ObjectRef&, rt::Args&) -> rt::Value { return {}; });
    method(c, "OnChanged", [](const rt::ObjectRef&, rt::Args&) -> rt::Value { return {}; });
    // The three calendar methods belong to the date popup.
    method(c, "SetDate", setDate);
    method(c, "ShowCalendar", showCalendar);
    method(c, "HideCalendar", hideCalendar);
    method(c, "VKeyBoard", vKeyBoard);
    method(c, "InsertKey", insertKey);
}

rt::ClassRef makeClass() {
    auto c = std::make_shared<rt::Class>("GENTRY", kit::obj::widgetClass());
    Slots& s = gSlots;
    // Each addMember answers the member's index, kept in gSlots for slot lookups; a second
    // argument is the member's initial value.
    s.oGet = c->addMember("oGet");
    s.bSetGet = c->addMember("bSetGet");
    s.char_iso = c->addMember("char_iso", "ISO-8859-1");
    s.lCompletion = c->addMember("lCompletion", false);
    // cFormat is the format useOwnDateFormat applies before any calendar work.
    s.cFormat = c->addMember("cFormat", "dd/mm/yyyy");
    s.oBoxed = c->addMember("oBoxed");
    s.nMaxLength = c->addMember("nMaxLength");
    s.edited = c->addMember("edited", false);
    s.oCalendar = c->addMember("oCalendar");
    s.oBtnCalendar = c->addMember("oBtnCalendar");
    s.oArrow = c->addMember("oArrow");
    c->addMember("bAction");  // GWIDGET's
    s.bIntro = c->addMember("bIntro");
    s.nKey = c->addMember("nKey");
    s.nX = c->addMember("nX");
    s.nY = c->addMember("nY");
    c->addMember("oParent");  // GWIDGET's
    s.oBar = c->addMember("oBar");
    s.bKeyPress = c->addMember("bKeyPress");
    s.nSpin = c->addMember("nSpin", 1);
    s.touch = c->addMember("touch", false);
    s.cMessage = c->addMember("cMessage");
    s.iValue = c->addMember("iValue");
    // aKeyPad starts with the keypad pairs built above.
    s.aKeyPad = c->addMember("aKeyPad", keyPadPairs());
    s.nLeft = c->addMember("nLeft");
    s.nTop = c->addMember("nTop");

    // New is added before the rest of the methods.
    method(c, "New", construct);
    defineMethods(c);
    return c;
}

void registerEntry() { rt::defineClass(entryClass()); }

const rt::SurfaceRegistrar registrar(&registerEntry);

}  // namespace

// Calls entryClass only for its side effect, so gSlots is filled even before the class is
// registered.
const Slots& slots() {
    entryClass();
    return gSlots;
}

rt::ClassRef entryClass() {
    // Built once, on the first call, as a function-local static; every later call answers the same
    // class.
    static rt::ClassRef cls = makeClass();
    return cls;
}

// Nil when the object has no widget or its widget is not a GTK entry; every entry helper here goes
// through this check.
GtkWidget* entryWidget(const rt::ObjectRef& self) {
    GtkWidget* w = kit::obj::widgetOf(rt::Value(self));
    return w && GTK_IS_ENTRY(w) ? w : nullptr;
}

std::string text(const rt::ObjectRef& self) {
    GtkWidget* w = entryWidget(self);
    // An object without an entry reads as an empty text.
    return w ? gtk_entry_get_text(GTK_ENTRY(w)) : "";
}

void setText(const rt::ObjectRef& self, std::string_view t) {
    // Without an entry nothing happens.
    if (GtkWidget* w = entryWidget(self)) gtk_entry_set_text(GTK_ENTRY(w), kit::obj::gtkText(t).c_str());
}

// The first letter of the Get's Type, such as the 'D' and 'N' the constructor tests; 0 when there
// is no Get or it answers no text.
char getType(const rt::ObjectRef& self) {
    rt::Value get = self->slot(slots().oGet);
    // Zero also covers objects whose oGet was never set.
    if (!get.isObject()) return 0;
    rt::Value type = rt::send(get, "Type");
    return type.isText() && !type.text().empty() ? type.text()[0] : 0;
}

// A cFormat that is not text leaves the current date format unchanged.
void useOwnDateFormat(const rt::ObjectRef& self) {
    const rt::Value& f = self->slot(slots().cFormat);
    if (f.isText()) rt::setDateFormat(f.text());
}

}  // namespace shell::entry
