#pragma once
// Runs one kind on bytes, as a run hands them over: no file is opened and
// nothing is written; the output's bytes are the result.
#include "kinds/file_kind.h"

#include <stdexcept>
#include <utility>

// A decryption that ended as a read failure, as these tests meet it: an
// exception, so that the cases read as "this throws that".
struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A file that failed in a way nobody expected, as these tests meet it.
struct FileFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct KindFixture {
    zelm::cipher::Cipher cipher{{37, 612}};
    QString lineEnd = QStringLiteral("\r\n");  // of the outputs
    zelm::files::Failure lastFailure;          // the failure of the last encryption or decryption, if it had one

    zelm::kinds::Conversion conversion(const QString& name = QStringLiteral("source"))
    {
        return {.cipher = cipher, .lineEnd = lineEnd, .sourceName = name};
    }

    // A file's bytes as the run hands them to its kind: whole within the
    // kind's limit, else too large with the start the limits ask for.
    static zelm::files::SourceBytes handedOver(const QByteArray& bytes, zelm::kinds::ReadLimits limits)
    {
        zelm::files::SourceBytes source;
        if (bytes.size() <= limits.maxBytes) {
            source.bytes = bytes;
            return source;
        }
        source.problem = zelm::files::FailureCause::TooLarge;
        source.why = QStringLiteral("大きすぎます");
        if (limits.prefixBytes > 0)
            source.prefix = bytes.left(limits.prefixBytes);
        return source;
    }
    static const zelm::kinds::FileKind& kindOf(const QString& name)
    {
        return *zelm::kinds::kindForSuffix(name.mid(name.lastIndexOf(u'.')));
    }

    // How the encryption of `bytes`, a source named `name`, ended.
    zelm::kinds::Encrypted encrypted(const QString& name, const QByteArray& bytes)
    {
        const zelm::kinds::FileKind& kind = kindOf(name);
        auto c = conversion(name);
        auto result = kind.encrypt(handedOver(bytes, kind.sourceLimits()), c);
        lastFailure = result.failure;
        return result;
    }
    // How the decryption of `bytes`, an an file of the kind of `suffix`, ended.
    zelm::kinds::Decrypted decrypted(const QString& suffix, const QByteArray& bytes)
    {
        const zelm::kinds::FileKind& kind = kindOf(suffix);
        auto c = conversion("an" + suffix);
        auto result = kind.decrypt(handedOver(bytes, kind.anLimits()), c);
        lastFailure = result.failure;
        return result;
    }

    // Encrypts `bytes` as a source named `name`; the an file's bytes, or empty when none would be written.
    std::pair<zelm::kinds::EncryptOutcome, QByteArray> encrypt(const QString& name, const QByteArray& bytes)
    {
        const auto result = encrypted(name, bytes);
        const auto outcome = result.outcome;
        if (outcome == zelm::kinds::EncryptOutcome::Failed)
            throw FileFailed(result.failure.detail.toStdString());
        const bool written = outcome == zelm::kinds::EncryptOutcome::Written;
        // What the ge copy is made of: the source exactly as read, and only for a written an file.
        if (result.source != (written ? bytes : QByteArray()))
            qFatal("the kind did not return the bytes it encrypted");
        if (!written && !result.output.isEmpty())
            qFatal("the kind returned an output for a file it refused");
        return {outcome, result.output};
    }

    // Decrypts an file bytes; the fu file's bytes (throws ReadFailure for a
    // read failure, FileFailed for any other).
    QByteArray decrypt(const QString& suffix, const QByteArray& anBytes)
    {
        const auto result = decrypted(suffix, anBytes);
        if (result.outcome == zelm::kinds::DecryptOutcome::ReadFailure)
            throw ReadFailure(result.failure.detail.toStdString());
        if (result.outcome != zelm::kinds::DecryptOutcome::Written)
            throw FileFailed(result.failure.detail.toStdString());
        return result.output;
    }
};
