// The splash's timer and widgets as runtime values. The start-up splash hands its timer, its
// progress bar, its window and its box to STARTUP and on to GETMODICONS and SYSTEMUPDATE as
// values; these wrap them. A widget value notices when its widget is destroyed and then
// stands for nothing; a timer value keeps its timer alive as long as the value exists.
// (The splash's two status labels travel as net::labelValue, see link/status_label.h.)
#pragma once

#include <memory>
#include <optional>

#include "kit/timer.h"
#include "kit/widget.h"
#include "kit/widgets.h"
#include "rt/value.h"

namespace update {

rt::Value timerValue(std::shared_ptr<kit::Timer> timer);
// The timer a value wraps; null for any other value.
kit::Timer* timerOf(const rt::Value& v);

rt::Value widgetValue(const kit::Widget& widget);
// The widget a value wraps while it exists; an empty handle otherwise.
kit::Widget widgetOf(const rt::Value& v);

// The same for a progress bar, which keeps its kind.
rt::Value progressBarValue(const kit::ProgressBar& bar);
std::optional<kit::ProgressBar> progressBarOf(const rt::Value& v);

}  // namespace update
