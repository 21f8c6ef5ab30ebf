#pragma once

#include <QString>
#include <chrono>

// The client already running in this user session, as a second start meets
// it: asked through its copy-data socket to show its main window.
namespace RunningClient {

// The running client may still be starting and not yet listen: it is asked
// again until patience runs out.
constexpr std::chrono::milliseconds defaultPatience{10000};

// True once the running client took the request.
bool showWindow(const QString &socketPath, std::chrono::milliseconds patience = defaultPatience);

} // namespace RunningClient
