#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace MediaInfo {

struct CBPdfObject;

/// The standard security handler opened with the empty user password: RC4 (40-128 bits),
/// AES-128 and AES-256 (revisions 5 and 6).
class PdfDecryptor
{
public:
    enum class Method { None, Rc4, Aes128, Aes256 };

    /// The decryptor for an encryption dictionary and the first file identifier; null with a
    /// reason when the handler is unknown or the file needs a password (then password is set).
    static std::unique_ptr<PdfDecryptor> create(const CBPdfObject &encrypt, const QByteArray &id,
                                                QString &reason, bool &password);

    QByteArray decryptString(const QByteArray &data, int number, int generation) const;
    QByteArray decryptStream(const QByteArray &data, int number, int generation) const;

private:
    QByteArray decrypt(Method method, const QByteArray &data, int number, int generation) const;

    QByteArray m_key;
    Method m_strings = Method::None;
    Method m_streams = Method::None;
};

} // namespace MediaInfo
