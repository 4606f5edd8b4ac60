/*
 * Checks CRijndael and the link cipher functions, first against published test vectors and then
 * for what those do not cover, such as chaining across calls, wider blocks, errors and padding. An
 * object must be keyed with MakeKey before use and carries a chain block from one CBC or CFB call
 * to the next, so tests key again or call ResetChain where a run has to start afresh. PadToBlock,
 * LinkEncrypt and LinkDecrypt are tied to the class by comparison with a direct CBC call. The
 * class reports failure by throwing std::runtime_error, whose text ErrorOf makes comparable.
 */
#include "bus/link/CRijndael.h"

#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Returns the text of the exception that the call throws. A call that does not throw gives a null
// string, which matches none of the expected texts, so a missing exception fails the test as well.
// Exceptions not derived from std::runtime_error pass through.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return QString::fromLatin1(e.what());
    }
    return QString();
}

// The four plaintext blocks of the SP 800-38A examples.
const char kSp800Plain[] = "6bc1bee22e409f96e93d7e117393172a"
                           "ae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52ef"
                           "f69f2445df4f9b17ad2b417be66c3710";
// The starting chain for 16-byte blocks. widerBlocks needs up to 32 bytes and fills a chain of its
// own.
const char kSp800Iv[] = "000102030405060708090a0b0c0d0e0f";
const char kKey128[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kKey192[] = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
// Also the source of the shorter keys in widerBlocks, which takes the first 16 or 24 of these 32
// bytes.
const char kKey256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

} // namespace

