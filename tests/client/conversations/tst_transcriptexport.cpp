/*
 * Checks the RTF and plain-text export of transcripts and the wrapping of long lines. The RTF is
 * not compared byte for byte: a small reader turns it back into paragraphs with colour, spacing,
 * indent and font size, and the tests compare those with the expected name and message lines. One
 * sample transcript feeds both the RTF and the plain-text test, while wrapping has its own table
 * of lines and pieces.
 */
#include "client/conversations/TranscriptExport.h"
#include "common/Cp949.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What an RTF reader sees: the paragraphs with their properties, and the font table.
struct RtfParagraph
{
    QString text;
    int colour = 0;
    int spaceBefore = 0;
    int indent = 0;
    int halfPoints = 24;

    bool operator==(const RtfParagraph &other) const
    {
        return text == other.text && colour == other.colour && spaceBefore == other.spaceBefore
               && indent == other.indent && halfPoints == other.halfPoints;
    }
};

// The font fields describe the font table as a whole: with several fonts the names would run
// together and the last charset would win, so the reader suits a table with a single entry.
struct RtfDocument
{
    QList<QByteArray> controlWords; // every control word with its number, in order
    QString fontName;
    int fontCharset = -1;
    QList<RtfParagraph> paragraphs;
};

// A small reader of the RTF subset a word processor uses to show the file:
// groups, control words with numbers, \'hh bytes in the declared code page,
// escaped braces and backslashes, and the font and colour tables.
RtfDocument readRtf(const QByteArray &rtf)
{
    RtfDocument document;
    RtfParagraph current;
    // Collected as raw bytes and decoded only at \par, because a Hangul character arrives as two
    // separate \'hh escapes that mean nothing alone.
    QByteArray text;
    QByteArray fontBytes;
    int depth = 0;
    int skipFrom = -1; // depth of a table being read, not shown
    bool inFontTable = false;
    for (qsizetype at = 0; at < rtf.size();) {
        const char c = rtf.at(at);
        // Chosen anew for each token, since a table may just have opened or closed: font table
        // bytes are kept for the name, colour table bytes are dropped, the rest is paragraph text.
        QByteArray *sink = inFontTable ? &fontBytes : (skipFrom >= 0 ? nullptr : &text);
        if (c == '{') {
            ++depth;
            ++at;
        } else if (c == '}') {
            // Compared before depth goes down: for a table opened at depth 2, the brace of an
            // inner font entry closes at depth 3 and leaves the table open.
            if (depth == skipFrom) {
                skipFrom = -1;
                inFontTable = false;
            }
            --depth;
            ++at;
        } else if (c == '\r' || c == '\n') {
            ++at;
        } else if (c == '\\') {
            const char next = rtf.at(at + 1);
            if (next == '\\' || next == '{' || next == '}') {
                if (sink)
                    sink->append(next);
                at += 2;
            } else if (next == '\'') {
                if (sink)
                    sink->append(char(rtf.mid(at + 2, 2).toInt(nullptr, 16)));
                at += 4;
            } else {
                // A control word is letters, an optional signed number and one blank that belongs
                // to the word, not to the text: "\fs18 me" gives the word fs, the number 18 and
                // the text "me".
                qsizetype end = at + 1;
                while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf.at(end))))
                    ++end;
                const QByteArray word = rtf.mid(at + 1, end - at - 1);
                qsizetype numberEnd = end;
                if (numberEnd < rtf.size() && rtf.at(numberEnd) == '-')
                    ++numberEnd;
                while (numberEnd < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf.at(numberEnd))))
                    ++numberEnd;
                // A word without a number yields 0, as toInt does for empty bytes.
                const int number = rtf.mid(end, numberEnd - end).toInt();
                at = numberEnd < rtf.size() && rtf.at(numberEnd) == ' ' ? numberEnd + 1 : numberEnd;
                document.controlWords.append(word + rtf.mid(end, numberEnd - end));
                if (word == "fonttbl") {
                    skipFrom = depth;
                    inFontTable = true;
                } else if (word == "colortbl") {
                    skipFrom = depth;
                } else if (word == "fcharset" && inFontTable) {
                    document.fontCharset = number;
                } else if (word == "pard") {
                    // \pard resets the paragraph properties and \plain the character ones; if the
                    // export leaves one out, earlier values run on and the comparison shows it.
                    current.spaceBefore = 0;
                    current.indent = 0;
                } else if (word == "plain") {
                    current.colour = 0;
                    current.halfPoints = 24;
                } else if (word == "cf") {
                    current.colour = number;
                } else if (word == "sb") {
                    current.spaceBefore = number;
                } else if (word == "li") {
                    current.indent = number;
                } else if (word == "fs") {
                    current.halfPoints = number;
                } else if (word == "tab" && sink) {
                    sink->append('\t');
                } else if (word == "par") {
                    // A paragraph takes the properties in force at its \par. They stay in current
                    // for the next one, and text after the last \par is not returned.
                    current.text = Cp949::decode(text);
                    document.paragraphs.append(current);
                    text.clear();
                }
            }
        } else {
            if (sink)
                sink->append(c);
            ++at;
        }
    }
    if (fontBytes.endsWith(';'))
        fontBytes.chop(1);
    document.fontName = Cp949::decode(fontBytes.trimmed());
    return document;
}

