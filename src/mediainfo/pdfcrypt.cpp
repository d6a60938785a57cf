/*
 * Implements the standard security handler for a PDF opened with the empty user password: it
 * derives the file key and decrypts each string or stream with a key taken from that file key.
 * create checks the encryption dictionary and picks a method for strings (StrF) and one for
 * streams (StmF). For revisions 5 and 6 it checks U with SHA-256 or hash2B and unwraps the 32-byte
 * key from UE. For revisions 2 to 4 it derives an MD5 key from O, P and the file identifier and
 * checks it against U. decryptString and decryptStream then share decrypt: RC4 and AES-128 use a
 * key per object, while AES-256 uses the file key as it is. The ciphers come from Nettle and the
 * hashes from QCryptographicHash.
 */
#include "pdfcrypt.h"

#include "mediainfo/pdfdocument.h"

#include <QCryptographicHash>

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>

namespace MediaInfo {

namespace {

// A fixed 32-byte pad. Because only the empty password is tried, the padded password is exactly
// these bytes, so they start the MD5 input in create and are the plaintext checked against U for
// revision 2.
const uchar kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                            0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                            0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

QByteArray padding()
{
    return QByteArray(reinterpret_cast<const char *>(kPadding), 32);
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// RC4 is symmetric, so this one call serves for decrypting data and for computing the U checks. A
// new context per call starts the keystream afresh each time.
QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, size_t(key.size()), reinterpret_cast<const uint8_t *>(key.constData()));
    QByteArray out(data.size(), Qt::Uninitialized);
    arcfour_crypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()),
                  reinterpret_cast<const uint8_t *>(data.constData()));
    return out;
}

/// CBC decryption of whole blocks; AES-128 or AES-256 by the key's size.
QByteArray aesDecrypt(const QByteArray &key, QByteArray iv, const QByteArray &data)
{
    // Only whole 16-byte blocks are decrypted and any trailing bytes are dropped, so 37 input
    // bytes give 32. iv is taken by value because cbc_decrypt updates it in place.
    const qsizetype length = data.size() - data.size() % AES_BLOCK_SIZE;
    QByteArray out(length, Qt::Uninitialized);
    auto *ivBytes = reinterpret_cast<uint8_t *>(iv.data());
    auto *dst = reinterpret_cast<uint8_t *>(out.data());
    const auto *src = reinterpret_cast<const uint8_t *>(data.constData());
    const auto *k = reinterpret_cast<const uint8_t *>(key.constData());
    // A 32-byte key selects AES-256, and every other size goes to the AES-128 branch.
    if (key.size() == 32) {
        aes256_ctx ctx;
        aes256_set_decrypt_key(&ctx, k);
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(aes256_decrypt), AES_BLOCK_SIZE,
                    ivBytes, size_t(length), dst, src);
    } else {
        aes128_ctx ctx;
        aes128_set_decrypt_key(&ctx, k);
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(aes128_decrypt), AES_BLOCK_SIZE,
                    ivBytes, size_t(length), dst, src);
    }
    return out;
}

// No padding is added. hash2B's input is 64 repetitions of a unit, so its length is always a
// multiple of 16, as CBC needs.
QByteArray aes128Encrypt(const QByteArray &key, QByteArray iv, const QByteArray &data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    aes128_ctx ctx;
    aes128_set_encrypt_key(&ctx, reinterpret_cast<const uint8_t *>(key.constData()));
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(aes128_encrypt), AES_BLOCK_SIZE,
                reinterpret_cast<uint8_t *>(iv.data()), size_t(data.size()),
                reinterpret_cast<uint8_t *>(out.data()),
                reinterpret_cast<const uint8_t *>(data.constData()));
    return out;
}

