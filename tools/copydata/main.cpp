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
        return fail(2, "쓰는 법: brastovel-copydata 종류 글");
    quint32 kind = 0;
    if (!parseKind(argv[1], kind))
        return fail(2, "종류는 0부터 4294967295까지의 정수로 주십시오");

    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Decomposed Hangul (as a Mac writes it) is sent as its syllables.
    const QString text = QString(utf8.decode(QByteArrayView(argv[2], qsizetype(std::strlen(argv[2])))))
                             .normalized(QString::NormalizationForm_C);
    if (utf8.hasError())
        return fail(3, "글이 UTF-8이 아닙니다. UTF-8로 주십시오");
    QByteArray bytes;
    try {
        bytes = Cp949::encode(text);
    } catch (const ConversionError &) {
        return fail(3,
                    "글에 코드 페이지 949로 보낼 수 없는 글자(이모지 등)가 있습니다. 그 글자를 빼고 다시 보내십시오");
    }
    bytes.append('\0');
    if (bytes.size() > qsizetype(CopyData::maxBytes))
        return fail(3, "글이 코드 페이지 949로 65535바이트를 넘습니다. 줄여서 다시 보내십시오");

    QCoreApplication app(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(CopyData::socketPath());
    if (!socket.waitForConnected(connectWaitMs))
        return fail(1, "이 세션에서 실행 중인 Brastovel이 없습니다. Brastovel을 먼저 실행하십시오");
    socket.write(CopyData::encode(kind, bytes));
    if (!socket.waitForBytesWritten(answerWaitMs))
        return fail(1, "Brastovel이 글을 받지 않았습니다. 잠시 뒤 다시 보내십시오");
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerWaitMs))
            return fail(1, "Brastovel이 글을 받지 않았습니다. 잠시 뒤 다시 보내십시오");
    }
    char answer = 0;
    if (!socket.getChar(&answer) || answer != CopyData::taken)
        return fail(1, "Brastovel이 글을 받지 않았습니다. 잠시 뒤 다시 보내십시오");
    return 0;
}
