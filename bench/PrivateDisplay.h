#pragma once

#include <QProcess>
#include <QString>

// Benchmarks of anything on screen measure where users run: the xcb platform
// on a private Xvfb, never offscreen.
namespace PrivateDisplay {

// An Xvfb on a free display, for as long as this object lives.
class Server
{
public:
    bool start();
    ~Server();
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// Runs this program again under xcb on a private Xvfb and returns its exit
// code; returns -1 in that run itself, which then does the measuring.
int rerunOnIt(int argc, char **argv);

} // namespace PrivateDisplay
