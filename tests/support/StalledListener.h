#pragma once

#include <QtGlobal>

// A port on 127.0.0.1 where a connect neither succeeds nor fails: the
// listener's queue is full and never served, so the client's connect waits on
// the operating system's retries.
class StalledListener
{
public:
    StalledListener();
    ~StalledListener();

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};