/// The revision 6 password hash (ISO 32000-2, algorithm 2.B) for a user password.
QByteArray hash2B(const QByteArray &password, const QByteArray &salt)
{
    // The shown callers always pass an empty password, so K starts as SHA-256 of the 8-byte salt
    // alone.
    QByteArray k = QCryptographicHash::hash(password + salt, QCryptographicHash::Sha256);
    for (int round = 0;; ++round) {
        QByteArray k1;
        // K1 is 64 copies of password + K. No user key is appended because only the user password
        // is being checked.
        const QByteArray unit = password + k;
        k1.reserve(unit.size() * 64);
        for (int i = 0; i < 64; ++i)
            k1 += unit;
        // AES-128-CBC keyed by the first 16 bytes of K, with the next 16 bytes as the IV.
        const QByteArray e = aes128Encrypt(k.left(16), k.mid(16, 16), k1);
        // The sum of E's first 16 bytes, taken mod 3, picks the next hash. For example, a sum of
        // 100 gives 1, so SHA-384 runs and K grows to 48 bytes. Since 256 ≡ 1 (mod 3), this equals
        // the 16 bytes read as one big number mod 3.
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += uchar(e[i]);
        const QCryptographicHash::Algorithm algorithm = sum % 3 == 0   ? QCryptographicHash::Sha256
                                                        : sum % 3 == 1 ? QCryptographicHash::Sha384
                                                                       : QCryptographicHash::Sha512;
        k = QCryptographicHash::hash(e, algorithm);
        // At least 64 rounds run (round 0 to 63). From there the loop stops once E's last byte is
        // at most round − 31: for round 63 that is ≤ 32, and for round 70 it is ≤ 39. The bound
        // rises each round and a byte is at most 255, so the loop ends by round 286.
        if (round >= 63 && uchar(e[e.size() - 1]) <= round + 1 - 32)
            break;
    }
    // K may be 48 or 64 bytes after SHA-384 or SHA-512; only its first 32 bytes are the hash.
    return k.left(32);
}

// Before V 4 every string and stream is RC4. From V 4 on, a missing StrF/StmF or /Identity means
// no encryption, and a crypt filter with an unknown CFM gives Method(-1), which create rejects.
PdfDecryptor::Method methodOf(const CBPdfObject &encrypt, const char *key, int version)
{
    if (version < 4)
        return PdfDecryptor::Method::Rc4;
    const CBPdfObject *name = encrypt.get(key);
    if (!name || name->isName("Identity"))
        return PdfDecryptor::Method::None;
    const CBPdfObject *filters = encrypt.get("CF");
    // The name from StrF or StmF is looked up in /CF. A missing /CF, a missing filter or a missing
    // CFM all end as None.
    const CBPdfObject *filter = filters ? filters->get(name->bytes.constData()) : nullptr;
    const CBPdfObject *cfm = filter ? filter->get("CFM") : nullptr;
    if (!cfm || cfm->isName("None"))
        return PdfDecryptor::Method::None;
    if (cfm->isName("V2"))
        return PdfDecryptor::Method::Rc4;
    if (cfm->isName("AESV2"))
        return PdfDecryptor::Method::Aes128;
    if (cfm->isName("AESV3"))
        return PdfDecryptor::Method::Aes256;
    return PdfDecryptor::Method(-1);
}

// Anything other than an integer, including an unresolved reference, counts as absent and gives
// the fallback.
qint64 integerOf(const CBPdfObject *obj, qint64 fallback)
{
    return obj && obj->type == CBPdfObject::Type::Integer ? obj->integer : fallback;
}

QByteArray stringOf(const CBPdfObject *obj)
{
    return obj && obj->type == CBPdfObject::Type::String ? obj->bytes : QByteArray();
}

} // namespace

