#pragma once

#include <QByteArray>
#include <QtGlobal>

// The Rijndael block cipher for keys and blocks of 16, 24 or 32 bytes (with 16-byte blocks this is AES)
// in ECB, CBC and CFB mode. The link, the interface reports and the firmware blocks all use it.
//
// Errors are std::runtime_error with the messages "Empty key", "Incorrect key length", "Incorrect block
// length", "Object not Initialized" and "Data not multiple of Block Size".
//
// Not thread-safe: MakeKey, Encrypt and Decrypt change the chain. Each thread keeps its own instance.
class CRijndael
{
public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };
    enum { MaxBlockSize = 32, MaxRounds = 14 };

    CRijndael();
    virtual ~CRijndael();

    // Expands the key and sets the initial and current chain. A null chain counts as all zero bytes.
    void MakeKey(const char* key, const char* chain, int keyLength = 16, int blockSize = 16);

    // One block of the block length.
    void EncryptBlock(const char* in, char* result);
    void DecryptBlock(const char* in, char* result);

    // n must be a nonzero multiple of the block length; the chain carries over between calls.
    // Any mode other than CBC and CFB works as ECB.
    void Encrypt(const char* in, char* result, size_t n, int mode = ECB);
    void Decrypt(const char* in, char* result, size_t n, int mode = ECB);

    // block ^= other, block length bytes.
    void Xor(char* block, const char* other) const;

    // Back to the chain given to MakeKey.
    void ResetChain();

    // 0 until MakeKey has succeeded.
    int GetKeyLength() const;
    int GetBlockSize() const;
    int GetRounds() const;

private:
    void CheckInitialized() const;
    void CheckLength(size_t n) const;

    bool m_initialized = false;
    // Round keys as big-endian column words, (rounds + 1) * block words; decryption keys are ordered
    // and mixed for the equivalent inverse cipher.
    quint32 m_encryptKeys[MaxRounds + 1][MaxBlockSize / 4] = {};
    quint32 m_decryptKeys[MaxRounds + 1][MaxBlockSize / 4] = {};
    int m_keyLength = 0;
    int m_blockSize = 0;
    int m_rounds = 0;
    quint8 m_initialChain[MaxBlockSize] = {};
    quint8 m_chain[MaxBlockSize] = {};
};

// Appends zero bytes up to the next multiple of 16; a multiple of 16 (also 0) stays as it is.
QByteArray PadToBlock(const QByteArray& bytes);

// The cipher text of one link message: padded, AES-128-CBC under the link key from the fixed chain, so
// equal frames give equal cipher text. Without a key, the ones of the settings store are used.
QByteArray LinkEncrypt(const QByteArray& frame);
QByteArray LinkEncrypt(const QByteArray& frame, const QByteArray& key, const QByteArray& chain);

// The plain bytes of frame[offset..], padded first; the result keeps the padding (the reader cuts it).
QByteArray LinkDecrypt(const QByteArray& frame, int offset);
QByteArray LinkDecrypt(const QByteArray& frame, int offset, const QByteArray& key, const QByteArray& chain);
