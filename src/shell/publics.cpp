/*
 * Creates the public variables the start-up needs, in a fixed order. Most start as false through
 * declareFalse, the lists as new arrays, and counters and intervals as numbers. A name declared
 * twice ends with its later value.
 */
#include "shell/publics.h"

#include <initializer_list>
#include <string_view>

#include "rt/registry.h"

namespace shell {

namespace {

// Declares each name as false, the value of a variable created without one.
void declareFalse(std::initializer_list<std::string_view> names) {
    // Each name gets its own declarePublic call, so an empty list declares nothing.
    for (auto name : names) rt::declarePublic(name, false);
}

}  // namespace

void declareStartPublics() {
    declareFalse({"oSocket", "aMain"});
    rt::declarePublic("aRes", rt::newArray());

    declareFalse({"oMain", "oWnd"});

    rt::declarePublic("__aPublics", rt::newArray());
    rt::declarePublic("__nPublic", false);
    // aHBox starts as a two-item array of empty values, not as an empty array.
    rt::declarePublic("aHBox", rt::newArray({rt::Value(), rt::Value()}));

    declareFalse({"oTimerAnimals", "oLblTimeSt"});
    rt::declarePublic("nInetCount", 0);
    rt::declarePublic("aTodayTracks", rt::newArray());
    declareFalse({"bFuncOnReload"});
    // bFuncOnTimer starts as empty text, unlike the other b-names here, which start as false.
    rt::declarePublic("bFuncOnTimer", "");
    declareFalse({"bCurFuncParley", "oVBoxMainBtn", "oVBoxMainBtn2"});

    rt::declarePublic("cIdPlay", "");
    declareFalse({"oTimerLots"});
    rt::declarePublic("nIntervalTime", 60);
    rt::declarePublic("nLastSecondSlot", 0);
    rt::declarePublic("gaFaltan", rt::newArray());
    declareFalse({"oBoxPlays", "oHBoxMain_2"});

    rt::declarePublic("aParams", rt::newArray());
    rt::declarePublic("aParleys", rt::newArray());
    rt::declarePublic("aDirectos", rt::newArray());
    declareFalse({"oBoxOptSport"});
    rt::declarePublic("aRes", rt::newArray());  // stands in the first statement too
    declareFalse({"aWGetsS", "aWGets_Soccer", "oBoxLeftSport", "oBtnDisplay", "oLbx", "oLbx1",
                  "oBoxOfParleys"});

    // Because this comes last, aMain holds this empty array rather than the false from the first
    // statement.
    rt::declarePublic("aMain", rt::newArray());
}

}  // namespace shell
