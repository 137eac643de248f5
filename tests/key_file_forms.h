#pragma once
// The forms of a key file that both front ends' tests try: those that give
// no key (kept aside and replaced) and one key that stays as it is.
#include <QByteArray>
#include <QString>
#include <QTest>

namespace testfiles {

inline void addKeyFileForms()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("replaced");
    const QString fullWidth = QStringLiteral("２０２７０１０２００５６２２");
    QTest::newRow("full-width digits in UTF-8") << fullWidth.toUtf8() << true;
    QTest::newRow("full-width digits in CP932")
        << QByteArray("\x82\x51\x82\x4F\x82\x51\x82\x56\x82\x4F\x82\x50\x82\x4F\x82\x51\x82\x4F\x82\x4F\x82"
                      "\x54\x82\x55\x82\x51\x82\x51")
        << true;
    QTest::newRow("a letter among the digits") << QByteArray("202701020O5622") << true;
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("13 digits and a letter") << QByteArray("202701020056x2") << true;
    QTest::newRow("a key: kept as it is") << QByteArray("20270102005622") << false;
}

}  // namespace testfiles
