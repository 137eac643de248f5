#include "part_stream.h"

#include "docx_package.h"
#include "whole_deflate.h"

#include <algorithm>

namespace zelm::kinds::word {
namespace {

// Parts up to this size are unpacked whole, which is faster; larger ones a
// piece at a time, which keeps memory bounded.
constexpr qint64 maxWholePartBytes = 4 * 1024 * 1024;

}  // namespace

PartStream::PartStream(zip_t* archive, const std::string& name, qint64 limit) : name_(name), limit_(limit)
{
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        throw NotWordPackage("パッケージに " + name + " がありません");
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        throw DocxError(name + " を読めません", files::FailureCause::DocumentDamaged);
    // Said as such, not as a part that cannot be opened: Word writes only
    // deflate, other zip tools stored parts and bzip2, which not every build
    // of libzip unpacks.
    if ((stat.valid & ZIP_STAT_COMP_METHOD) &&
        !zip_compression_method_supported(static_cast<zip_int32_t>(stat.comp_method), 0))
        throw DocxError(name + " の圧縮方式(" + std::to_string(stat.comp_method) + ")は展開できません",
                        files::FailureCause::UnknownCompression);
    // A zip password, which no Word document uses (Word's own password makes
    // another kind of file).
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw DocxError(name + " はパスワードで暗号化されています", files::FailureCause::PasswordProtected);
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(limit))
        throw PartTooLarge(name + " が大きすぎます");
    whole_ = inflateWhole(archive, static_cast<zip_uint64_t>(index), stat, std::min(limit, maxWholePartBytes), name);
    if (whole_)
        return;
    file_ = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file_)
        throw DocxError(name + " を開けません", files::FailureCause::DocumentDamaged);
}

PartStream::~PartStream()
{
    if (file_)
        zip_fclose(file_);
}

QByteArray PartStream::next()
{
    constexpr qsizetype pieceSize = 64 * 1024;
    QByteArray piece;
    if (whole_) {
        piece = whole_->mid(static_cast<qsizetype>(read_), pieceSize);
        read_ += piece.size();
    } else {
        piece.resize(pieceSize);
        const zip_int64_t got = zip_fread(file_, piece.data(), static_cast<zip_uint64_t>(piece.size()));
        if (got < 0)
            throw DocxError(name_ + " を展開できません", files::FailureCause::DocumentDamaged);
        read_ += got;
        if (read_ > limit_)
            throw PartTooLarge(name_ + " が大きすぎます");
        piece.truncate(static_cast<qsizetype>(got));
    }
    try {
        guard_.feed(piece);
    } catch (const DocxError& error) {
        throw DocxError(name_ + " に受け付けられないものがあります: " + error.what(), error.cause());
    }
    return piece;
}

void PartStream::readToEnd()
{
    while (!next().isEmpty()) {
    }
}

QByteArray readPart(zip_t* archive, const std::string& name, qint64 limit)
{
    PartStream part(archive, name, limit);
    QByteArray content;
    for (QByteArray piece = part.next(); !piece.isEmpty(); piece = part.next())
        content += piece;
    return content;
}

}  // namespace zelm::kinds::word
