#include "shell/limits.h"

namespace shell {

rt::ArrayRef newBettingLimits() {
    static const char* const labels[6][2] = {
        {"MIN_PLAY_P", "MIN_PLAY_D"},           {"MAX_ITEMS_PARLEY", "MAX_ITEMS_DERECHO"},
        {"MIN_ITEMS_PARLEY", "MIN_ITEMS_DERECHO"}, {"MIN_PERCENT_P_H", "MIN_PERCENT_D_H"},
        {"MAX_PROP_P", "MAX_PROP_D"},           {"MAX_RISK_P", "MAX_RISK_D"},
    };
    auto rows = rt::newArray();
    for (const auto& row : labels)
        rows->add(rt::newArray({rt::Value(row[0]), rt::Value(row[1]), rt::Value(0), rt::Value(0)}));
    return rows;
}

void readBettingLimits() {
    // Not yet: the request, the table "params" and the label look-up land together with the
    // query-result decoders. Until then aParams stays as the start-up declared it.
}

}  // namespace shell
