// The betting limits in aParams.
#pragma once

#include "rt/value.h"

namespace shell {

// Six rows of four cells: the labels of the limit for parlay and for straight bets, then 0, 0.
rt::ArrayRef newBettingLimits();

// Reads the betting limits from the server into aParams.
void readBettingLimits();

}  // namespace shell
