#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// The copy-data frame through which outside programs and the client's own web
// windows hand text to the running client: the kind (4 bytes), the byte count
// (4 bytes), both big-endian, then that many code page 949 bytes. The text is
// read up to the first NUL and never beyond the count. One frame per
// connection; the client answers a frame it has read whole with one byte.
namespace CopyData {

constexpr qsizetype headerSize = 8;
constexpr quint32 maxBytes = 64 * 1024;
constexpr char taken = '\x06';

// Kinds the client acts on; every other kind is read and ignored.
constexpr quint32 webText = 0;  // "port:text" for an input box
constexpr quint32 ringTone = 1; // a ring-tone file name for the open options dialog
// A second start of the client asks the running one to show its window; no text.
constexpr quint32 showWindow = 2;

struct Frame
{
    quint32 kind = 0;
    QByteArray text;
};

// The socket of the running client of this user session, in the user's runtime folder.
QString socketPath();

// The frame for kind and bytes (sent as they are; the sender adds the NUL).
QByteArray encode(quint32 kind, const QByteArray &bytes);

// Collects one frame from a stream that arrives in pieces.
class FrameReader
{
public:
    enum class State { Incomplete, Complete, Refused };

    // Takes what the frame still lacks from bytes; what follows a whole frame
    // is left alone. A count over maxBytes refuses the frame at once.
    State append(QByteArrayView bytes);
    State state() const { return m_state; }
    // The kind and the text up to the first NUL; only once Complete.
    Frame frame() const;

private:
    QByteArray m_buffer;
    quint32 m_count = 0;
    bool m_haveHeader = false;
    State m_state = State::Incomplete;
};

} // namespace CopyData