std::unique_ptr<PdfDecryptor> PdfDecryptor::create(const CBPdfObject &encrypt, const QByteArray &id,
                                                   QString &reason, bool &password)
{
    // Cleared first so that only the needPassword path reports a password.
    password = false;
    if (const CBPdfObject *filter = encrypt.get("Filter"); !filter || !filter->isName("Standard")) {
        reason = QStringLiteral("encrypted with an unsupported security handler");
        return nullptr;
    }
    // A missing V or R reads as 0, which the version or revision checks below then refuse.
    const int version = int(integerOf(encrypt.get("V"), 0));
    const int revision = int(integerOf(encrypt.get("R"), 0));
    const QByteArray o = stringOf(encrypt.get("O"));
    const QByteArray u = stringOf(encrypt.get("U"));
    auto decryptor = std::unique_ptr<PdfDecryptor>(new PdfDecryptor);
    decryptor->m_strings = methodOf(encrypt, "StrF", version);
    decryptor->m_streams = methodOf(encrypt, "StmF", version);
    // Only V 1, 2, 4 and 5 pass. This check also catches an unknown crypt filter, which methodOf
    // marked as -1.
    if (version < 1 || version == 3 || version > 5 || int(decryptor->m_strings) < 0 ||
        int(decryptor->m_streams) < 0) {
        reason = QStringLiteral("encrypted with an unsupported method");
        return nullptr;
    }
    // Returns nullptr, which converts to the empty unique_ptr at each return needPassword().
    const auto needPassword = [&] {
        reason = QStringLiteral("encrypted, password required");
        password = true;
        return nullptr;
    };
    // For revisions 5 and 6, U holds a 32-byte hash, then an 8-byte validation salt at offset 32,
    // then an 8-byte key salt at offset 40. UE holds the encrypted 32-byte file key.
    if (revision == 5 || revision == 6) {
        const QByteArray ue = stringOf(encrypt.get("UE"));
        if (u.size() < 48 || (revision == 6 && ue.size() < 32)) {
            reason = QStringLiteral("the encryption dictionary is broken");
            return nullptr;
        }
        if (revision == 5) {
            // If the empty password hashed with the validation salt does not reproduce U's hash,
            // the file has a real user password.
            if (QCryptographicHash::hash(u.mid(32, 8), QCryptographicHash::Sha256) != u.left(32))
                return needPassword();
            // The intermediate key is SHA-256 of the key salt. UE's first 32 bytes are two CBC
            // blocks, decrypted with an all-zero IV.
            const QByteArray key =
                QCryptographicHash::hash(u.mid(40, 8), QCryptographicHash::Sha256);
            decryptor->m_key =
                ue.size() >= 32 ? aesDecrypt(key, QByteArray(16, '\0'), ue.left(32)) : QByteArray();
        } else {
            if (hash2B(QByteArray(), u.mid(32, 8)) != u.left(32))
                return needPassword();
            decryptor->m_key =
                aesDecrypt(hash2B(QByteArray(), u.mid(40, 8)), QByteArray(16, '\0'), ue.left(32));
        }
        // A revision 5 file with a UE shorter than 32 bytes leaves the key empty, and it is
        // refused here.
        if (decryptor->m_key.size() != 32) {
            reason = QStringLiteral("the encryption dictionary is broken");
            return nullptr;
        }
        return decryptor;
    }
    if (revision < 2 || revision > 4) {
        reason = QStringLiteral("encrypted with an unsupported method");
        return nullptr;
    }
    if (o.size() < 32 || u.size() < 16) {
        reason = QStringLiteral("the encryption dictionary is broken");
        return nullptr;
    }
    // A missing /Length means 128 bits from V 4 on and 40 bits before. Revision 2 is fixed at 5
    // bytes. Otherwise the bits are clamped to 40–128 and divided by 8: /Length 128 gives 16
    // bytes, 256 is clamped to 16, and 44 gives 5.
    qint64 bits = integerOf(encrypt.get("Length"), version >= 4 ? 128 : 40);
    const qsizetype length = revision == 2 ? 5 : qsizetype(std::clamp<qint64>(bits, 40, 128) / 8);
    // P is a signed 32-bit value; the cast keeps its bit pattern. For example −4 becomes
    // 0xFFFFFFFC and is appended low byte first as FC FF FF FF.
    const quint32 permissions = quint32(qint32(integerOf(encrypt.get("P"), 0)));
    // The MD5 input is the pad (the empty password), O's first 32 bytes, P, the first file
    // identifier and, for revision 4 with metadata left unencrypted, four 0xFF bytes.
    QByteArray input = padding() + o.left(32);
    for (int i = 0; i < 4; ++i)
        input += char((permissions >> (8 * i)) & 0xFF);
    input += id;
    if (revision >= 4) {
        const CBPdfObject *metadata = encrypt.get("EncryptMetadata");
        // The lexer keeps a boolean's text in bytes, so false is recognized by its spelling.
        if (metadata && metadata->type == CBPdfObject::Type::Boolean && metadata->bytes == "false")
            input += QByteArray(4, '\xFF');
    }
    QByteArray key = md5(input).left(length);
    // Revisions 3 and 4 rehash the truncated key 50 more times, each time keeping only length
    // bytes.
    if (revision >= 3) {
        for (int i = 0; i < 50; ++i)
            key = md5(key).left(length);
    }
    bool matches;
    if (revision == 2) {
        // For revision 2, the pad encrypted with the key must reproduce all 32 bytes of U.
        matches = rc4(key, padding()) == u.left(32);
    } else {
        // For revisions 3 and 4, MD5(pad + id) is encrypted, then encrypted 19 more times, each
        // with the key's bytes XORed with the pass number 1 to 19. Only U's first 16 bytes are
        // compared, because its other 16 are arbitrary.
        QByteArray check = rc4(key, md5(padding() + id));
        for (int i = 1; i <= 19; ++i) {
            QByteArray round = key;
            for (char &c : round)
                c = char(c ^ i);
            check = rc4(round, check);
        }
        matches = check == u.left(16);
    }
    if (!matches)
        return needPassword();
    decryptor->m_key = key;
    return decryptor;
}

