/*
 * Checks the cipher that turns a short byte string into lower-case letters and back.
 * EncryptString() writes two letters from a to p for each byte, and DecryptString() reads them in
 * pairs. Fixed answers pin down the exact text, the round trips cover all lengths from 1 to 128,
 * and the remaining tests cover damaged input, key handling and size limits. isUsableCipherKey()
 * is checked on its own, as the rule for which keys may be used.
 */
#include "client/shell/CredentialCipher.h"

#include <QTest>

namespace {

// Both keys are 15 bytes long, the most the cipher takes.
const QByteArray useridKey("qpvnrgwhaezcmyx");
const QByteArray passwordKey("lbjxhwqvecunpgz");

QByteArray bytes128()
{
    QByteArray b;
    // Gives values from 1 to 255 and never 0, because decryption stops at a zero byte. The first
    // are 1, 38 and 75; 37 and 255 share no factor, so all 128 differ.
    for (int i = 0; i < 128; ++i)
        b.append(static_cast<char>((i * 37) % 255 + 1));
    return b;
}

// Sixteen letters carry four bits each, which is why a byte needs two of them.
bool onlyLetters(const QByteArray &text)
{
    for (const char c : text)
        if (c < 'a' || c > 'p')
            return false;
    return true;
}

} // namespace

class TestCredentialCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Computed by pc1_reference.py, an independent implementation of the
    // published PC1 128-bit reference program.
    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("letters");

        const QByteArray korean("\xc8\xab\xb1\xe6\xb5\xbf\x8c\x63"); // 홍길동똠
        QTest::newRow("userid key, 1 byte") << useridKey << QByteArray("a") << QByteArray("po");
        // Begins with the same "po" as the 1-byte row: the letters of a byte depend on the key and
        // the bytes up to it, not on those after it.
        QTest::newRow("userid key, 15 bytes")
            << useridKey << QByteArray("abcdefghijklmno") << QByteArray("pohpepoekmapeebojicbdbimanknld");
        QTest::newRow("userid key, 128 bytes")
            << useridKey << bytes128()
            << QByteArray("jonicejpmhfpjalibmgalmepnpkjfonllooijdaeolaeejlfkhhlnieplpppjdkioljokelnpahmpeagecfeojbb"
                          "egdalgbgjbamdcdpcjmakgionbbmocjfpekiccgglcbdffnhbljdahlblofpalinjaemgjcpfhiphplkaphpjanj"
                          "adokppbmbaofdbplgoealmkkfppegilanofdlifajcdolgehjbljmimpnomdemnpdgcahkdajdjgfmfb");
        QTest::newRow("userid key, korean") << useridKey << korean << QByteArray("fhdhdiiihcnanpbg");
        QTest::newRow("password key, 1 byte") << passwordKey << QByteArray("a") << QByteArray("fi");
        QTest::newRow("password key, 15 bytes")
            << passwordKey << QByteArray("abcdefghijklmno") << QByteArray("fiaolapmjemcmgnhcdecmbbfahfjki");
        QTest::newRow("password key, 128 bytes")
            << passwordKey << bytes128()
            << QByteArray("dinppkaaofkblcjmhdcaeojbdjdipedooilhnblcffkgjdabkngpjaghdcgnodplopldmkajeoopkbdghmpnbbjn"
                          "gdgjokcljhjdbhnhapphjjmfmiipekibjbfclmdiphehpfmmibhjjljkhocojjhmgeddedojenhokdcoobjefdjh"
                          "jaeifaojbgffkgcknfielbgnjlafpclligncegnfnemfdfghpjhdhkmhmgbghoobopdolgfgimaenfde");
        QTest::newRow("password key, korean") << passwordKey << korean << QByteArray("pbfinbbddcncdgjc");
    }

    void knownAnswers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, letters);
        // Both directions are held against the table. A round trip alone would miss a mistake that
        // encryption and decryption share.
        QCOMPARE(EncryptString(key, plain), letters);
        QCOMPARE(DecryptString(key, letters), plain);
    }

    void roundTripEveryLength()
    {
        // The one-letter key adds the case of a key that has to be filled up with zeros.
        for (const QByteArray &key : {useridKey, passwordKey, QByteArray("k")}) {
            const QByteArray all = bytes128();
            for (int n = 1; n <= 128; ++n) {
                const QByteArray plain = all.left(n);
                const QByteArray letters = EncryptString(key, plain);
                QCOMPARE(letters.size(), 2 * n);
                QVERIFY(onlyLetters(letters));
                QCOMPARE(DecryptString(key, letters), plain);
            }
        }
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("letters");
        QTest::addColumn<QByteArray>("plain");

        QTest::newRow("empty") << useridKey << QByteArray() << QByteArray();
        // Fifteen pairs and one letter left over. The extra x lies outside a to p, yet it does not
        // blank the value, because it belongs to no pair.
        QTest::newRow("odd final letter ignored")
            << useridKey << QByteArray("pohpepoekmapeebojicbdbimanknldx") << QByteArray("abcdefghijklmno");
        QTest::newRow("single letter") << useridKey << QByteArray("p") << QByteArray();
        // The q is one past p. The result is empty, not the "a" that the valid first pair would
        // give.
        QTest::newRow("letter outside a..p blanks the value") << useridKey << QByteArray("pohqep") << QByteArray();
        QTest::newRow("upper case is outside a..p") << useridKey << QByteArray("PO") << QByteArray();
    }

    void framing()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, letters);
        QFETCH(QByteArray, plain);
        QCOMPARE(DecryptString(key, letters), plain);
    }

    void decryptStopsAtZeroByte()
    {
        // The length is passed because QByteArray would otherwise end the text at the zero byte
        // itself.
        const QByteArray letters = EncryptString(useridKey, QByteArray("ab\0cd", 5));
        QCOMPARE(DecryptString(useridKey, letters), QByteArray("ab"));
    }

    void wrongKeyDoesNotDecrypt()
    {
        const QByteArray letters = EncryptString(useridKey, "secret");
        // A wrong key raises no error; all that is promised is a different result.
        QVERIFY(DecryptString(passwordKey, letters) != "secret");
    }

    void keysGiveDifferentTexts()
    {
        QVERIFY(EncryptString(useridKey, "user01") != EncryptString(passwordKey, "user01"));
    }

    void repeatedByteDoesNotRepeat()
    {
        const QByteArray letters = EncryptString(useridKey, "aaaa");
        QCOMPARE(letters.size(), 8);
        // Equal bytes give different neighbouring pairs, since the cipher's state moves on with
        // each byte.
        QVERIFY(letters.mid(0, 2) != letters.mid(2, 2));
        QVERIFY(letters.mid(2, 2) != letters.mid(4, 2));
        QVERIFY(letters.mid(4, 2) != letters.mid(6, 2));
    }

    void shortKeyIsZeroPadded()
    {
        // Explicit zero bytes up to 15 make the same working key as the short key.
        const QByteArray padded("abc\0\0\0\0\0\0\0\0\0\0\0\0", 15);
        QCOMPARE(EncryptString("abc", "hello"), EncryptString(padded, "hello"));
        // Keys that differ only in their third byte must not give the same text, so the padding
        // does not hide a short key's own bytes.
        QVERIFY(EncryptString("abc", "hello") != EncryptString("abd", "hello"));
    }

    void limitsAreRefused()
    {
        // These four are just past the limits: 129 bytes of text, 514 letters where 512 are
        // allowed, and keys of 16 bytes where 15 are.
        QVERIFY_THROWS_EXCEPTION(CipherLimitError, EncryptString(useridKey, QByteArray(129, 'x')));
        QVERIFY_THROWS_EXCEPTION(CipherLimitError, DecryptString(useridKey, QByteArray(514, 'a')));
        QVERIFY_THROWS_EXCEPTION(CipherLimitError, EncryptString("0123456789abcdef", "x"));
        QVERIFY_THROWS_EXCEPTION(CipherLimitError, DecryptString("0123456789abcdef", "ab"));
        QCOMPARE(EncryptString(useridKey, QByteArray(128, 'x')).size(), 256);
        // 512 letters make 256 bytes at most. The result can be shorter, because it ends at the
        // first zero byte.
        QVERIFY(DecryptString(useridKey, QByteArray(512, 'a')).size() <= 256);
    }

    void usableKeys_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("usable");
        QTest::newRow("default key") << useridKey << true;
        QTest::newRow("empty") << QByteArray() << true;
        // Exactly 15 bytes, the longest usable key, with a space among the symbols.
        QTest::newRow("15 bytes with symbols") << QByteArray("a1~!@#$%^&*( )Z") << true;
        QTest::newRow("16 bytes") << QByteArray("0123456789abcdef") << false;
        // Six bytes would be short enough; the key is refused because they are not ASCII.
        QTest::newRow("hangul, 6 bytes in utf-8") << QByteArray("\xed\x82\xa4\xea\xb0\x92") << false;
        QTest::newRow("latin-1 letter") << QByteArray("caf\xe9") << false;
        // Short keys are filled up with zeros, so a zero inside a key could not be told from
        // padding at its end.
        QTest::newRow("zero byte") << QByteArray("ab\0cd", 5) << false;
    }

    void usableKeys()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, usable);
        QCOMPARE(isUsableCipherKey(key), usable);
    }
};

// The cipher needs no windows, so this runs with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestCredentialCipher)
#include "tst_credentialcipher.moc"
