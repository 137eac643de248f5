#include "cipher/key_params.h"

#include <QTest>

using zelm::cipher::deriveKeyParams;
using zelm::cipher::KeyError;

class TestKeyParams : public QObject {
    Q_OBJECT
private slots:
    void derives_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("tobisu");
        QTest::addColumn<int>("rtnum");
        QTest::newRow("second 00, first minute of hour 00") << "20231105000000" << 9 << 0;
        QTest::newRow("second 59") << "20231105141559" << 68 << 415;
        QTest::newRow("hour 10 minute 00 gives rtnum 0") << "20231105100007" << 16 << 0;
        QTest::newRow("hour 20 minute 00 gives rtnum 0") << "20231105200000" << 9 << 0;
        QTest::newRow("largest rtnum of a system key: 09:59") << "20231105095930" << 39 << 959;
        QTest::newRow("19:59 too") << "20231105195930" << 39 << 959;
        QTest::newRow("any 14 digits: largest values") << "99999999999999" << 108 << 999;
        QTest::newRow("trailing line end: last digit + 9") << "20231105141559\n" << 18 << 415;
        QTest::newRow("trailing line end, tens digit 0") << "20231105141507\n" << 16 << 415;
        QTest::newRow("white space around the digits") << "202311051 5  7" << 16 << 5;
        QTest::newRow("ten characters: rotation field cut short") << "2023110514" << 23 << 4;
    }
    void derives()
    {
        QFETCH(QString, key);
        QFETCH(int, tobisu);
        QFETCH(int, rtnum);
        const auto params = deriveKeyParams(key.toStdU16String());
        QCOMPARE(params.tobisu, tobisu);
        QCOMPARE(params.rtnum, rtnum);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty key") << "";
        QTest::newRow("fewer than ten characters") << "202311051";
        QTest::newRow("letter in the interval field") << "2023110514155x";
        QTest::newRow("letter in the rotation field") << "202311051a1559";
        QTest::newRow("sign in a field") << "2023110514+-59";
        QTest::newRow("space inside the digits") << "2023110514 559";
        QTest::newRow("full-width digits") << QStringLiteral("2023110514１５５９");
        QTest::newRow("only white space at the end") << "202311051415 \n";
    }
    void refuses()
    {
        QFETCH(QString, key);
        QVERIFY_THROWS_EXCEPTION(KeyError, deriveKeyParams(key.toStdU16String()));
    }
};

QTEST_APPLESS_MAIN(TestKeyParams)
#include "tst_key_params.moc"