QByteArray PdfDecryptor::decryptString(const QByteArray &data, int number, int generation) const
{
    return decrypt(m_strings, data, number, generation);
}

QByteArray PdfDecryptor::decryptStream(const QByteArray &data, int number, int generation) const
{
    return decrypt(m_streams, data, number, generation);
}

QByteArray PdfDecryptor::decrypt(Method method, const QByteArray &data, int number,
                                 int generation) const
{
    // Identity, or an unencrypted method, passes the data through unchanged.
    if (method == Method::None)
        return data;
    QByteArray key = m_key;
    // AES-256 uses the file key directly. RC4 and AES-128 hash the file key with the low three
    // bytes of the object number and the low two bytes of the generation, and AES-128 also appends
    // "sAlT".
    if (method != Method::Aes256) {
        QByteArray input = m_key;
        input += char(number & 0xFF);
        input += char((number >> 8) & 0xFF);
        input += char((number >> 16) & 0xFF);
        input += char(generation & 0xFF);
        input += char((generation >> 8) & 0xFF);
        if (method == Method::Aes128)
            input += "sAlT";
        // The object key is the file key's length plus 5, capped at 16: a 5-byte file key gives 10
        // bytes, and 16 bytes give 16.
        key = md5(input).left(std::min<qsizetype>(m_key.size() + 5, 16));
    }
    if (method == Method::Rc4)
        return rc4(key, data);
    // AES data is a 16-byte IV followed by at least one block, so anything under 32 bytes yields
    // an empty result.
    if (data.size() < 32)
        return QByteArray();
    QByteArray plain = aesDecrypt(key, data.left(16), data.mid(16));
    // PKCS#5 padding; a wrong pad is kept, as other readers do.
    if (!plain.isEmpty()) {
        const int pad = uchar(plain[plain.size() - 1]);
        // The last byte gives the pad length. For example, 0x04 removes four bytes, while 0 or a
        // value over 16 leaves the plaintext whole.
        if (pad >= 1 && pad <= 16 && pad <= plain.size())
            plain.chop(pad);
    }
    return plain;
}

} // namespace MediaInfo
