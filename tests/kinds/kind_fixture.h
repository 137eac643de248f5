#pragma once
// Runs one handler on files in a temporary folder.
#include "files/output_writer.h"
#include "kinds/file_kind.h"
#include "test_files.h"
#include "written_at_once.h"

#include <QTemporaryDir>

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
    QTemporaryDir dir;
    zelm::cipher::Cipher cipher{{37, 612}};
    zelm::files::OutputWriter writer;
    WrittenAtOnce outputs{writer};
    zelm::kinds::Handling handling{.lineEnd = QStringLiteral("\r\n")};
    zelm::files::Failure lastFailure;  // the failure of the last encryption or decryption, if it had one

    zelm::kinds::HandlerContext context() { return {cipher, handling, outputs}; }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Encrypts `bytes` saved as `name`; the an file's bytes, or empty when none was written.
    std::pair<zelm::kinds::EncryptOutcome, QByteArray> encrypt(const QString& name, const QByteArray& bytes)
    {
        const auto* kind = zelm::kinds::kindForSuffix(name.mid(name.lastIndexOf(u'.')));
        testfiles::write(path(name), bytes);
        auto ctx = context();
        QFile::remove(path("an_out"));
        const auto encrypted = kind->encrypt(path(name), path("an_out"), ctx);
        const auto outcome = encrypted.outcome;
        lastFailure = encrypted.failure;
        if (outcome == zelm::kinds::EncryptOutcome::Failed)
            throw FileFailed(encrypted.failure.detail.toStdString());
        // What the ge copy is made of: the source exactly as read, and only for a written an file.
        if (encrypted.source != (outcome == zelm::kinds::EncryptOutcome::Written ? bytes : QByteArray()))
            qFatal("the handler did not return the bytes it encrypted");
        const QByteArray written = testfiles::read(path("an_out"));
        QFile::remove(path("an_out"));
        return {outcome, written};
    }

    // Decrypts an file bytes; the fu file's bytes (throws ReadFailure for a
    // read failure, FileFailed for any other).
    QByteArray decrypt(const QString& suffix, const QByteArray& anBytes)
    {
        const auto* kind = zelm::kinds::kindForSuffix(suffix);
        testfiles::write(path("an_in" + suffix), anBytes);
        auto ctx = context();
        QFile::remove(path("fu_out"));
        const auto decrypted = kind->decrypt(path("an_in" + suffix), path("fu_out"), ctx);
        lastFailure = decrypted.failure;
        if (decrypted.outcome == zelm::kinds::DecryptOutcome::ReadFailure)
            throw ReadFailure(decrypted.failure.detail.toStdString());
        if (decrypted.outcome != zelm::kinds::DecryptOutcome::Written)
            throw FileFailed(decrypted.failure.detail.toStdString());
        const QByteArray written = testfiles::read(path("fu_out"));
        QFile::remove(path("fu_out"));
        return written;
    }
};
