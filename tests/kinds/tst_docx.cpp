/*
 * Drives the Word kind from end to end: docxfixtures builds a .docx in memory, KindFixture
 * encrypts it, and the tests check the outcome, the failure cause and the bytes, in places
 * decrypting them again. Each test method makes its own fixture, so no state passes between cases.
 * A method with a partner named _data runs once for each row that the partner adds, and QFETCH
 * picks up the columns by name. A check that fails leaves the method, so later checks may lean on
 * earlier ones.
 */
#include "docx_fixtures.h"
#include "kind_fixture.h"
#include "kinds/word/docx_package.h"

#include <QTest>

using namespace zelm;
using kinds::EncryptOutcome;
namespace word = kinds::word;
using docxfixtures::build;
using docxfixtures::compoundFile;
using docxfixtures::document;
using docxfixtures::package;
using docxfixtures::packageWithTwoMainParts;
using docxfixtures::paragraphsXml;
using docxfixtures::readTexts;
using docxfixtures::simpleDocument;

// The macro specialises a template in Qt's global scope, so it must stand outside every namespace
// and spell the types in full.
Q_DECLARE_METATYPE(zelm::kinds::EncryptOutcome)
Q_DECLARE_METATYPE(zelm::files::FailureCause)

// The Word kind: a document's bytes in, its an or fu document's bytes out.
// The package's reader and writer are tst_word_package's.
class TestDocx : public QObject {
    Q_OBJECT
private slots:

