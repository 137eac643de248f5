#pragma once
// A folder of sources of all three kinds, a configuration folder and a clock
// that ticks one second per reading.
#include "cipher/key_params.h"
#include "docx_fixtures.h"
#include "kinds/word/docx_package.h"
#include "test_files.h"
#include "text/encoding.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

struct RunFixture {
    QTemporaryDir root;
    QString folder = root.filePath("data");
    QString confFolder = root.filePath("conf");
    zelm::cipher::KeyParams key{42, 517};
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(QDate(2023, 11, 5), QTime(14, 7, 9));

    RunFixture()
    {
        QDir().mkpath(folder);
        QDir().mkpath(confFolder);
    }

    std::function<QDateTime()> clock()
    {
        return [now = now] {
            const QDateTime reading = *now;
            *now = now->addSecs(1);
            return reading;
        };
    }

    QString path(const QString& name) const { return folder + u'/' + name; }
    void put(const QString& name, const QByteArray& bytes) const { testfiles::write(path(name), bytes); }
    void putDocx(const QString& name, const QStringList& paragraphs) const
    {
        put(name, zelm::kinds::word::buildDocument(zelm::kinds::word::ParagraphTexts(paragraphs)));
    }
    QStringList names() const { return testfiles::names(folder); }

    // Every file's bytes, to check that sources are never changed.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : names())
            files.insert(name, testfiles::read(path(name)));
        return files;
    }
};
