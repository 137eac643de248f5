#include "file_kind.h"

#include "cipher/cipher_error.h"
#include "conversion_error.h"
#include "csv_file.h"
#include "qt_cipher.h"
#include "text_file.h"
#include "word_file.h"

namespace zelm::kinds {

// The handlers are built on the first call and live until the program ends, so the pointers may be
// kept.
const QList<const FileKind*>& allKinds()
{
    static const TextFileKind textKind;
    static const CsvFileKind csvKind;
    static const WordFileKind wordKind;
    static const QList<const FileKind*> kinds{&textKind, &csvKind, &wordKind};
    return kinds;
}

// The suffix includes its dot: ".CSV" finds the CSV handler, "csv" finds none.
const FileKind* kindForSuffix(const QString& suffix)
{
    for (const FileKind* kind : allKinds()) {
        if (suffix.compare(kind->suffix(), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return nullptr;
}

namespace {

// The one place where what a kind threw becomes how its file ended: a stop
// request the outcome Stopped, anything else the file's failure, said by its
// text. The stop's clause comes first, so that the last one, which takes
// anything, never takes a stop for a failure.
template <typename Outcome, typename Work>
Outcome caughtAtTheFile(Work work)
{
    try {
        return work();
    } catch (const files::StopRequested&) {
        return Outcome::stopped();
    } catch (const cipher::CipherError& error) {
        // The decoder's refusal: digits cut or edited, or digits that are no
        // encryption under this key.
        const auto cause = error.kind() == cipher::CipherError::Kind::Damaged ? files::FailureCause::Damaged
                                                                              : files::FailureCause::NotThisKey;
        return Outcome::failed({cause, QString::fromStdString(error.what())});
    } catch (const std::exception& error) {
        return Outcome::failed({files::FailureCause::Other, QString::fromStdString(error.what())});
    } catch (...) {
        return Outcome::failed({files::FailureCause::Other, QStringLiteral("原因不明のエラー")});
    }
}

}  // namespace

Encrypted FileKind::encrypt(files::SourceBytes source, Conversion& conversion) const
{
    if (source.stopped)
        return Encrypted::stopped();
    return caughtAtTheFile<Encrypted>([&] { return encryptBytes(std::move(source), conversion); });
}

Decrypted FileKind::decrypt(files::SourceBytes an, Conversion& conversion) const
{
    if (an.stopped)
        return Decrypted::stopped();
    return caughtAtTheFile<Decrypted>([&] { return decryptBytes(std::move(an), conversion); });
}

std::optional<std::string> encodeUnit(std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget)
{
    // A null budget means that no character limit is applied.
    if (budget)
        return cipher::encryptUnit(unit, cipher, *budget);
    return cipher::encryptUnit(unit, cipher);
}

std::optional<QByteArray> encryptChecked(QStringView unit, Conversion& conversion, Budget budget)
{
    conversion.stop();
    const std::optional<std::string> digits = conversion.encoder(
        utf16(unit), conversion.cipher.get(), budget == Budget::Taken ? &conversion.budget : nullptr);
    if (!digits)
        return std::nullopt;
    if (cipher::decryptUnit(std::string_view(*digits), conversion.cipher.get()) != utf16(unit))
        throw ConversionError("暗号化した数字列が元の文字列に復号化できません");
    return QByteArray(digits->data(), static_cast<qsizetype>(digits->size()));
}

}  // namespace zelm::kinds
