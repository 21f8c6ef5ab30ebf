#pragma once

#include "client/shell/WindowActivation.h"

#include <QString>
#include <chrono>

// The client already running in this user session, as a second start meets
// it: asked through its copy-data socket to show its main window.
namespace RunningClient {

// The running client may still be starting and not yet listen: it is asked
// again until patience runs out.
constexpr std::chrono::milliseconds defaultPatience{10000};

// True once the running client took the request. The tokens this start was
// given go with it, so the running client's window may take the focus.
bool showWindow(const QString &socketPath, const WindowActivation::Tokens &tokens,
                std::chrono::milliseconds patience = defaultPatience);

} // namespace RunningClient
