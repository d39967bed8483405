// MSGQUESTION and RETOPC: the question box with one button per answer, and the buttons'
// action. The question state is process-wide: the last answer, kept for the whole run, and the
// question box now waiting.
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/kit_build.h"
#include "shell/module_windows.h"

namespace shell {

namespace {

constexpr const char* kTextFont = "Microsoft Sans serif Bold 14";
constexpr const char* kButtonFont = "Microsoft Sans serif Bold 16";
constexpr const char* kPicture = "icons/task-attention.png";

rt::Value gLastAnswer;
// The question boxes waiting, the newest (the current one) last. A question asked while
// another waits opens above it; each one, once answered or closed, hands the slot back.
std::vector<rt::Value> gWaiting;

// The button looks by state: normal, under the pointer, pressed, insensitive.
void styleButton(const rt::ObjectRef& button) {
    const std::pair<const char*, int> colours[] = {
        {"#CCCCF8", GTK_STATE_NORMAL},
        {"red", GTK_STATE_PRELIGHT},
        {"#C41A1A", GTK_STATE_ACTIVE},
        {"#4D4D4D", GTK_STATE_INSENSITIVE},
    };
    for (const auto& [colour, state] : colours)
        rt::send(button, "SetBgColor", {rt::Value(colour), rt::Value(state)});
}

rt::ObjectRef questionWindow() {
    rt::ObjectRef win = kitNew("GWINDOW", {rt::Value("")});
    rt::send(win, "SetTypeHint", {rt::Value(int(GDK_WINDOW_TYPE_HINT_DIALOG))});
    rt::send(win, "Unmaximize");
    rt::send(win, "KeepAbove", {rt::Value(true)});
    rt::send(win, "SkipTaskbar", {rt::Value(true)});
    rt::send(win, "SetModal", {rt::Value(true)});
    gtk_widget_set_size_request(kit::obj::widgetOf(rt::Value(win)), -1, -1);
    return win;
}

// Hands the slot back when the question ends, whichever way it ends.
struct Waiting {
    explicit Waiting(rt::Value win) { gWaiting.push_back(std::move(win)); }
    ~Waiting() { gWaiting.pop_back(); }
};

}  // namespace

rt::Value msgQuestion(std::string_view text, const rt::Value& captions, bool markup) {
    std::vector<rt::Value> list;
    if (captions.isArray() && captions.array()) list = captions.array()->items;  // a copy

    rt::ObjectRef win = questionWindow();
    Waiting waiting{rt::Value(win)};

    rt::ObjectRef viewport = kitNew("GVIEWPORT", {}, {rt::Value(win)});
    rt::ObjectRef back = kitNew("GEVENTBOX", {rt::Value()}, {rt::Value(viewport)});
    rt::send(back, "SetBgColor", {rt::Value("#ffffff"), rt::Value(int(GTK_STATE_NORMAL))});
    rt::ObjectRef column =
        kitNew("GBOXVH", {rt::Value(true), rt::Value(false), rt::Value(10)}, {rt::Value(back)});
    rt::send(column, "SetBorder", {rt::Value(15)});

    rt::ObjectRef top =
        kitNew("GBOXVH", {rt::Value(false), rt::Value(false), rt::Value(10)}, {rt::Value(column)});
    kitNew("GIMAGE", {rt::Value(kPicture), rt::Value()}, {rt::Value(top)});
    rt::ObjectRef label = kitNew("GLABEL", {rt::Value(text), rt::Value(markup)}, {rt::Value(top)});
    if (!markup) rt::send(label, "SetFont", {rt::Value(kTextFont)});

    rt::ObjectRef row =
        kitNew("GBOXVH", {rt::Value(false), rt::Value(false), rt::Value(5)}, {rt::Value(column)});
    rt::Value font = rt::send(rt::call("GFONT"), "New", {rt::Value(kButtonFont)});
    rt::Value action = rt::newBlock([](rt::Args& a) -> rt::Value {
        return rt::call("RETOPC", {a.empty() ? rt::Value() : a[0]});
    });
    std::vector<std::unique_ptr<rt::PrivateScope>> names;
    for (size_t i = 0; i < list.size(); ++i) {
        rt::ObjectRef cell =
            kitNew("GBOXVH", {rt::Value(false), rt::Value(false), rt::Value(0)}, {rt::Value(row)});
        rt::ObjectRef button = kitNew(
            "GBUTTON", {list[i], action, rt::Value(), font, rt::Value(true)}, {rt::Value(cell)});
        styleButton(button);
        std::string number = std::to_string(i + 1);
        button->slot(kit::obj::kCargo) = rt::Value(number);
        names.push_back(std::make_unique<rt::PrivateScope>("oBtnQuestion" + number,
                                                          rt::Value(button)));
    }

    rt::send(win, "Center");
    rt::send(win, "Run");
    return gLastAnswer;
}

void retOpc(const rt::Value& button) {
    rt::Value cargo = rt::send(button, "Cargo");
    if (cargo.isText()) gLastAnswer = rt::Value(rt::val(cargo.text()));
    else gLastAnswer = rt::argError(1098, "VAL", {cargo});
    if (!gWaiting.empty()) rt::send(gWaiting.back(), "End");
}

rt::Value lastAnswer() { return gLastAnswer; }

void resetQuestionState() { gLastAnswer = rt::Value(); }

rt::Value currentQuestion() { return gWaiting.empty() ? rt::Value() : gWaiting.back(); }

namespace {

void registerQuestion() {
    // MSGQUESTION(cText, aCaptions, lMarkup)
    rt::defineFunction("MSGQUESTION", [](rt::Args& a) -> rt::Value {
        rt::Value text = a.size() > 0 ? a[0] : rt::Value();
        return msgQuestion(text.isText() ? text.text() : std::string_view(),
                           a.size() > 1 ? a[1] : rt::Value(), a.size() > 2 && a[2].logical());
    });
    rt::defineFunction("RETOPC", [](rt::Args& a) -> rt::Value {
        retOpc(a.empty() ? rt::Value() : a[0]);
        return {};
    });
}

const rt::SurfaceRegistrar registrar(&registerQuestion);

}  // namespace

}  // namespace shell
