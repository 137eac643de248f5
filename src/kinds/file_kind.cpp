#include "file_kind.h"

#include "csv_file.h"
#include "qt_cipher.h"
#include "text_file.h"
#include "word_file.h"

#include <QFile>
#include <QFileInfo>

namespace zelm::kinds {

const FileKind* kindForSuffix(const QString& suffix)
{
    static const TextFileKind textKind;
    static const CsvFileKind csvKind;
    static const WordFileKind wordKind;
    for (const FileKind* kind : {static_cast<const FileKind*>(&textKind), static_cast<const FileKind*>(&csvKind),
                                 static_cast<const FileKind*>(&wordKind)}) {
        if (suffix.compare(kind->suffix(), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return nullptr;
}

Refusal refusalOf(ReadProblem problem)
{
    switch (problem) {
    case ReadProblem::NoPermission: return Refusal::NoPermission;
    case ReadProblem::InUse: return Refusal::InUse;
    case ReadProblem::Changing: return Refusal::Changing;
    case ReadProblem::Link: return Refusal::Link;
    case ReadProblem::None:
    case ReadProblem::Other:
    case ReadProblem::TooLarge: break;
    }
    return Refusal::None;
}

std::optional<std::string> encodeUnit(std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget)
{
    if (budget)
        return cipher::encryptUnit(unit, cipher, *budget);
    return cipher::encryptUnit(unit, cipher);
}

std::optional<QByteArray> encryptChecked(QStringView unit, HandlerContext& context, cipher::CharBudget* budget)
{
    context.stop();
    const std::optional<std::string> digits = context.encoder(utf16(unit), context.cipher, budget);
    if (!digits)
        return std::nullopt;
    if (cipher::decryptUnit(std::string_view(*digits), context.cipher) != utf16(unit))
        throw std::logic_error("暗号化した数字列が元の文字列に復号化できません");
    return QByteArray(digits->data(), static_cast<qsizetype>(digits->size()));
}

}  // namespace zelm::kinds
