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

// Key files that give a key with more than its 14 digits, and what the user
// is told of each, once (%1: the key file). Where the key as read with what
// stands around the digits on their line is another key, files of that key
// are said to decrypt still: both keys are tried.
inline void addUnusualKeyFileForms()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("notice");
    const QString digitsOnly = QStringLiteral("\n数字だけを鍵として使います。");
    const auto bothTried = [](const QString& extras) {
        return QStringLiteral("14桁の数字に%1まで含めた鍵で暗号化されたファイルも、両方の鍵を試すので復号化できます。"
                              "鍵ファイルは直さずにこのまま使ってください。%1を消すと、そのようなファイルは"
                              "復号化できなくなります。")
            .arg(extras);
    };
    const QString bom = QStringLiteral("先頭に BOM(「UTF-8 (BOM 付き)」で保存すると付く印)");
    QTest::newRow("a line end (CR LF)") << QByteArray("20231105141559\r\n")
                                        << QStringLiteral("鍵ファイル「%1」の14桁の数字の前後に改行があります。") +
                                               digitsOnly + bothTried(QStringLiteral("改行"));
    // Read with its line end, the key's last two characters are "0" and a line end: the same interval.
    QTest::newRow("a line end that makes no other key")
        << QByteArray("20231105141500\n")
        << QStringLiteral("鍵ファイル「%1」の14桁の数字の前後に改行があります。") + digitsOnly;
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                     "20231105141559")
                                       << QStringLiteral("鍵ファイル「%1」の") + bom + QStringLiteral("があります。") +
                                              digitsOnly;
    QTest::newRow("a byte-order mark and a line end")
        << QByteArray("\xEF\xBB\xBF"
                      "20231105141559\r\n")
        << QStringLiteral("鍵ファイル「%1」の") + bom + QStringLiteral("があり、14桁の数字の前後に改行があります。") +
               digitsOnly + bothTried(QStringLiteral("改行"));
    QTest::newRow("a space before the digits")
        << QByteArray(" 20231105141559")
        << QStringLiteral("鍵ファイル「%1」の14桁の数字の前後に空白があります。") + digitsOnly +
               bothTried(QStringLiteral("空白"));
    // Read with them, the key ends in white space: no key, so nothing else is tried.
    QTest::newRow("spaces and a line end after the digits")
        << QByteArray("20231105141559\t \r\n")
        << QStringLiteral("鍵ファイル「%1」の14桁の数字の前後に空白と改行があります。") + digitsOnly;
    QTest::newRow("a second line") << QByteArray("20231105141559\r\nmemo\r\n")
                                   << QStringLiteral("鍵ファイル「%1」の14桁の数字の前後に改行があり、"
                                                     "2行目以降に文字があります。") +
                                          digitsOnly + bothTried(QStringLiteral("改行"));
    const auto utf16 = [](const char16_t* text, qsizetype size) {
        return QByteArray("\xFF\xFE", 2) +
               QByteArray(reinterpret_cast<const char*>(text), size * static_cast<qsizetype>(sizeof(char16_t)));
    };
    QTest::newRow("UTF-16 as Notepad saves it")
        << utf16(u"20231105141559\r\n", 16)
        << QStringLiteral("鍵ファイル「%1」は Unicode(UTF-16)で保存されていて、14桁の数字の前後に改行があります。") +
               digitsOnly;
    QTest::newRow("UTF-16, the digits alone")
        << utf16(u"20231105141559", 14)
        << QStringLiteral("鍵ファイル「%1」は Unicode(UTF-16)で保存されています。") + digitsOnly;
}

}  // namespace testfiles