// Colour 1 is the grey entry, counted after the empty one that opens the colour table. 60 twips
// are 3 points above the line, and 18 half-points are a 9 point font.
RtfParagraph nameLine(const QString &text)
{
    return {text, 1, 60, 0, 18};
}

// Colour 2 is the black entry; the indent of 120 twips is 6 points.
RtfParagraph messageLine(const QString &text)
{
    return {text, 2, 0, 120, 18};
}

// Holds what an export could mangle: Hangul, an empty line between others, RTF's own braces and
// backslash, markup that must stay literal, and a tab.
const QList<TranscriptEntry> sample{
    {u"민지 :"_s, {u"안녕하세요"_s}, {}},
    {u"me :"_s, {u"first line"_s, u""_s, u"third {line} with \\ back"_s}, {}},
    {u"민지 :"_s, {u"<b>bold</b> <a href=\"http://x\">x</a> &lt;"_s, u"tab\there"_s}, {}},
};

} // namespace

class TestTranscriptExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rtfReadsBack()
    {
        const QByteArray rtf = TranscriptExport::rtf(sample);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg949"));
        for (const char c : rtf)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, "every byte above 127 is written as \\'hh");

        const RtfDocument document = readRtf(rtf);
        QVERIFY(document.controlWords.contains("ansicpg949"));
        QCOMPARE(document.fontName, u"굴림"_s);
        QCOMPARE(document.fontCharset, 129); // Hangul
        QVERIFY(rtf.contains("{\\colortbl;\\red128\\green128\\blue128;\\red0\\green0\\blue0;}"));
        const QList<RtfParagraph> expected{
            nameLine(u"민지 :"_s),       messageLine(u"안녕하세요"_s),
            nameLine(u"me :"_s),         messageLine(u"first line"_s),
            messageLine(u""_s),          messageLine(u"third {line} with \\ back"_s),
            nameLine(u"민지 :"_s),       messageLine(u"<b>bold</b> <a href=\"http://x\">x</a> &lt;"_s),
            messageLine(u"tab\there"_s),
        };
        // Compared first, because the loop below indexes both lists up to the expected size.
        QCOMPARE(document.paragraphs.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(document.paragraphs[i].text, expected[i].text);
            QVERIFY2(document.paragraphs[i] == expected[i], qPrintable(expected[i].text));
        }
    }

    void rtfWithoutACodePageForm()
    {
        // A character code page 949 cannot hold (from a lenient decode) does not lose the rest.
        const RtfDocument document = readRtf(TranscriptExport::rtf({{u"a"_s, {u"x\u00e9y\U0001F600z"_s}, {}}}));
        QCOMPARE(document.paragraphs.size(), 2);
        // One question mark stands for each lost character, not each UTF-16 unit: the emoji is a
        // surrogate pair but gives a single one.
        QCOMPARE(document.paragraphs[1].text, u"x?y?z"_s);
    }

    void text()
    {
        const QByteArray text = TranscriptExport::text(sample);
        // The name and each line end in a line feed, the last one included, so the empty message
        // line shows as two feeds in a row.
        QCOMPARE(QString::fromUtf8(text), u"민지 :\n안녕하세요\nme :\nfirst line\n\nthird {line} with \\ back\n민지 :\n"
                                          "<b>bold</b> <a href=\"http://x\">x</a> &lt;\ntab\there\n"_s);
    }

    void wrapped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("pieces");
        const QString eighty(80, QLatin1Char('a'));
        // An empty line gives one empty piece, not an empty list.
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("exactly 80") << eighty << QStringList{eighty};
        QTest::newRow("81 without blanks: cut hard") << eighty + u"b"_s << QStringList{eighty, u"b"_s};
        // 70 + 1 + 20 is 91 characters, so the line breaks at the blank, which ends up in neither
        // piece.
        QTest::newRow("at the last blank") << QString(70, QLatin1Char('a')) + u" "_s + QString(20, QLatin1Char('b'))
                                           << QStringList{QString(70, QLatin1Char('a')), QString(20, QLatin1Char('b'))};
        // 85 syllables take 170 bytes in code page 949, yet the cut falls after 80 characters.
        QTest::newRow("Hangul counts as characters")
            << QString(85, QChar(0xAC00)) << QStringList{QString(80, QChar(0xAC00)), QString(5, QChar(0xAC00))};
        QTest::newRow("200: three pieces")
            << QString(200, QLatin1Char('c'))
            << QStringList{QString(80, QLatin1Char('c')), QString(80, QLatin1Char('c')), QString(40, QLatin1Char('c'))};
    }

    void wrapped()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, pieces);
        QCOMPARE(TranscriptExport::wrapped(line, 80), pieces);
    }
};

// The tests work on plain values, so they run without an application object.
QTEST_APPLESS_MAIN(TestTranscriptExport)
#include "tst_transcriptexport.moc"
