/*
 * Builds and adjusts the settings table. newSettingsTable gives text defaults, and mergeSettings
 * overlays every key from the settings file. The rewrite functions then turn chosen keys into
 * their final forms, and the start-up runs them on the table it stores in oMain. CHECKVARSINI,
 * registered here, reads that public table back, and screenHeight supplies the display height that
 * seeds the defaults.
 */
#include "shell/settings.h"

#include <gdk/gdk.h>

#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/mutex.h"

namespace shell {

rt::HashRef newSettingsTable(int height) {
    auto t = rt::newHash();
    // One height text seeds both "height" and "alto". screenHeightKeys later turns both into
    // numbers.
    const std::string h = std::to_string(height);
    t->set("ip", "127.0.0.1");
    t->set("port", "45000");
    t->set("user", "");
    t->set("password", "");
    t->set("timeout", "2000");
    // Mutex holds newMutex's result rather than a text.
    t->set("Mutex", newMutex());
    t->set("dev", "");
    t->set("outdevice", "ttyS0");
    t->set("height", h);
    t->set("alto", h);
    t->set("char_cut", "");
    t->set("ceol", "");
    t->set("windowstate", "1");
    t->set("WIDTH", "");
    t->set("PRINTRAWMODE", "YES");
    t->set("WAIT_TICKET", "0");
    t->set("taquillas", "");
    return t;
}

void mergeSettings(rt::Hash& table, const IniSections& sections) {
    // Section names are not kept; only their keys reach the one flat table.
    for (const auto& [name, keys] : sections)
        for (const auto& [key, value] : keys) table.set(key, value);
}

void writeSessionKeys(rt::Hash& table) {
    table.set("UsrOnline", "");
    table.set("PasswdOnline", "");
    table.set("allow_animals", false);
    table.set("allow_lottery", false);
    table.set("allow_sport", false);
    table.set("allow_hipi", false);
}

std::string stationListFragment(std::string_view ids) {
    if (ids.empty()) return {};
    std::string out = " AND ( ";
    size_t from = 0;
    for (;;) {
        size_t comma = ids.find(',', from);
        // The last piece takes npos as its length, so it runs to the end. For "3,7" this gives "
        // AND ( id=Q(3) OR id=Q(7))", with Q as rt::sqlQuote. An empty piece, as in "3,,7", still
        // yields a term for the empty text.
        std::string_view id =
            ids.substr(from, comma == std::string_view::npos ? comma : comma - from);
        out += "id=" + rt::sqlQuote(id);
        if (comma == std::string_view::npos) break;
        out += " OR ";
        from = comma + 1;
    }
    out += ")";
    return out;
}

void rewriteStationList(rt::Hash& table) {
    rt::Value& v = table.at("taquillas");
    // Only non-empty text is rewritten; any other value from the file stays as it was.
    if (v.isText() && !v.text().empty()) v = stationListFragment(v.text());
}

void screenHeightKeys(rt::Hash& table) {
    for (const char* key : {"height", "alto"}) {
        rt::Value& v = table.at(key);
        double n = rt::val(v.text());  // decimals kept, as the betting limits read theirs
        // "768" becomes 768; "abc" or "0" reads as 0 and falls back to 700.
        v = n > 0 ? rt::Value(n) : rt::Value(700);
    }
}

rt::HashRef settingsTable() {
    rt::Value v = rt::readPublic("oMain");
    return v.isHash() ? v.hash() : nullptr;
}

bool checkVarsIni() {
    rt::Value table = rt::readPublic("oMain");
    if (!table.isHash()) {
        // Without a table the array-access error is raised as reading "ip" would, and the answer
        // is still true.
        rt::argError(1068, "array access", {table, rt::Value("ip")});
        return true;
    }
    // Both keys must be there (an absent key is a run-time error); nothing else is kept.
    const rt::Hash& t = *table.hash();
    t.at("ip");
    rt::val(t.at("port").text());
    return true;
}

int screenHeight() {
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display the height is 0, which screenHeightKeys turns into 700 unless the
    // settings file sets these keys.
    if (!display) return 0;
    return gdk_screen_get_height(gdk_display_get_default_screen(display));
}

namespace {
void registerCheckVarsIni() {
    rt::defineFunction("CHECKVARSINI", [](rt::Args&) -> rt::Value { return checkVarsIni(); });
}
rt::SurfaceRegistrar registrar(registerCheckVarsIni);
}  // namespace

}  // namespace shell
