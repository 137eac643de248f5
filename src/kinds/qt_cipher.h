#pragma once
// The cipher speaks UTF-16 and ASCII digits in standard strings; the rest of
// the program speaks Qt. The conversions between the two, in one place.
#include "cipher/key_params.h"
#include "cipher/unit_codec.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelm::kinds {

inline std::u16string_view utf16(QStringView text)
{
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

inline QString toQString(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The key parameters of a key text (throws cipher::KeyError).
inline cipher::KeyParams keyParams(const QString& keyText)
{
    return cipher::deriveKeyParams(utf16(keyText));
}

// The key parameters of a key text as an earlier version read the key file
// (see config::LoadedKey::earlierText); none for an empty text or one that
// gives none.
inline std::optional<cipher::KeyParams> earlierKeyParams(const QString& earlierText)
{
    if (earlierText.isEmpty())
        return std::nullopt;
    try {
        return keyParams(earlierText);
    } catch (const cipher::KeyError&) {
        return std::nullopt;
    }
}

// The unit decoder on text or on bytes (throws cipher::CipherError).
inline QString decryptUnit(QStringView digits, cipher::Cipher& cipher)
{
    return toQString(cipher::decryptUnit(utf16(digits), cipher));
}

inline QString decryptUnit(QByteArrayView digits, cipher::Cipher& cipher)
{
    return toQString(
        cipher::decryptUnit(std::string_view(digits.data(), static_cast<std::size_t>(digits.size())), cipher));
}

}  // namespace zelm::kinds
