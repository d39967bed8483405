// libcurl's process-wide set-up, done once before the first transfer.
#pragma once

namespace rt {

void curlGlobalInit();

}  // namespace rt
