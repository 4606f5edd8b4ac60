/*
 * Implements the Rijndael block cipher for keys and blocks of 16, 24 or 32 bytes, and on top of it
 * the encryption of link frames. MakeKey must come first: it derives the round keys for both
 * directions and sets the chain, and the other cipher calls throw without it. Encrypt and Decrypt
 * walk the data block by block and carry the chain on from call to call until ResetChain. The Link
 * functions pad a frame to 16-byte blocks and run it in CBC mode through a fresh cipher object, so
 * no state passes between frames.
 */
#include "bus/link/CRijndael.h"

#include "platform/Secrets.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// S-boxes and round tables, computed once from the field arithmetic instead of typed in.
struct Tables {
    quint8 sbox[256];
    quint8 inverseSbox[256];
    // Each entry joins the S-box and the column mixing for one byte, so a round needs just four
    // look-ups and some XORs per column. The first index is the byte's row.
    quint32 te[4][256];
    quint32 td[4][256];

    // Multiplies in the field GF(2^8) by shift and add, where adding is XOR. A bit shifted out at
    // the top is reduced with 0x1B: Times(0x80, 2) gives 0x1B.
    static quint8 Times(quint8 a, quint8 b)
    {
        quint8 product = 0;
        while (b) {
            if (b & 1)
                product ^= a;
            a = quint8((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
            b >>= 1;
        }
        return product;
    }

    static quint32 RotateRight8(quint32 w) { return (w >> 8) | (w << 24); }

    Tables()
    {
        // Powers of the generator 3 give the multiplicative inverses.
        quint8 power[256];
        quint8 logarithm[256] = {};
        quint8 x = 1;
        for (int i = 0; i < 255; ++i) {
            power[i] = x;
            logarithm[x] = quint8(i);
            x = Times(x, 3);
        }
        for (int a = 0; a < 256; ++a) {
            // The inverse of 3^n is 3^(255 - n). The remainder covers n = 0: for a = 1 the index
            // 255 becomes 0 and the inverse is 1. Zero has no inverse and is mapped to itself.
            const quint8 inverse = a == 0 ? 0 : power[(255 - logarithm[a]) % 255];
            quint8 s = inverse;
            quint8 rotated = inverse;
            // XORs the inverse with its four left rotations, then with 0x63. For a = 1 the
            // rotations 2, 4, 8 and 16 give 0x1F, and the S-box entry becomes 0x7C.
            for (int k = 0; k < 4; ++k) {
                rotated = quint8((rotated << 1) | (rotated >> 7));
                s ^= rotated;
            }
            s ^= 0x63;
            sbox[a] = s;
            inverseSbox[s] = quint8(a);
        }
        // A second loop, because td reads inverseSbox, which is complete only after the first one
        // has run through all values.
        for (int a = 0; a < 256; ++a) {
            const quint8 s = sbox[a];
            const quint8 si = inverseSbox[a];
            te[0][a] = quint32(Times(s, 2)) << 24 | quint32(s) << 16 | quint32(s) << 8 | Times(s, 3);
            td[0][a] = quint32(Times(si, 14)) << 24 | quint32(Times(si, 9)) << 16 | quint32(Times(si, 13)) << 8
                | Times(si, 11);
            for (int t = 1; t < 4; ++t) {
                // The mixing matrix is circulant, so the table of each further row is the previous
                // one turned by a byte.
                te[t][a] = RotateRight8(te[t - 1][a]);
                td[t][a] = RotateRight8(td[t - 1][a]);
            }
        }
    }
};

const Tables& T()
{
    static const Tables tables;
    return tables;
}

// Puts the first byte highest whatever the byte order of the machine; Store is the exact reverse.
quint32 Load(const quint8* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

void Store(quint32 w, quint8* p)
{
    p[0] = quint8(w >> 24);
    p[1] = quint8(w >> 16);
    p[2] = quint8(w >> 8);
    p[3] = quint8(w);
}

quint32 SubWord(quint32 w)
{
    const quint8* s = T().sbox;
    return quint32(s[w >> 24]) << 24 | quint32(s[(w >> 16) & 255]) << 16 | quint32(s[(w >> 8) & 255]) << 8
        | s[w & 255];
}

quint32 InverseMixColumn(quint32 w)
{
    // The td tables include the inverse S-box; going through the S-box first cancels it.
    const Tables& t = T();
    return t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 255]] ^ t.td[2][t.sbox[(w >> 8) & 255]]
        ^ t.td[3][t.sbox[w & 255]];
}

// The rounds of one block, in either direction. Nb (block length in words) is a template parameter so
// that each block length gets its own unrolled code; 16-byte blocks are the common case.
// Encryption shifts row r left by its offset, decryption right; `tables` and `lastBox` are the round
// tables and S-box of the direction, `keys` its round keys in order of use.
template <int Nb>
void Rounds(bool inverse, const quint32 (*keys)[CRijndael::MaxBlockSize / 4], int rounds, const quint8* in, quint8* out)
{
    const Tables& t = T();
    const quint32(&tables)[4][256] = inverse ? t.td : t.te;
    const quint8* lastBox = inverse ? t.inverseSbox : t.sbox;
    // Rijndael's row offsets: 1, 2, 3, except 1, 3, 4 for 32-byte blocks.
    constexpr int c1 = 1;
    constexpr int c2 = Nb == 8 ? 3 : 2;
    constexpr int c3 = Nb == 8 ? 4 : 3;
    // A right shift by c is a left shift by Nb - c, so one formula serves both directions.
    // Decrypting uses 3, 2, 1 for 16-byte blocks and 7, 5, 4 for 32-byte blocks.
    const int s1 = inverse ? Nb - c1 : c1;
    const int s2 = inverse ? Nb - c2 : c2;
    const int s3 = inverse ? Nb - c3 : c3;

    quint32 s[Nb];
    quint32 n[Nb];
    for (int j = 0; j < Nb; ++j)
        s[j] = Load(in + 4 * j) ^ keys[0][j];
    for (int r = 1; r < rounds; ++r) {
        // Each new column draws on four old ones, so the results go to n and replace s only when
        // all are done.
        for (int j = 0; j < Nb; ++j)
            n[j] = tables[0][s[j] >> 24] ^ tables[1][(s[(j + s1) % Nb] >> 16) & 255]
                ^ tables[2][(s[(j + s2) % Nb] >> 8) & 255] ^ tables[3][s[(j + s3) % Nb] & 255] ^ keys[r][j];
        std::memcpy(s, n, sizeof s);
    }
    // The last round has no column mixing, so it uses the plain S-box. The input was read
    // completely into s at the start, so in and out may be the same buffer.
    for (int j = 0; j < Nb; ++j) {
        const quint32 w = quint32(lastBox[s[j] >> 24]) << 24 | quint32(lastBox[(s[(j + s1) % Nb] >> 16) & 255]) << 16
            | quint32(lastBox[(s[(j + s2) % Nb] >> 8) & 255]) << 8 | lastBox[s[(j + s3) % Nb] & 255];
        Store(w ^ keys[rounds][j], out + 4 * j);
    }
}

void Block(bool inverse, int blockSize, const quint32 (*keys)[CRijndael::MaxBlockSize / 4], int rounds,
           const char* in, char* out)
{
    const auto* src = reinterpret_cast<const quint8*>(in);
    auto* dst = reinterpret_cast<quint8*>(out);
    if (blockSize == 16)
        Rounds<4>(inverse, keys, rounds, src, dst);
    else if (blockSize == 24)
        Rounds<6>(inverse, keys, rounds, src, dst);
    else
        Rounds<8>(inverse, keys, rounds, src, dst);
}

} // namespace

