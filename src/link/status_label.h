// Status labels as runtime values. The connection sequence reports its steps on two labels that
// its callers hand over as values (and that are kept under the settings keys "lbl" and "lbl1"
// for later reconnections). A label travels as an object of the host class "StatusLabel" that
// wraps a kit label and notices when the label is destroyed: a label whose window has closed is
// simply not written. Any other value (no value, a text, ...) is a label that shows nothing.
#pragma once

#include <string_view>

#include "kit/widgets.h"
#include "rt/value.h"

namespace net {

// The value under which a kit label is handed to the connection sequence.
rt::Value labelValue(const kit::Label& label);

// True when the value is a wrapped label that still exists.
bool labelAlive(const rt::Value& label);

// Sets the text of a wrapped label that still exists; false when nothing was written.
bool setLabelText(const rt::Value& label, std::string_view text);

}  // namespace net
