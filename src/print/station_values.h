// What printing reads from the station: keys of the settings table and the print members of
// the connection object. A missing table, key or object reads as no value (0 for numbers).
#pragma once

#include <string>
#include <string_view>

#include "link/settings_access.h"
#include "link/ssocket.h"
#include "rt/registry.h"
#include "rt/value.h"

namespace print {

inline rt::Value printSetting(std::string_view key) { return net::setting(key); }
inline std::string printSettingText(std::string_view key) { return net::settingText(key); }

// A number member of oSocket (nPrnInf, nPrnCols, ...), 0 without the object.
inline long socketNumber(net::SocketSlot slot) {
    if (!rt::hasPublic("oSocket")) return 0;
    const rt::Value& s = rt::publicVar("oSocket");
    if (!s.isObject()) return 0;
    return long(s.object()->slot(slot).integer());
}

}  // namespace print