CRijndael::CRijndael() = default;

CRijndael::~CRijndael()
{
    // Round keys should not outlive their use in memory.
    std::memset(m_encryptKeys, 0, sizeof m_encryptKeys);
    std::memset(m_decryptKeys, 0, sizeof m_decryptKeys);
}

// All checks come before the first assignment, so a call that throws leaves an earlier key usable.
// A chain, when given, must hold blockSize bytes; null stands for zeros.
void CRijndael::MakeKey(const char* key, const char* chain, int keyLength, int blockSize)
{
    if (!key)
        throw std::runtime_error("Empty key");
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw std::runtime_error("Incorrect key length");
    if (blockSize != 16 && blockSize != 24 && blockSize != 32)
        throw std::runtime_error("Incorrect block length");

    m_keyLength = keyLength;
    m_blockSize = blockSize;
    if (chain)
        std::memcpy(m_initialChain, chain, size_t(blockSize));
    else
        std::memset(m_initialChain, 0, size_t(blockSize));
    std::memcpy(m_chain, m_initialChain, size_t(blockSize));

    const int keyWords = keyLength / 4;
    const int blockWords = blockSize / 4;
    // The longer of key and block decides: 16 and 16 bytes give 10 rounds and 44 key words, while
    // a 32-byte key or block gives 14 rounds.
    m_rounds = std::max(keyWords, blockWords) + 6;

    // Key schedule: (rounds + 1) * blockWords words at most 15 * 8.
    const int totalWords = (m_rounds + 1) * blockWords;
    quint32 words[(MaxRounds + 1) * (MaxBlockSize / 4)];
    const quint8* keyBytes = reinterpret_cast<const quint8*>(key);
    for (int i = 0; i < keyWords; ++i)
        words[i] = Load(keyBytes + 4 * i);
    quint8 roundConstant = 1;
    for (int i = keyWords; i < totalWords; ++i) {
        quint32 temp = words[i - 1];
        // The first word of each key-length group is rotated by a byte, substituted and XORed with
        // a round constant. The constant doubles in the field: 1, 2, 4 and so on to 0x80, then
        // 0x1B.
        if (i % keyWords == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (quint32(roundConstant) << 24);
            roundConstant = quint8((roundConstant << 1) ^ ((roundConstant & 0x80) ? 0x1B : 0));
        } else if (keyWords > 6 && i % keyWords == 4) {
            // Only 32-byte keys, with 8 words, get this extra substitution in the middle of a
            // group.
            temp = SubWord(temp);
        }
        words[i] = words[i - keyWords] ^ temp;
    }
    for (int r = 0; r <= m_rounds; ++r)
        for (int j = 0; j < blockWords; ++j)
            m_encryptKeys[r][j] = words[r * blockWords + j];
    std::memset(words, 0, sizeof words);

    // Decryption uses the round keys in reverse, so the outer two simply change places.
    for (int j = 0; j < blockWords; ++j) {
        m_decryptKeys[0][j] = m_encryptKeys[m_rounds][j];
        m_decryptKeys[m_rounds][j] = m_encryptKeys[0][j];
    }
    // The td tables mix columns before the key is added, so the inner keys must be mixed in the
    // same way. With 10 rounds, decryption key 1 comes from encryption key 9.
    for (int r = 1; r < m_rounds; ++r)
        for (int j = 0; j < blockWords; ++j)
            m_decryptKeys[r][j] = InverseMixColumn(m_encryptKeys[m_rounds - r][j]);

    m_initialized = true;
}

