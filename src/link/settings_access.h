// Reading and writing keys of the settings table (the hash in the public variable oMain) from
// the link. Without a table nothing is read or written.
#pragma once

#include <string>
#include <string_view>

#include "rt/registry.h"
#include "rt/value.h"

namespace net {

inline rt::HashRef settingsHash() {
    if (!rt::hasPublic("oMain")) return nullptr;
    const rt::Value& m = rt::publicVar("oMain");
    return m.isHash() ? m.hash() : nullptr;
}

// The key's value; no value when the key or the table is missing.
inline rt::Value setting(std::string_view key) {
    rt::HashRef h = settingsHash();
    if (!h) return {};
    auto it = h->items.find(std::string(key));
    return it == h->items.end() ? rt::Value() : it->second;
}

// The key's text; the empty text when it holds no text.
inline std::string settingText(std::string_view key) { return std::string(setting(key).text()); }

inline void setSetting(std::string_view key, rt::Value v) {
    if (rt::HashRef h = settingsHash()) h->set(key, std::move(v));
}

}  // namespace net
