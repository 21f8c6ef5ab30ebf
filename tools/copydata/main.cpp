// brastovel-copydata KIND TEXT: hands TEXT, given in UTF-8, to the running
// client of this user session as a copy-data frame in code page 949.
//   0  the client took the frame (also one it then ignores)
//   1  no client runs, or it did not take the frame
//   2  wrong arguments
//   3  the text cannot be sent (not UTF-8, not code page 949, too long)
#include "common/ConversionError.h"
#include "common/CopyData.h"
#include "common/Cp949.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStringDecoder>
#include <cstdio>
#include <cstring>

namespace {

constexpr int connectWaitMs = 2000;
constexpr int answerWaitMs = 5000;

int fail(int status, const char *message)
{
    std::fprintf(stderr, "brastovel-copydata: %s\n", message);
    return status;
}

// A decimal number from 0 to 4294967295, nothing else.
bool parseKind(const char *text, quint32 &kind)
{
    const QByteArray digits(text);
    if (digits.isEmpty() || digits.size() > 10)
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok || value > 0xFFFFFFFFull)
        return false;
    kind = quint32(value);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail(2, "usage: brastovel-copydata KIND TEXT");
    quint32 kind = 0;
    if (!parseKind(argv[1], kind))
        return fail(2, "KIND must be a whole number from 0 to 4294967295");

    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(argv[2], qsizetype(std::strlen(argv[2]))));
    if (utf8.hasError())
        return fail(3, "TEXT is not valid UTF-8");
    QByteArray bytes;
    try {
        bytes = Cp949::encode(text);
    } catch (const ConversionError &) {
        return fail(3, "TEXT has a character that code page 949 cannot hold");
    }
    bytes.append('\0');
    if (bytes.size() > qsizetype(CopyData::maxBytes))
        return fail(3, "TEXT is longer than 65535 bytes in code page 949");

    QCoreApplication app(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(CopyData::socketPath());
    if (!socket.waitForConnected(connectWaitMs))
        return fail(1, "no Brastovel client is running in this session");
    socket.write(CopyData::encode(kind, bytes));
    if (!socket.waitForBytesWritten(answerWaitMs))
        return fail(1, "the client did not take the text");
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerWaitMs))
            return fail(1, "the client did not take the text");
    }
    char answer = 0;
    if (!socket.getChar(&answer) || answer != CopyData::taken)
        return fail(1, "the client did not take the text");
    return 0;
}