void CRijndael::CheckInitialized() const
{
    if (!m_initialized)
        throw std::runtime_error("Object not Initialized");
}

// With 16-byte blocks, 32 bytes pass while 20 bytes or none throw. Padding is left to the caller.
void CRijndael::CheckLength(size_t n) const
{
    if (n == 0 || n % size_t(m_blockSize) != 0)
        throw std::runtime_error("Data not multiple of Block Size");
}

void CRijndael::EncryptBlock(const char* in, char* result)
{
    CheckInitialized();
    Block(false, m_blockSize, m_encryptKeys, m_rounds, in, result);
}

void CRijndael::DecryptBlock(const char* in, char* result)
{
    CheckInitialized();
    Block(true, m_blockSize, m_decryptKeys, m_rounds, in, result);
}

// The chain is left at the last cipher block, so data split over several calls at block borders
// gives the same result as one call. ResetChain must come before an unrelated message or before
// decrypting with the same object.
void CRijndael::Encrypt(const char* in, char* result, size_t n, int mode)
{
    CheckInitialized();
    CheckLength(n);
    const size_t b = size_t(m_blockSize);
    char* chain = reinterpret_cast<char*>(m_chain);
    for (size_t offset = 0; offset < n; offset += b) {
        const char* src = in + offset;
        char* dst = result + offset;
        switch (mode) {
        case CBC:
            // The chain buffer doubles as work space. src is used up before dst is written, so
            // encrypting in place works.
            Xor(chain, src);
            EncryptBlock(chain, dst);
            std::memcpy(chain, dst, b);
            break;
        case CFB: {
            // Here the cipher only turns the chain into a key stream, which is XORed with the
            // data; the resulting cipher block is the next chain.
            char block[MaxBlockSize];
            EncryptBlock(chain, block);
            Xor(block, src);
            std::memcpy(dst, block, b);
            std::memcpy(chain, block, b);
            break;
        }
        // Any other mode treats each block on its own and leaves the chain untouched, so equal
        // blocks give equal output.
        default:
            EncryptBlock(src, dst);
            break;
        }
    }
}

