#pragma once

#include "common/FileDescriptor.h"

#include <QByteArray>
#include <QDeadlineTimer>

struct sockaddr_un;

// Plain Unix stream sockets for the copy-data channel and its senders:
// non-blocking, closed on exec, and no wait without a deadline.
namespace LocalSocket {

// The address of the socket file at path; false when the path does not fit.
bool address(const QByteArray &path, sockaddr_un &result);

// Connects to the socket file at path. A listener whose queue is full is
// waited for until the deadline. Invalid when it cannot, with errno telling
// why (EAGAIN: a listener is there but did not take the connection in time).
FileDescriptor connectTo(const QByteArray &path, const QDeadlineTimer &deadline);

// Waits until fd is ready for events or the deadline has passed.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline);

} // namespace LocalSocket
