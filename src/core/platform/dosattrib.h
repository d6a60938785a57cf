#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The "user.DOSATTRIB" extended attribute as Samba stores it: the bits as "0x<hex>", a NUL,
// then an NDR record (version, level, then the version's fields, aligned from the start of the
// value). Only the attribute word is ours to change; every other field is kept.
namespace Platform::DosAttrib {

/// The attribute bits a value holds; none when it is not a value Samba would write.
std::optional<std::uint32_t> decode(const QByteArray &value);
/// existing (empty: none yet) with its attribute word set to bits; none when existing is a
/// record of a version we do not know, which is left alone rather than guessed at.
std::optional<QByteArray> encode(const QByteArray &existing, std::uint32_t bits);

} // namespace Platform::DosAttrib