void CRijndael::Decrypt(const char* in, char* result, size_t n, int mode)
{
    CheckInitialized();
    CheckLength(n);
    const size_t b = size_t(m_blockSize);
    char* chain = reinterpret_cast<char*>(m_chain);
    for (size_t offset = 0; offset < n; offset += b) {
        const char* src = in + offset;
        char* dst = result + offset;
        // The cipher block becomes the next chain; keep it in case in and result are the same buffer.
        char cipher[MaxBlockSize];
        std::memcpy(cipher, src, b);
        switch (mode) {
        case CBC: {
            char block[MaxBlockSize];
            DecryptBlock(cipher, block);
            Xor(block, chain);
            std::memcpy(dst, block, b);
            std::memcpy(chain, cipher, b);
            break;
        }
        case CFB: {
            char block[MaxBlockSize];
            // Encrypts although this is decryption: the key stream must be the one Encrypt made
            // from the same chain.
            EncryptBlock(chain, block);
            Xor(block, cipher);
            std::memcpy(dst, block, b);
            std::memcpy(chain, cipher, b);
            break;
        }
        default:
            DecryptBlock(cipher, dst);
            break;
        }
    }
}

void CRijndael::Xor(char* block, const char* other) const
{
    CheckInitialized();
    for (int i = 0; i < m_blockSize; ++i)
        block[i] = char(block[i] ^ other[i]);
}

void CRijndael::ResetChain()
{
    std::memcpy(m_chain, m_initialChain, sizeof m_chain);
}

int CRijndael::GetKeyLength() const
{
    return m_keyLength;
}

int CRijndael::GetBlockSize() const
{
    return m_blockSize;
}

int CRijndael::GetRounds() const
{
    return m_rounds;
}

// Fills up with zero bytes: 20 bytes become 32, while 32 or none stay as they are. The added count
// is not recorded, so the text alone does not tell padding from zeros that belong to it.
QByteArray PadToBlock(const QByteArray& bytes)
{
    const int rest = bytes.size() % 16;
    if (rest == 0)
        return bytes;
    return bytes + QByteArray(16 - rest, '\0');
}

namespace {

enum class Direction { Encrypt, Decrypt };

// The result is as long as the padded input, so decrypted frames keep their padding. An empty
// input returns before the key is looked at; otherwise the exceptions of MakeKey reach the caller.
QByteArray LinkCipher(Direction direction, const QByteArray& padded, const QByteArray& key, const QByteArray& chain)
{
    if (padded.isEmpty())
        return {};
    // A chain shorter than a block must not be read past; the missing bytes count as zero.
    QByteArray fullChain = chain.left(16);
    fullChain.append(QByteArray(16 - fullChain.size(), '\0'));
    CRijndael cipher;
    // constData is not null even for a null QByteArray, so null is passed on explicitly to get the
    // "Empty key" error. A key that is empty but not null fails on its length instead.
    cipher.MakeKey(key.isNull() ? nullptr : key.constData(), fullChain.constData(), key.size(), 16);
    QByteArray result(padded.size(), '\0');
    if (direction == Direction::Encrypt)
        cipher.Encrypt(padded.constData(), result.data(), size_t(padded.size()), CRijndael::CBC);
    else
        cipher.Decrypt(padded.constData(), result.data(), size_t(padded.size()), CRijndael::CBC);
    return result;
}

} // namespace

QByteArray LinkEncrypt(const QByteArray& frame, const QByteArray& key, const QByteArray& chain)
{
    return LinkCipher(Direction::Encrypt, PadToBlock(frame), key, chain);
}

QByteArray LinkEncrypt(const QByteArray& frame)
{
    const Secrets& secrets = Secrets::Current();
    return LinkEncrypt(frame, secrets.LinkKey(), secrets.Chain());
}

// Skips offset leading bytes that are not part of the cipher text: a 36-byte frame with offset 4
// gives 32 bytes. An offset outside the frame gives an empty result, and a partial last block is
// padded so that CheckLength accepts it.
QByteArray LinkDecrypt(const QByteArray& frame, int offset, const QByteArray& key, const QByteArray& chain)
{
    if (offset < 0 || offset >= frame.size())
        return {};
    return LinkCipher(Direction::Decrypt, PadToBlock(frame.mid(offset)), key, chain);
}

// Key and chain are fetched at each call, as in the matching LinkEncrypt, so both ends of the link
// need the same pair.
QByteArray LinkDecrypt(const QByteArray& frame, int offset)
{
    const Secrets& secrets = Secrets::Current();
    return LinkDecrypt(frame, offset, secrets.LinkKey(), secrets.Chain());
}
