// The main menu that the server dictates: "GMO" and its reply, items split at ";" and parts
// at ",": label, enabled flag, call.
#include <string>

#include "results/args.h"
#include "results/text_helpers.h"
#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/launcher.h"

namespace shell {

namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The function name of a call text of the form NAME or NAME() (blanks around it allowed);
// empty when the text has any other form.
std::string callName(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    std::string_view s = text.substr(b, e - b + 1);
    if (s.size() >= 2 && s.substr(s.size() - 2) == "()") s.remove_suffix(2);
    if (s.empty() || !isNameStart(s[0])) return {};
    for (char c : s)
        if (!isNameChar(c)) return {};
    return std::string(s);
}

rt::Value textArray(const std::vector<std::string>& pieces) {
    rt::ArrayRef a = rt::newArray();
    for (const auto& p : pieces) a->add(rt::Value(p));
    return a;
}

}  // namespace

rt::Value menuAction(std::string_view callText) {
    std::string name = callName(callText);
    if (name.empty()) return rt::newBlock([](rt::Args&) { return rt::Value(); }, "{|| NIL }");
    // Looked up each time it runs: a module loaded later may offer the name.
    return rt::newBlock([name](rt::Args&) { return rt::call(name); }, "{|| " + name + "() }");
}

rt::Value getMainOptions() {
    rt::Value sock = rt::readPublic("oSocket");
    rt::send(sock, "Send", {rt::Value("GMO")});
    rt::Value reply = rt::send(sock, "Receive");

    rt::Value items;
    if (reply.isText()) items = textArray(results::astr2Array(reply.text(), ";"));
    else items = results::argFailure("ASTR2ARRAY", {reply, rt::Value(";")});

    rt::ArrayRef rows = rt::newArray();
    if (!items.isArray()) return rows;
    for (const rt::Value& item : items.array()->items) {
        std::vector<std::string> parts;
        if (item.isText()) parts = results::astr2Array(item.text(), ",");
        rt::Array partArray(std::vector<rt::Value>(parts.begin(), parts.end()));
        // Reading the call (part 3) of an item with fewer parts is the runtime's bound error.
        rt::Value call = partArray.at(3);
        rt::Value label = parts.size() >= 1 ? partArray.items[0] : rt::Value();
        rt::Value flag = parts.size() >= 2 ? partArray.items[1] : rt::Value();
        bool enabled = flag.isText() && rt::trim(flag.text()) == "1";
        rt::Value action = call.isText() ? menuAction(call.text()) : menuAction("");
        rows->add(rt::newArray({rt::Value(), label, rt::Value(enabled), action, rt::Value(),
                                rt::Value(), rt::Value(), rt::Value()}));
    }
    return rows;
}

}  // namespace shell
