#pragma once
#include "file_kind.h"
#include "text/encoding.h"

namespace zelm::kinds {

// Plain-text files: the whole content is one unit. The an file is the UTF-8
// byte-order mark followed by the digits; the fu file is UTF-8 without a mark,
// with the platform's line ends.
class TextFileKind final : public FileKind {
public:
    QString suffix() const override { return QStringLiteral(".txt"); }
    QString typeName() const override { return QStringLiteral("テキストファイル"); }

    ReadLimits sourceLimits() const override;
    ReadLimits anLimits() const override;

protected:
    Encrypted encryptBytes(files::SourceBytes source, Conversion& conversion) const override;
    Decrypted decryptBytes(files::SourceBytes an, Conversion& conversion) const override;
};

}  // namespace zelm::kinds