    // Every an document that an encryption writes is one that the decryption
    // reads: a source whose an document's main part would pass the part
    // limit is refused with its cause, before anything is written; one just
    // within it is written, and decrypts. The sizes are those of an files
    // as written.
    void anDocumentsStayWithinThePartLimit()
    {
        // Paragraphs without text spend nothing of the character budget, so their number can grow
        // until the size of the written part alone decides. At four bytes each, <p/> keeps the
        // source itself small.
        const auto shortEmptyParagraphs = [](qint64 count) {
            return package(document(QByteArray("<p/>").repeated(count), ""), "word/document.xml",
                           "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                           {"word/document.xml"});
        };
        KindFixture fixture;
        const auto mainPartOf = [&](qint64 count) {
            return docxfixtures::partSize(fixture.encrypt("w.docx", shortEmptyParagraphs(count)).second,
                                          "word/document.xml");
        };
        // The part's size is taken as a fixed frame plus an equal step for each empty paragraph,
        // and the division rounds down to the last count that fits. With a limit of 100, a frame
        // of 40 and a step of 7, (100 - 40) / 7 gives 8 paragraphs and 96 bytes, where 9 would
        // make 103.
        const qint64 none = mainPartOf(0);
        const qint64 each = mainPartOf(1) - none;
        QVERIFY(none > 0 && each > 0);
        const qint64 fitting = (word::maxMainPartBytes - none) / each;
        const auto [outcome, an] = fixture.encrypt("w.docx", shortEmptyParagraphs(fitting));
        QCOMPARE(outcome, EncryptOutcome::Written);
        QVERIFY(docxfixtures::partSize(an, "word/document.xml") <= word::maxMainPartBytes);
        // The fu document holds as many empty paragraphs, written alike.
        QCOMPARE(docxfixtures::partSize(fixture.decrypt(".docx", an), "word/document.xml"),
                 docxfixtures::partSize(an, "word/document.xml"));

        // One paragraph more is the tightest case over the limit. The outcome is the same as for a
        // text that is too long, although this source has no characters at all; the cause is what
        // tells the size limit from the character budget.
        const auto over = fixture.encrypted("over.docx", shortEmptyParagraphs(fitting + 1));
        QCOMPARE(over.outcome, EncryptOutcome::TooManyCharacters);
        QCOMPARE(over.failure.cause, files::FailureCause::OutputTooLarge);
        QVERIFY(over.output.isEmpty());
    }

    // A document far over the budget is refused as too long, not read whole
    // (the reader stops counting once the limit is passed).
    void documentFarOverTheBudgetIsTooLong()
    {
        KindFixture fixture;
        // Neither paragraph passes 8000 characters alone, but 5000 + 3001 = 8001 does: the count
        // has to run on from one paragraph to the next.
        const auto [outcome, written] =
            fixture.encrypt("big.docx", package(document(paragraphsXml({QString(5000, u'x'), QString(3001, u'y')}))));
        QCOMPARE(outcome, EncryptOutcome::TooManyCharacters);
        QVERIFY(written.isEmpty());
    }

    void handlerRoundTrips_data()
    {
        QTest::addColumn<QStringList>("texts");
        // Digits in each paragraph of the an document. A paragraph is encrypted on its own, with
        // 200 digits for each group of 18 characters begun: 19 characters need two groups, and
        // 5000 / 18 = 277.8 rounds up to 278 groups, or 55600 digits. An empty paragraph stays
        // empty and keeps its place.
        QTest::addColumn<QList<int>>("anLengths");
        QTest::newRow("a, bc, d") << QStringList{"a", "bc", "d"} << QList<int>{200, 200, 200};
        QTest::newRow("18 and 19 characters")
            << QStringList{QString(18, u'x'), QString(19, u'y')} << QList<int>{200, 400};
        QTest::newRow("empty between and at the end") << QStringList{"a", "", "b", ""} << QList<int>{200, 0, 200, 0};
        QTest::newRow("empty paragraphs only") << QStringList{"", ""} << QList<int>{0, 0};
        QTest::newRow("no paragraphs") << QStringList{} << QList<int>{};
        QTest::newRow("5000 + empty + 3000")
            << QStringList{QString(5000, u'a'), "", QString(3000, u'b')} << QList<int>{55600, 0, 33400};
        QTest::newRow("tab and line break") << QStringList{"a\tb\nc"} << QList<int>{200};
    }
    void handlerRoundTrips()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, anLengths);
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("w.docx", simpleDocument(texts));
        QCOMPARE(outcome, EncryptOutcome::Written);
        QList<int> lengths;
        for (const QString& digits : readTexts(an))
            lengths.append(static_cast<int>(digits.size()));
        QCOMPARE(lengths, anLengths);
        QCOMPARE(readTexts(fixture.decrypt(".docx", an)), texts);
    }

    void handlerRefusals_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<EncryptOutcome>("outcome");
        QTest::newRow("5000 + empty + 3001")
            << simpleDocument({QString(5000, u'a'), "", QString(3001, u'b')}) << EncryptOutcome::TooManyCharacters;
        QTest::newRow("4000 + 4001") << simpleDocument({QString(4000, u'a'), QString(4001, u'b')})
                                     << EncryptOutcome::TooManyCharacters;
        QTest::newRow("not a Word document") << QByteArray("hello") << EncryptOutcome::Unreadable;
    }
    void handlerRefusals()
    {
        QFETCH(QByteArray, source);
        QFETCH(EncryptOutcome, outcome);
        KindFixture fixture;
        const auto [got, an] = fixture.encrypt("w.docx", source);
        QCOMPARE(got, outcome);
        QVERIFY(an.isEmpty());
    }

    // What the user is told of a .docx that is no Word package.
    void refusalReasons_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<files::FailureCause>("cause");
        // A .doc and a .docx that Word encrypted with a password are both compound files, not
        // zips, so the container alone does not settle the cause. The flag of compoundFile
        // switches between the two.
        QTest::newRow("a .doc renamed") << compoundFile(false) << files::FailureCause::NotAWordDocument;
        QTest::newRow("encrypted with a password") << compoundFile(true) << files::FailureCause::PasswordProtected;
        QTest::newRow("plain text") << QByteArray("hello") << files::FailureCause::NotAWordDocument;
        QTest::newRow("two main parts") << packageWithTwoMainParts(document(paragraphsXml({"a"})),
                                                                   document(paragraphsXml({"b"})))
                                        << files::FailureCause::NotAWordDocument;
        const QByteArray x = document(paragraphsXml({"x"}));
        // Drops what stands before the root element, because a document type declaration has to
        // come between the XML declaration and the root.
        const QByteArray root = x.mid(x.indexOf("<w:document"));
        QTest::newRow("a document type declaration") << package("<?xml version=\"1.0\"?><!DOCTYPE w:document>" + root)
                                                     << files::FailureCause::DocumentTypeDeclaration;
        QTest::newRow("an entity declared")
            << package("<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"x\">]>" + root)
            << files::FailureCause::DocumentTypeDeclaration;
        // Beyond the five names built into XML, only a document type declaration can define an
        // entity, hence the same cause as for a declaration.
        QTest::newRow("an entity not declared") << package(document("<w:p><w:r><w:t>A&x;B</w:t></w:r></w:p>"))
                                                << files::FailureCause::DocumentTypeDeclaration;
        // In "AT&T is;" a space comes before the semicolon, and A&B has no semicolon, so neither
        // is an entity reference. A search for any ampersand with a semicolon somewhere after it
        // would give the wrong cause here.
        QTest::newRow("a bare ampersand is no entity, only a fault of the XML")
            << package(document("<w:p><w:r><w:t>AT&T is; A&B</w:t></w:r></w:p>"))
            << files::FailureCause::DocumentDamaged;
        QTest::newRow("a declaration in the relationships")
            << docxfixtures::zipOf(
                   {{"_rels/.rels", "<!DOCTYPE r>" + docxfixtures::mainRelationships("word/document.xml")},
                    {"word/document.xml", x}})
            << files::FailureCause::DocumentTypeDeclaration;
        QTest::newRow("the main part packed by LZMA")
            << docxfixtures::withMethod(package(x), "word/document.xml", 14) << files::FailureCause::UnknownCompression;
        QTest::newRow("the relationships packed by PPMd")
            << docxfixtures::withMethod(package(x), "_rels/.rels", 98) << files::FailureCause::UnknownCompression;
        QTest::newRow("nested too deep") << package(document(QByteArray("<a>").repeated(2000) +
                                                             QByteArray("</a>").repeated(2000)))
                                         << files::FailureCause::NestedTooDeep;
        // Bounds that no Word document reaches, each told by its own cause.
        QList<QPair<QByteArray, QByteArray>> entries{
            {"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")}, {"word/document.xml", x}};
        // With the two real parts these make 2 + 9999 = 10,001 entries. They are empty, so they
        // raise the count without adding unpacked bytes.
        for (int i = 0; i < 9999; ++i)
            entries.append({"media/p" + QByteArray::number(i), QByteArray()});
        QTest::newRow("10,001 entries") << docxfixtures::zipOf(entries) << files::FailureCause::TooManyEntries;
        QByteArray attributes;
        // The number keeps the names distinct, a0 to a1000: a repeated attribute is a fault of the
        // XML itself and could be refused for that instead.
        for (int i = 0; i < 1001; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("1,001 attributes on one element")
            << package(document("<w:p><w:r" + attributes + "><w:t>x</w:t></w:r></w:p>"))
            << files::FailureCause::TooManyAttributes;
        // This element names no main part either, yet the attributes must be told as the cause, so
        // their limit has to act before the search for the main part ends.
        QTest::newRow("1,001 attributes in the relationships")
            << docxfixtures::zipOf({{"_rels/.rels", "<Relationships" + attributes + "/>"}, {"word/document.xml", x}})
            << files::FailureCause::TooManyAttributes;
        QByteArray nested;
        // Each hyperlink binds a new prefix and encloses the next, so all 1001 bindings hold at
        // the innermost run; side by side, each would end with its element. The markup nests just
        // as deep, and still the namespaces are the cause expected, not the depth.
        for (int i = 0; i < 1001; ++i)
            nested += "<w:hyperlink xmlns:n" + QByteArray::number(i) + "=\"u\">";
        QTest::newRow("1,001 namespaces in force at once")
            << package(document("<w:p>" + nested + "<w:r><w:t>x</w:t></w:r>" +
                                QByteArray("</w:hyperlink>").repeated(1001) + "</w:p>"))
            << files::FailureCause::TooManyNamespaces;
        // A package that is none of Word's.
        QTest::newRow("a main part named outside the package")
            << docxfixtures::zipOf(
                   {{"_rels/.rels", docxfixtures::mainRelationships("../word/document.xml")}, {"word/document.xml", x}})
            << files::FailureCause::NotAWordDocument;
        // The paragraph sits directly under the root. This must not pass as a document without
        // paragraphs, which handlerRoundTrips expects to be written.
        QTest::newRow("a document without a body")
            << package("<?xml version=\"1.0\"?><w:document xmlns:w=\"" + QByteArray(docxfixtures::wordNs) +
                       "\"><w:p/></w:document>")
            << files::FailureCause::NotAWordDocument;
        // A damaged package, or markup that is no XML in an encoding that is fine.
        QTest::newRow("end tags that do not match")
            << package(document("<w:p><w:r><w:t>x</w:r></w:p>")) << files::FailureCause::DocumentDamaged;
        // The text is cut before it is zipped, so the package is whole and the fault lies in the
        // XML, whose root is never closed.
        QTest::newRow("the main part cut short")
            << package(x.first(x.size() - 30)) << files::FailureCause::DocumentDamaged;
        QTest::newRow("a comment begun with one dash")
            << package(document("<!-x-->" + paragraphsXml({"x"}))) << files::FailureCause::DocumentDamaged;
        const QByteArray mainRels = docxfixtures::mainRelationships("word/document.xml");
        QTest::newRow("the relationships cut short")
            << docxfixtures::zipOf({{"_rels/.rels", mainRels.first(mainRels.size() - 20)}, {"word/document.xml", x}})
            << files::FailureCause::DocumentDamaged;
        QTest::newRow("a wrong CRC") << docxfixtures::withWrongCrc(package(x), "word/document.xml")
                                     << files::FailureCause::DocumentDamaged;
        // 1024 * 1024 times the six bytes of <w:p/> make 6 MiB, so the checksum has to be compared
        // for a part of this size too.
        const QByteArray large = document(QByteArray("<w:p/>").repeated(1024 * 1024));
        QTest::newRow("a wrong CRC, over 4 MiB unpacked")
            << docxfixtures::withWrongCrc(package(large), "word/document.xml") << files::FailureCause::DocumentDamaged;
        QTest::newRow("deflated data that does not inflate")
            << docxfixtures::withBrokenDeflate(package(x), "word/document.xml") << files::FailureCause::DocumentDamaged;
        QTest::newRow("a main part under a zip password")
            << docxfixtures::withPasswordFlag(package(x), "word/document.xml")
            << files::FailureCause::PasswordProtected;
        QTest::newRow("the relationships under a zip password")
            << docxfixtures::withPasswordFlag(package(x), "_rels/.rels") << files::FailureCause::PasswordProtected;
        // Where the encoding is the cause, the design's words alone (no cause of their own).
        const QByteArray shiftJis("\x96\x7B\x95\xB6");  // 本文
        QTest::newRow("Shift_JIS bytes in a part that declares none")
            << package(document("<w:p><w:r><w:t>" + shiftJis + "</w:t></w:r></w:p>")) << files::FailureCause::Other;
        // In UTF-8, 0xE9 opens a character of three bytes, and the < after it cannot continue one.
        QTest::newRow("Latin-1 bytes in a part that declares UTF-8")
            << package(document("<w:p><w:r><w:t>caf\xE9</w:t></w:r></w:p>")) << files::FailureCause::Other;
        // Here the bytes agree with the declaration, and the part is refused all the same.
        // QByteArray::replace changes nothing when it finds no match, so this row and the next
        // depend on document() writing encoding="UTF-8" in exactly that form.
        QTest::newRow("a main part that declares Shift_JIS")
            << package(document("<w:p><w:r><w:t>" + shiftJis + "</w:t></w:r></w:p>")
                           .replace("encoding=\"UTF-8\"", "encoding=\"Shift_JIS\""))
            << files::FailureCause::Other;
        QTest::newRow("a main part in an encoding that the reader does not know")
            << package(document(paragraphsXml({"x"})).replace("encoding=\"UTF-8\"", "encoding=\"x-unknown\""))
            << files::FailureCause::Other;
        QTest::newRow("Shift_JIS bytes in the relationships")
            << docxfixtures::zipOf(
                   {{"_rels/.rels", QByteArray(mainRels).replace("rId1", "r" + shiftJis)}, {"word/document.xml", x}})
            << files::FailureCause::Other;
        const QByteArray rels = docxfixtures::mainRelationships("word/document.xml");
        // Each entry gives its plain name, its Unicode path if it has one, and its data. By plain
        // names the main part is x; by Unicode paths it is the document holding y. As two programs
        // could show different texts, neither is chosen.
        QTest::newRow("one main part to readers of Unicode paths, another to the rest")
            << docxfixtures::zipWithUnicodePaths(
                   {{"_rels/.rels", {}, rels},
                    {"word/document.xml", "word/ignored.xml", x},
                    {"word/other.xml", "word/document.xml", document(paragraphsXml({"y"}))}})
            << files::FailureCause::NotAWordDocument;
        QTest::newRow("a main part only to readers of Unicode paths")
            << docxfixtures::zipWithUnicodePaths(
                   {{"_rels/.rels", {}, rels}, {"word/other.xml", "word/document.xml", x}})
            << files::FailureCause::NotAWordDocument;
    }
    // The outcome is the same for every row, and the cause and a detail that is not empty carry
    // the difference. The same bytes then go to decryption, which must end in a read failure
    // whatever the cause was.
    void refusalReasons()
    {
        QFETCH(QByteArray, source);
        QFETCH(files::FailureCause, cause);
        KindFixture fixture;
        const auto encrypted = fixture.encrypted("w.docx", source);
        QCOMPARE(encrypted.outcome, EncryptOutcome::Unreadable);
        QCOMPARE(encrypted.failure.cause, cause);
        QVERIFY(!encrypted.failure.detail.isEmpty());
        QVERIFY(encrypted.output.isEmpty());
        QCOMPARE(fixture.decrypted(".docx", source).outcome, kinds::DecryptOutcome::ReadFailure);
    }

    void decryptFailures()
    {
        KindFixture fixture;
        QVERIFY_THROWS_EXCEPTION(ReadFailure, fixture.decrypt(".docx", "not a package"));
        // This package opens, but 150 digits do not fill one group of 200, and that must not count
        // as a read failure. QFAIL leaves the method, so reaching the last, empty handler is the
        // pass. Handlers are tried in order, so the one for ReadFailure has to stand before the
        // general one.
        try {
            fixture.decrypt(".docx", simpleDocument({QString(150, u'1')}));
            QFAIL("decrypted");
        } catch (const ReadFailure&) {
            QFAIL("a read failure");
        } catch (const std::exception&) {
        }
        // An empty paragraph added to an an file comes back as an empty paragraph.
        const auto [outcome, an] = fixture.encrypt("w.docx", simpleDocument({"x"}));
        QCOMPARE(outcome, EncryptOutcome::Written);
        QStringList paragraphs = readTexts(an);
        // An empty paragraph holds no digits, so one can be added by hand without encrypting
        // anything. In the comparison below, the extra parentheses keep the macro from splitting
        // the list at its comma.
        paragraphs.insert(0, QString());
        QCOMPARE(readTexts(fixture.decrypt(".docx", build(paragraphs))), (QStringList{"", "x"}));
    }

    // The an document is built anew, of the body paragraphs alone: nothing
    // in it tells whether its source held text outside them, so that its
    // decryption cannot say so either.
    void anDocumentDoesNotTellTextOutsideTheBody()
    {
        KindFixture fixture;
        const QByteArray body = paragraphsXml({QStringLiteral("本文")});
        const auto bodyOnly = fixture.encrypted("w.docx", package(document(body)));
        const auto withTable = fixture.encrypted(
            "w.docx",
            package(document(body + "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>セル</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")));
        QCOMPARE(bodyOnly.outcome, EncryptOutcome::Written);
        QCOMPARE(withTable.outcome, EncryptOutcome::Written);
        QVERIFY(!bodyOnly.textLeftOut);
        QVERIFY(withTable.textLeftOut);
        // Equal bytes also require that the same text gives the same digits twice, and that the
        // package holds nothing that varies between two writings, such as a time.
        QCOMPARE(withTable.output, bodyOnly.output);
    }
};

// Runs without an application object. The .moc include must follow the class, as a Q_OBJECT class
// defined in a .cpp file needs its meta-object code there.
QTEST_APPLESS_MAIN(TestDocx)
#include "tst_docx.moc"
