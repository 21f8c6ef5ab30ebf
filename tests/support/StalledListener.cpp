/*
 * Keeps a loopback port unresponsive using two plain sockets: the constructor binds and listens
 * with the first, then connects the second to it and never accepts. Both descriptors stay open
 * until the destructor, because closing the filler or the listener would end the stall.
 */
#include "tests/support/StalledListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

StalledListener::StalledListener()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 from the zeroed address lets the kernel choose one; getsockname writes it back into
    // address, which the filler's connect below reuses.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    // One connection fills a queue of length 0; later attempts get no answer.
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(m_filler, reinterpret_cast<sockaddr *>(&address), length) != 0)
        throw std::runtime_error("cannot fill the listen queue");
}

StalledListener::~StalledListener()
{
    ::close(m_filler);
    ::close(m_listener);
}
