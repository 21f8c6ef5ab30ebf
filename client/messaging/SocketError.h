#pragma once

#include <stdexcept>

// A send or receive on the connection failed, or there is no connection.
class SocketError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