// Each test that needs a CRijndael makes its own, so no key or chain passes from one test to
// another. Within a test the order of MakeKey, ResetChain, Encrypt and Decrypt matters.
class TestRijndael : public QObject
{
    Q_OBJECT

private slots:
    // FIPS-197 appendix B and C examples, one block in ECB.
    void fipsBlock_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("B AES-128") << Hex("2b7e151628aed2a6abf7158809cf4f3c")
                                   << Hex("3243f6a8885a308d313198a2e0370734")
                                   << Hex("3925841d02dc09fbdc118597196a0b32");
        QTest::newRow("C.1 AES-128") << Hex("000102030405060708090a0b0c0d0e0f")
                                     << Hex("00112233445566778899aabbccddeeff")
                                     << Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
        // The row's key length alone picks the variant, because fipsBlock hands key.size() to
        // MakeKey: 24 bytes here, 32 in the next row.
        QTest::newRow("C.2 AES-192") << Hex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                     << Hex("00112233445566778899aabbccddeeff")
                                     << Hex("dda97ca4864cdfe06eaf70a0ec0d7191");
        QTest::newRow("C.3 AES-256")
            << Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
            << Hex("00112233445566778899aabbccddeeff") << Hex("8ea2b7ca516745bfeafc49904b496089");
    }

    void fipsBlock()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        CRijndael aes;
        // No chain is given, which MakeKey accepts: single blocks and ECB do not depend on one.
        aes.MakeKey(key.constData(), nullptr, key.size(), 16);
        QByteArray out(16, '\0');
        aes.EncryptBlock(plain.constData(), out.data());
        QCOMPARE(out.toHex(), cipher.toHex());
        // Reads the expected cipher text from the table, not the result above, so a fault in
        // encrypting cannot cancel out one in decrypting.
        aes.DecryptBlock(cipher.constData(), out.data());
        QCOMPARE(out.toHex(), plain.toHex());
        // The general call with one ECB block must give the same as EncryptBlock.
        aes.Encrypt(plain.constData(), out.data(), 16, CRijndael::ECB);
        QCOMPARE(out.toHex(), cipher.toHex());
    }

    // SP 800-38A F.1, F.2 and F.3 (CFB128) examples: four blocks in one call, both ways.
    void sp800Modes_data()
    {
        QTest::addColumn<QByteArray>("key");
        // An int because Encrypt and Decrypt take the mode as a plain number; unknownModeIsEcb
        // passes one that is not in the enum.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("ECB-AES128") << Hex(kKey128) << int(CRijndael::ECB)
                                    << Hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                                           "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
        QTest::newRow("ECB-AES256") << Hex(kKey256) << int(CRijndael::ECB)
                                    << Hex("f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                                           "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7");
        QTest::newRow("CBC-AES128") << Hex(kKey128) << int(CRijndael::CBC)
                                    << Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                           "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
        QTest::newRow("CBC-AES192") << Hex(kKey192) << int(CRijndael::CBC)
                                    << Hex("4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                                           "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd");
        QTest::newRow("CBC-AES256") << Hex(kKey256) << int(CRijndael::CBC)
                                    << Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                           "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
        // CFB with whole-block feedback: the chain is enciphered and combined by XOR with 16 plain
        // bytes, and the resulting cipher block becomes the next chain. Deciphering therefore runs
        // the block cipher in its encrypting direction too.
        QTest::newRow("CFB128-AES128") << Hex(kKey128) << int(CRijndael::CFB)
                                       << Hex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                                              "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    }

    void sp800Modes()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, mode);
        QFETCH(QByteArray, cipher);
        const QByteArray plain = Hex(kSp800Plain);
        const QByteArray iv = Hex(kSp800Iv);
        CRijndael aes;
        aes.MakeKey(key.constData(), iv.constData(), key.size(), 16);
        QByteArray out(plain.size(), '\0');
        // Four blocks in one call, so from the second block on the result also depends on the
        // chaining inside the call.
        aes.Encrypt(plain.constData(), out.data(), size_t(plain.size()), mode);
        QCOMPARE(out.toHex(), cipher.toHex());

        // After CBC or CFB encryption the chain holds the last cipher block. Keying again puts the
        // IV back; without it the first 16 bytes would decipher wrongly.
        aes.MakeKey(key.constData(), iv.constData(), key.size(), 16);
        aes.Decrypt(cipher.constData(), out.data(), size_t(cipher.size()), mode);
        QCOMPARE(out.toHex(), plain.toHex());

        // In place, as the report and firmware users do.
        QByteArray buffer = plain;
        aes.MakeKey(key.constData(), iv.constData(), key.size(), 16);
        aes.Encrypt(buffer.constData(), buffer.data(), size_t(buffer.size()), mode);
        aes.MakeKey(key.constData(), iv.constData(), key.size(), 16);
        // Input and output are the same memory here. In CBC and CFB each cipher block is still
        // needed for the block after it, so Decrypt has to keep a copy before it writes over the
        // block.
        aes.Decrypt(buffer.constData(), buffer.data(), size_t(buffer.size()), mode);
        QCOMPARE(buffer.toHex(), plain.toHex());
    }

    void chainCarriesOverCalls()
    {
        const QByteArray key = Hex(kKey128);
        const QByteArray iv = Hex(kSp800Iv);
        const QByteArray plain = Hex(kSp800Plain).left(32);
        CRijndael aes;
        aes.MakeKey(key.constData(), iv.constData(), 16, 16);
        QByteArray whole(32, '\0');
        // The reference: both blocks in one call, the second chained to the first.
        aes.Encrypt(plain.constData(), whole.data(), 32, CRijndael::CBC);

        aes.MakeKey(key.constData(), iv.constData(), 16, 16);
        QByteArray pieces(32, '\0');
        aes.Encrypt(plain.constData(), pieces.data(), 16, CRijndael::CBC);
        // No keying in between: the chain left by the first call must carry on, so that two calls
        // of 16 bytes equal one of 32.
        aes.Encrypt(plain.constData() + 16, pieces.data() + 16, 16, CRijndael::CBC);
        QCOMPARE(pieces, whole);

        aes.MakeKey(key.constData(), iv.constData(), 16, 16);
        aes.Encrypt(plain.constData(), pieces.data(), 16, CRijndael::CBC);
        // The counter-check. Keying again puts the IV back, so the first block still matches, but
        // the second is chained to the IV instead of the first cipher block and must differ.
        aes.MakeKey(key.constData(), iv.constData(), 16, 16);
        aes.Encrypt(plain.constData() + 16, pieces.data() + 16, 16, CRijndael::CBC);
        QCOMPARE(pieces.left(16), whole.left(16));
        QVERIFY(pieces.mid(16) != whole.mid(16));

        // ResetChain restores the chain given to MakeKey and keeps the key. Without it this call
        // would start from the cipher block left by the one before, and the comparison with whole
        // would fail.
        aes.ResetChain();
        aes.Encrypt(plain.constData(), pieces.data(), 32, CRijndael::CBC);
        QCOMPARE(pieces, whole);
    }

    // Rounds follow the larger of key and block length; the wider blocks decrypt what they encrypt and
    // differ in every mode from the 16-byte block.
    void widerBlocks_data()
    {
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("rounds");
        // The rounds are the larger length divided by 4, plus 6: 16/16 gives 4 + 6 = 10, 16/24
        // gives 6 + 6 = 12, and 32/16 gives 8 + 6 = 14 although its block is small.
        QTest::newRow("16/16") << 16 << 16 << 10;
        QTest::newRow("16/24") << 16 << 24 << 12;
        QTest::newRow("16/32") << 16 << 32 << 14;
        QTest::newRow("24/16") << 24 << 16 << 12;
        QTest::newRow("24/24") << 24 << 24 << 12;
        QTest::newRow("24/32") << 24 << 32 << 14;
        QTest::newRow("32/16") << 32 << 16 << 14;
        QTest::newRow("32/24") << 32 << 24 << 14;
        QTest::newRow("32/32") << 32 << 32 << 14;
    }

    void widerBlocks()
    {
        QFETCH(int, keyLength);
        QFETCH(int, blockSize);
        QFETCH(int, rounds);
        const QByteArray key = Hex(kKey256).left(keyLength);
        // 32 bytes serve the widest block, and MakeKey gets the same array for the smaller ones.
        // The values run from A0 to BF, so no two chain bytes are equal.
        QByteArray chain(32, '\0');
        for (int i = 0; i < 32; ++i)
            chain[i] = char(0xA0 + i);
        // Three blocks, that is 48, 72 or 96 bytes, so that chaining runs past the second block.
        QByteArray plain(blockSize * 3, '\0');
        for (int i = 0; i < plain.size(); ++i)
            plain[i] = char(i * 7 + 3);

        CRijndael cipher;
        cipher.MakeKey(key.constData(), chain.constData(), keyLength, blockSize);
        QCOMPARE(cipher.GetRounds(), rounds);
        QCOMPARE(cipher.GetKeyLength(), keyLength);
        QCOMPARE(cipher.GetBlockSize(), blockSize);
        // One keyed object goes through the modes in turn. CBC and CFB leave their last block in
        // the chain, hence the ResetChain before each encryption and again before each decryption.
        for (int mode : {int(CRijndael::ECB), int(CRijndael::CBC), int(CRijndael::CFB)}) {
            QByteArray encrypted(plain.size(), '\0');
            QByteArray decrypted(plain.size(), '\0');
            cipher.ResetChain();
            cipher.Encrypt(plain.constData(), encrypted.data(), size_t(plain.size()), mode);
            // A round trip alone would also succeed if both directions merely copied their input.
            QVERIFY(encrypted != plain);
            cipher.ResetChain();
            cipher.Decrypt(encrypted.constData(), decrypted.data(), size_t(plain.size()), mode);
            QCOMPARE(decrypted.toHex(), plain.toHex());
        }
        // Equal plain blocks give equal cipher blocks in ECB only.
        QByteArray same(blockSize * 2, 'x');
        QByteArray out(same.size(), '\0');
        // Needs no ResetChain although CFB has just moved the chain, because ECB does not use it.
        cipher.Encrypt(same.constData(), out.data(), size_t(same.size()), CRijndael::ECB);
        QCOMPARE(out.left(blockSize), out.mid(blockSize));
        cipher.ResetChain();
        cipher.Encrypt(same.constData(), out.data(), size_t(same.size()), CRijndael::CBC);
        // In CBC the second block is combined with the first cipher block before it is enciphered,
        // so equal plain blocks come out different.
        QVERIFY(out.left(blockSize) != out.mid(blockSize));
    }

    void errors()
    {
        const QByteArray key = Hex(kKey256);
        char buffer[64] = {};
        CRijndael fresh;
        // Each entry point has to check for a key by itself, so Encrypt, Decrypt, EncryptBlock and
        // Xor are tried one by one on an object without one.
        QCOMPARE(ErrorOf([&] { fresh.Encrypt(buffer, buffer, 16, CRijndael::CBC); }),
                 QStringLiteral("Object not Initialized"));
        QCOMPARE(ErrorOf([&] { fresh.Decrypt(buffer, buffer, 16); }), QStringLiteral("Object not Initialized"));
        QCOMPARE(ErrorOf([&] { fresh.EncryptBlock(buffer, buffer); }), QStringLiteral("Object not Initialized"));
        // The two operands are 32 bytes apart, the widest block, so they would not overlap at any
        // block size.
        QCOMPARE(ErrorOf([&] { fresh.Xor(buffer, buffer + 32); }), QStringLiteral("Object not Initialized"));
        // Reading the rounds before MakeKey does not throw; it gives 0.
        QCOMPARE(fresh.GetRounds(), 0);

        QCOMPARE(ErrorOf([&] { fresh.MakeKey(nullptr, buffer, 16, 16); }), QStringLiteral("Empty key"));
        // Both lengths are wrong as well, yet the missing key is what gets reported, so that check
        // comes first.
        QCOMPARE(ErrorOf([&] { fresh.MakeKey(nullptr, buffer, 15, 15); }), QStringLiteral("Empty key"));
        // Only 16, 24 and 32 are valid. The key array has 32 bytes, so 33 and 64 must be refused
        // before any key byte is read.
        for (int length : {0, 8, 15, 17, 20, 31, 33, 64})
            QCOMPARE(ErrorOf([&] { fresh.MakeKey(key.constData(), buffer, length, 16); }),
                     QStringLiteral("Incorrect key length"));
        // Block lengths follow the same rule as key lengths; the key length is valid here, so the
        // block length alone causes the error.
        for (int length : {0, 8, 15, 17, 33})
            QCOMPARE(ErrorOf([&] { fresh.MakeKey(key.constData(), buffer, 16, length); }),
                     QStringLiteral("Incorrect block length"));
        // A failed MakeKey leaves the object unusable.
        QCOMPARE(ErrorOf([&] { fresh.Encrypt(buffer, buffer, 16); }), QStringLiteral("Object not Initialized"));

        CRijndael aes;
        aes.MakeKey(key.constData(), buffer, 16, 16);
        // Zero is refused along with the part blocks, so callers must not pass empty data. 40 is
        // two and a half blocks, which shows that the whole length is checked before output
        // counts.
        for (size_t n : {size_t(0), size_t(15), size_t(17), size_t(40)}) {
            QCOMPARE(ErrorOf([&] { aes.Decrypt(buffer, buffer, n, CRijndael::CBC); }),
                     QStringLiteral("Data not multiple of Block Size"));
            QCOMPARE(ErrorOf([&] { aes.Encrypt(buffer, buffer, n, CRijndael::ECB); }),
                     QStringLiteral("Data not multiple of Block Size"));
        }
        // After keying with 32-byte blocks, 16 bytes are only half a block. The check follows the
        // current block size, not a fixed 16.
        aes.MakeKey(key.constData(), buffer, 16, 32);
        QCOMPARE(ErrorOf([&] { aes.Encrypt(buffer, buffer, 16); }), QStringLiteral("Data not multiple of Block Size"));
    }

    void unknownModeIsEcb()
    {
        const QByteArray key = Hex(kKey128);
        const QByteArray iv = Hex(kSp800Iv);
        const QByteArray plain = Hex(kSp800Plain);
        CRijndael aes;
        aes.MakeKey(key.constData(), iv.constData(), 16, 16);
        QByteArray ecb(plain.size(), '\0');
        QByteArray odd(plain.size(), '\0');
        aes.Encrypt(plain.constData(), ecb.data(), size_t(plain.size()), CRijndael::ECB);
        // 7 is none of the modes used here, and it is not refused: the data is handled as ECB. No
        // reset is needed between the two calls, since ECB ignores the chain.
        aes.Encrypt(plain.constData(), odd.data(), size_t(plain.size()), 7);
        QCOMPARE(odd, ecb);
    }

    void padToBlock_data()
    {
        // Rounds up to a multiple of 16 and adds nothing to a length that already is one: 16 stays
        // 16, 17 becomes 32, and 185 becomes 12 blocks or 192. Empty input stays empty.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("padded");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 16;
        QTest::newRow("3") << 3 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("17") << 17 << 32;
        QTest::newRow("185") << 185 << 192;
    }

    void padToBlock()
    {
        QFETCH(int, length);
        QFETCH(int, padded);
        const QByteArray bytes(length, '\x5A');
        const QByteArray result = PadToBlock(bytes);
        QCOMPARE(result.size(), padded);
        QCOMPARE(result.left(length), bytes);
        // The filling is zeros and holds no count of itself, so the original length cannot be read
        // back from the padded bytes.
        QCOMPARE(result.mid(length), QByteArray(padded - length, '\0'));
        // The row for 0 stops before this: it pads to nothing, and CRijndael::Encrypt throws for a
        // length of 0.
        if (length > 0)
            QCOMPARE(LinkEncrypt(bytes).size(), padded);
    }

    void linkCipher()
    {
        const QByteArray key = "0123456789abcdef";
        const QByteArray chain = Hex(kSp800Iv);
        const QByteArray frame = Hex("0a0103");
        const QByteArray cipher = LinkEncrypt(frame, key, chain);
        QCOMPARE(cipher.size(), 16);
        // Every message starts from the fixed chain: equal frames, equal cipher text.
        QCOMPARE(LinkEncrypt(frame, key, chain), cipher);

        // Redoes by hand what LinkEncrypt has to do: pad with zeros, key with 16-byte blocks, and
        // encipher in CBC from the given chain.
        CRijndael aes;
        aes.MakeKey(key.constData(), chain.constData(), 16, 16);
        QByteArray expected(16, '\0');
        // The padded temporary lives until the end of the full expression, so its pointer stays
        // valid during the call.
        aes.Encrypt(PadToBlock(frame).constData(), expected.data(), 16, CRijndael::CBC);
        QCOMPARE(cipher, expected);

        // The explicit 2 takes just the '*' and the count 0x10, which matches the 16 cipher bytes
        // behind them.
        const QByteArray envelope = QByteArray("*\x10", 2) + cipher;
        // The second argument is the offset of the first cipher byte, here just past the header.
        // The padding comes back too: 3 bytes went in and 16 come out, and cutting them by the
        // length byte is left to the envelope code.
        QCOMPARE(LinkDecrypt(envelope, 2, key, chain), PadToBlock(frame));
        // Cipher bytes that are not a whole block are padded before deciphering, never read past.
        QCOMPARE(LinkDecrypt(envelope.left(10), 2, key, chain).size(), 16);
        // Offset 18 is the end of the envelope, so nothing is left to decipher. This and a
        // negative offset give an empty array, not an exception.
        QCOMPARE(LinkDecrypt(envelope, 2 + 16, key, chain), QByteArray());
        QCOMPARE(LinkDecrypt(envelope, -1, key, chain), QByteArray());

        QCOMPARE(LinkEncrypt(frame).size(), 16);
        // With key and chain left out, both functions must fall back on the same defaults, or the
        // frame would not come back.
        QCOMPARE(LinkDecrypt(QByteArray("*\x10", 2) + LinkEncrypt(frame), 2), PadToBlock(frame));
    }
};

// Runs the tests without any application object, so a test added here cannot count on an event
// loop. As the class is defined in this source file, its .moc has to be included below.
QTEST_APPLESS_MAIN(TestRijndael)
#include "tst_rijndael.moc"
