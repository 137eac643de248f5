/*
 * Checks the reading and writing of .docx packages, mostly on small ones made in memory. Most
 * tests come in pairs: a _data function fills rows with XML or package bytes and the expected
 * result, and the function of the same name fetches one row, wraps a bare body with document() and
 * package(), and reads it through readTexts() or word::readBodyParagraphs(). The second way also
 * takes a text limit and a stop check, and reports through a flag whether text was left out.
 * Refusals are expected as exceptions, but passing the text limit gives an empty optional. The
 * writer is tested from build(), whose packages are read back by this reader, by libzip and by
 * python-docx.
 */
#include "kinds/docx_fixtures.h"
#include "kinds/word/docx_package.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <atomic>

using namespace zelm;
namespace word = kinds::word;
using docxfixtures::build;
using docxfixtures::compoundFile;
using docxfixtures::document;
using docxfixtures::listOf;
using docxfixtures::package;
using docxfixtures::packageWithTwoMainParts;
using docxfixtures::paragraphsXml;
using docxfixtures::readTexts;
using docxfixtures::simpleDocument;

Q_DECLARE_METATYPE(zelm::files::FailureCause)

// The Word package (src/kinds/word): the reader's paragraphs, its bounds and
// refusals, and the writer's documents read back.
class TestWordPackage : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the XML inside the body element and the texts expected of it, one string for
    // each body paragraph in document order.
    void bodyParagraphs_data()
    {
        // Column names and types must match the QFETCH lines of the test function, which finds
        // them by name at run time, not when compiling.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("a, bc, d") << paragraphsXml({"a", "bc", "d"}) << QStringList{"a", "bc", "d"};
        QTest::newRow("empty paragraphs kept, also at the end")
            << paragraphsXml({"", "x", "", ""}) << QStringList{"", "x", "", ""};
        // A body without paragraphs gives an empty list, which is not the same as a list holding
        // one empty string, the result for a single empty paragraph.
        QTest::newRow("no paragraphs") << QByteArray("<w:sectPr/>") << QStringList{};
        // A w:br without a type, a w:br of type textWrapping and a w:cr each give one newline. So
        // a, tab, b, break, c and two more breaks read as "a\tb\nc\n\n", with the trailing
        // newlines kept.
        QTest::newRow("tab and line breaks") << QByteArray("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</"
                                                           "w:t><w:br w:type=\"textWrapping\"/><w:cr/></w:r></w:p>")
                                             << QStringList{"a\tb\nc\n\n"};
        // As LibreOffice's text export and python-docx read them.
        QTest::newRow("page and column breaks carry no text")
            << QByteArray("<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t><w:br "
                          "w:type=\"column\"/><w:t>c</w:t></w:r></w:p>")
            << QStringList{"abc"};
        // The XML reader may hand over the content of one element in several pieces. A reader that
        // took just the first piece would return "a" here; joined, the three pieces are a, <b> and
        // c&d, with the markup in the CDATA taken as plain characters.
        QTest::newRow("every text and CDATA piece of a w:t")
            << QByteArray("<w:p><w:r><w:t>a<![CDATA[<b>]]>c&amp;d</w:t></w:r></w:p>") << QStringList{"a<b>c&d"};
        // LibreOffice writes each U+FEFF in a w:t of its own.
        QTest::newRow("U+FEFF kept, alone and at the start")
            << QByteArray("<w:p><w:r><w:t>\xEF\xBB\xBF</w:t></w:r><w:r><w:t>&#xFEFF;x</w:t></w:r></w:p>")
            << QStringList{QStringLiteral("\uFEFF\uFEFFx")};
        // The cell's paragraph adds no entry, not even an empty one, so the list has two strings.
        // The space in "bold plain" comes from the start of the second run and must survive the
        // joining of runs.
        QTest::newRow("bold run is plain text; table and its text left out")
            << QByteArray("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space=\"preserve\"> "
                          "plain</w:t></w:r></w:p>"
                          "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                          "<w:p><w:r><w:t>after</w:t></w:r></w:p>")
            << QStringList{"bold plain", "after"};
        // The a:t element has the same local name as w:t but another namespace, so a match by
        // local name alone would let "alt" through. The paragraph still keeps its place in the
        // list as an empty string.
        QTest::newRow("picture-only paragraph is empty")
            << QByteArray("<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"x\"><a:t "
                          "xmlns:a=\"y\">alt</a:t></wp:inline></w:drawing></w:r></w:p>")
            << QStringList{""};
        QTest::newRow("space-only text kept")
            << QByteArray("<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>") << QStringList{" "};
        // The no-break hyphen becomes U+2011, while the soft hyphen adds nothing, so b and c stand
        // side by side.
        QTest::newRow("hyphens")
            << QByteArray("<w:p><w:r><w:t>a</w:t><w:noBreakHyphen/><w:t>b</w:t><w:softHyphen/><w:t>c</w:t></w:r></w:p>")
            << QStringList{"a\u2011bc"};
        // The structures Word writes.
        QTest::newRow("hyperlink")
            << QByteArray(
                   "<w:p><w:hyperlink r:id=\"rId9\" xmlns:r=\"r\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>")
            << QStringList{"link"};
        QTest::newRow("inline content control")
            << QByteArray(
                   "<w:p><w:sdt><w:sdtPr><w:alias "
                   "w:val=\"x\"/></w:sdtPr><w:sdtContent><w:r><w:t>field</w:t></w:r></w:sdtContent></w:sdt></w:p>")
            << QStringList{"field"};
        // The content control is no paragraph of its own: the one inside it takes its place
        // between its neighbours, which keeps the order 1, 2, 3.
        QTest::newRow("block content control")
            << QByteArray("<w:p><w:r><w:t>1</w:t></w:r></w:p><w:sdt><w:sdtContent><w:p><w:r><w:t>2</w:t></w:r></w:p></"
                          "w:sdtContent></w:sdt>"
                          "<w:p><w:r><w:t>3</w:t></w:r></w:p>")
            << QStringList{"1", "2", "3"};
        // Inserted text is read as if accepted. Deleted text stands in w:delText, not in w:t, and
        // leaves no trace in the result.
        QTest::newRow("tracked insertion and deletion")
            << QByteArray("<w:p><w:r><w:t>keep </w:t></w:r><w:ins w:id=\"1\"><w:r><w:t>new</w:t></w:r></w:ins>"
                          "<w:del w:id=\"2\"><w:r><w:delText>old</w:delText></w:r></w:del></w:p>")
            << QStringList{"keep new"};
        QTest::newRow("complex field shows its result")
            << QByteArray(
                   "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                   "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
                   "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t> pages</w:t></w:r></w:p>")
            << QStringList{"7 pages"};
        // The outer field is still in its instructions when the inner one shows its result, so
        // "inner" stays hidden: text counts only when no enclosing field is still in its
        // instructions. The doubled separate mark checks that a second one does not switch the
        // outer field back to hiding, and "after" follows once the field has ended.
        QTest::newRow("field nested in another's instructions")
            << QByteArray("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>IF </w:instrText>"
                          "<w:fldChar w:fldCharType=\"begin\"/><w:instrText>PAGE</w:instrText>"
                          "<w:fldChar w:fldCharType=\"separate\"/><w:t>inner</w:t><w:fldChar w:fldCharType=\"end\"/>"
                          "<w:fldChar w:fldCharType=\"separate\"/><w:fldChar w:fldCharType=\"separate\"/>"
                          "<w:t>outer</w:t><w:fldChar w:fldCharType=\"end\"/><w:t> after</w:t></w:r></w:p>")
            << QStringList{"outer after"};
        // The first end mark has no field to close and must be ignored. Then "a" is plain, "b" is
        // the result of an open field, and "hidden" lies in the instructions of another. Both
        // fields are still open when the paragraph ends. If that state were carried on, "c" would
        // be lost as instruction text.
        QTest::newRow("fields left open end with their paragraph")
            << QByteArray("<w:p><w:r><w:fldChar w:fldCharType=\"end\"/><w:t>a</w:t>"
                          "<w:fldChar w:fldCharType=\"begin\"/><w:fldChar w:fldCharType=\"separate\"/><w:t>b</w:t>"
                          "<w:fldChar w:fldCharType=\"begin\"/><w:t>hidden</w:t></w:r></w:p>"
                          "<w:p><w:r><w:t>c</w:t></w:r></w:p>")
            << QStringList{"ab", "c"};
        QTest::newRow("simple field")
            << QByteArray("<w:p><w:fldSimple w:instr=\"DATE\"><w:r><w:t>today</w:t></w:r></w:fldSimple></w:p>")
            << QStringList{"today"};
        // The box's paragraph lies within a run of another paragraph. It must neither become an
        // entry of its own nor add "box" to the paragraph around it, in either branch.
        QTest::newRow("text box left out")
            << QByteArray(
                   "<w:p><w:r><w:t>body</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
                   "<w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice>"
                   "<mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:pict></"
                   "mc:Fallback>"
                   "</mc:AlternateContent></w:r></w:p>")
            << QStringList{"body"};
        QTest::newRow("smart tag")
            << QByteArray("<w:p><w:smartTag w:element=\"place\"><w:r><w:t>Tokyo</w:t></w:r></w:smartTag></w:p>")
            << QStringList{"Tokyo"};
        // The reading in w:rt comes before the base text in the XML, so it has to be skipped by
        // its element and not by its position.
        QTest::newRow("ruby: the base text")
            << QByteArray("<w:p><w:r><w:ruby><w:rt><w:r><w:t>かん</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>漢</w:t></"
                          "w:r></w:rubyBase></w:ruby></w:r></w:p>")
            << QStringList{"漢"};
    }
    void bodyParagraphs()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, texts);
        // package() is called with the XML alone here, so the main part gets the fixture's default
        // name and relationship.
        QCOMPARE(readTexts(package(document(body))), texts);
    }

    // Text the body paragraphs do not carry is noticed, wherever it is; a
    // place that holds none, or only what is no document text, is not.
    void textLeftOut_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("otherPart");  // name=content of one more part, or empty
        QTest::addColumn<bool>("leftOut");
        // The rows differ in what surrounds this text, not in the text read, so the test function
        // can compare with the same single paragraph each time.
        const QByteArray para = paragraphsXml({"本文"});
        // Opens a w:hdr root, which each row closes itself. It also serves for the footer, the
        // comments and the glossary part: no relationship in the package names these parts, and
        // the root is the same, so the part's name is what tells them apart.
        const QByteArray part = QByteArray("<?xml version=\"1.0\"?><w:hdr xmlns:w=\"") + docxfixtures::wordNs + "\">";
        QTest::newRow("body only") << para << QByteArray() << false;
        QTest::newRow("a table with text")
            << para + "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>セル</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" << QByteArray()
            << true;
        // A table is not reported for being a table. It has to hold text, so an empty cell leaves
        // the flag false.
        QTest::newRow("an empty table") << para + "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>" << QByteArray()
                                        << false;
        QTest::newRow("a text box") << QByteArray("<w:p><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>枠</w:t></w:r></w:p>"
                                                  "</w:txbxContent></w:pict><w:t>本文</w:t></w:r></w:p>")
                                    << QByteArray() << true;
        // Deleted text is not in the result, and its absence is not reported either, as it is no
        // longer part of the document.
        QTest::newRow("deleted text is no text")
            << QByteArray("<w:p><w:del><w:r><w:delText>消</w:delText></w:r></w:del>"
                          "<w:r><w:t>本文</w:t></w:r></w:p>")
            << QByteArray() << false;
        QTest::newRow("a header with text")
            << para << "word/header1.xml=" + part + "<w:p><w:r><w:t>社外秘</w:t></w:r></w:p></w:hdr>" << true;
        QTest::newRow("an empty footer") << para << "word/footer2.xml=" + part + "<w:p/></w:hdr>" << false;
        QTest::newRow("a comment") << para
                                   << "word/comments.xml=" + part + "<w:p><w:r><w:t>確認</w:t></w:r></w:p></w:hdr>"
                                   << true;
        // This header holds no text at all, but the look into it has to stop before its end is
        // reached. What could not be looked through counts as text left out, while the body is
        // read as usual and the call does not fail.
        QTest::newRow("a header nested too deep to read")
            << para
            << "word/header1.xml=" + part + QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000) +
                   "</w:hdr>"
            << true;
        QTest::newRow("another part with text is no header")
            << para << "word/glossary.xml=" + part + "<w:p><w:r><w:t>x</w:t></w:r></w:p></w:hdr>" << false;
    }
    void textLeftOut()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, otherPart);
        QFETCH(bool, leftOut);
        // The package is put together by hand, with zipOf() in place of package(), so that one
        // more part can be added to it.
        QList<QPair<QByteArray, QByteArray>> parts{
            {"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
            {"word/document.xml", document(body)}};
        // The name ends at the first equals sign. The content has more of them, in its XML
        // declaration and namespace, and these stay in the part because indexOf() finds the first
        // and mid() takes the rest.
        if (!otherPart.isEmpty())
            parts.append({otherPart.left(otherPart.indexOf('=')), otherPart.mid(otherPart.indexOf('=') + 1)});
        // Starts as the opposite of what is expected, so the comparison fails if the reader does
        // not set the flag at all. With a start of false, the rows that expect false would pass
        // unnoticed.
        bool noticed = !leftOut;
        const auto paragraphs = word::readBodyParagraphs(docxfixtures::zipOf(parts), {}, &noticed);
        QVERIFY(paragraphs);
        QCOMPARE(listOf(*paragraphs), QStringList{"本文"});
        QCOMPARE(noticed, leftOut);
    }

    // What current Word writes besides runs of text: each text is carried in
    // its paragraph, or else noticed as left out; nothing is read twice.
    void carriedOrNoted_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("leftOut");
        // These small builders nest: text() puts a w:t in a run(), and alternate() makes a choice
        // with its fallback. A null QByteArray as fallback leaves the mc:Fallback element out
        // altogether, which several rows need.
        const auto run = [](const QByteArray& inner) { return "<w:r>" + inner + "</w:r>"; };
        const auto text = [&](const QByteArray& t) { return run("<w:t xml:space=\"preserve\">" + t + "</w:t>"); };
        const auto alternate = [](const QByteArray& required, const QByteArray& choice, const QByteArray& fallback) {
            return "<mc:AlternateContent><mc:Choice Requires=\"" + required + "\">" + choice + "</mc:Choice>" +
                   (fallback.isNull() ? QByteArray() : "<mc:Fallback>" + fallback + "</mc:Fallback>") +
                   "</mc:AlternateContent>";
        };
        // The choice names a prefix the reader does not understand, so the character has to come
        // from the fallback's w:t. The code in the choice is not used for it.
        const auto emoji = [&](const QByteArray& code, const QByteArray& character) {
            return run(alternate("w16se", "<w16se:symEx w16se:font=\"Segoe UI Emoji\" w16se:char=\"" + code + "\"/>",
                                 "<w:t>" + character + "</w:t>"));
        };
        const auto sym = [&](const QByteArray& font, const QByteArray& code) {
            return run("<w:sym w:font=\"" + font + "\" w:char=\"" + code + "\"/>");
        };
        // Each drawing carries descr="alt". This description is neither read as text nor reported
        // as left out, as the row with a picture alone shows.
        const auto drawing = [&](const QByteArray& uri, const QByteArray& data) {
            return run(
                "<w:drawing><wp:inline><wp:docPr id=\"1\" name=\"x\" descr=\"alt\"/><a:graphic><a:graphicData uri=\"" +
                uri + "\">" + data + "</a:graphicData></a:graphic></wp:inline></w:drawing>");
        };
        const QByteArray picture =
            drawing("http://schemas.openxmlformats.org/drawingml/2006/picture", "<pic:pic><a:t>alt</a:t></pic:pic>");
        // Word writes the box's text twice, once in each branch. The rows using this expect it in
        // no paragraph and the flag set.
        const QByteArray textBox = run(alternate("wps",
                                                 "<w:drawing><wps:txbx><w:txbxContent><w:p>" + text("box") +
                                                     "</w:p></w:txbxContent></wps:txbx></w:drawing>",
                                                 "<w:pict><v:shape><v:textbox><w:txbxContent><w:p>" + text("box") +
                                                     "</w:p></w:txbxContent></v:textbox></v:shape></w:pict>"));
        const auto p = [](const QByteArray& inner) { return "<w:p>" + inner + "</w:p>"; };

        QTest::newRow("emoji: the fallback's character")
            << p(text("気分:") + emoji("1F60F", "😏")) << QStringList{"気分:😏"} << false;
        // The choice gives the heart as 2764 alone, while the fallback's text also has the
        // variation selector after it. The expected string keeps the selector, so it must come
        // from the fallback. The three emoji also show that one choice does not affect the next.
        QTest::newRow("emoji with a variation selector, one after another")
            << p(text("Colored:") + emoji("2764", "❤️") + emoji("1F60F", "😏") + emoji("1F4D6", "📖"))
            << QStringList{"Colored:❤️😏📖"} << false;
        QTest::newRow("a choice this reader understands, not its fallback")
            << p(run(alternate("w", "<w:t>chosen</w:t>", "<w:t>fallback</w:t>"))) << QStringList{"chosen"} << false;
        // Requires may list several prefixes, and a choice is taken only if the reader understands
        // each of them. The first choice fails on wps, the second passes with m and w and gives
        // "one", and the third would also pass but comes too late. The result would be "new",
        // "two" or "old" if a step went wrong.
        QTest::newRow("the first of two choices it understands")
            << p(run("<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>new</w:t></mc:Choice>"
                     "<mc:Choice Requires=\"m w\"><w:t>one</w:t></mc:Choice><mc:Choice Requires=\"w\"><w:t>two</w:t>"
                     "</mc:Choice><mc:Fallback><w:t>old</w:t></mc:Fallback></mc:AlternateContent>"))
            << QStringList{"one"} << false;
        QTest::newRow("a text box: one branch, noticed") << p(text("本文") + textBox) << QStringList{"本文"} << true;
        // With no branch to take, the text in the choice is carried nowhere, so the flag has to be
        // set. The runs on both sides still join to "ab".
        QTest::newRow("a choice it does not understand, without a fallback: noticed")
            << p(text("a") + run(alternate("wps", "<w:t>only here</w:t>", QByteArray())) + text("b"))
            << QStringList{"ab"} << true;
        // A choice that is passed over is looked through for text before it is reported. An empty
        // w:t has none, so nothing is lost and the flag stays false.
        QTest::newRow("an empty choice without a fallback")
            << p(text("a") + run(alternate("wps", "<w:t/>", QByteArray()))) << QStringList{"a"} << false;
        // The fallback stands at body level, so its two paragraphs, one of them empty, become
        // entries between "1" and "3". The word "choice" is dropped without notice, because the
        // fallback taken stands for the same content.
        QTest::newRow("body level: the branch's paragraphs are body paragraphs")
            << p(text("1")) + alternate("w14", p(text("choice")), p(text("2")) + p(QByteArray())) + p(text("3"))
            << QStringList{"1", "2", "", "3"} << false;
        // Unlike text, a chart in the choice is not made up for by the fallback, which has just a
        // picture of it. The picture's paragraph gives the empty entry, and the chart sets the
        // flag.
        QTest::newRow("body level: a chart that only the choice holds")
            << p(text("1")) + alternate("cx1",
                                        p(drawing("http://schemas.microsoft.com/office/drawing/2014/chartex",
                                                  "<cx:chart r:id=\"rId3\"/>")),
                                        p(picture))
            << QStringList{"1", ""} << true;
        // The branch taken is read by the same rules as the body: its table is left out and
        // reported, and the paragraph after the table is kept.
        QTest::newRow("body level: a table in the branch")
            << alternate("w14", QByteArray(),
                         "<w:tbl><w:tr><w:tc>" + p(text("セル")) + "</w:tc></w:tr></w:tbl>" + p(text("後")))
            << QStringList{"後"} << true;
        // The m:t pieces are joined in document order, so π, r and the superscript 2 give "πr2";
        // that the 2 was raised is not shown in the text. The w:rPr inside the equation's
        // properties must not be taken for text.
        QTest::newRow("inline equation")
            << p(text("面積は ") +
                 "<m:oMath><m:r><m:t>π</m:t></m:r><m:sSup><m:sSupPr><m:ctrlPr><w:rPr><w:i/></w:rPr></m:ctrlPr>"
                 "</m:sSupPr><m:e><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>r</m:t></m:r></m:e><m:sup><m:r>"
                 "<m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath>" +
                 text(" です"))
            << QStringList{"面積は πr2 です"} << false;
        QTest::newRow("display equation in its own paragraph")
            << p(text("前")) +
                   p("<m:oMathPara><m:oMathParaPr><m:jc m:val=\"center\"/></m:oMathParaPr><m:oMath><m:r><m:t>E=m</m:t>"
                     "</m:r><m:sSup><m:e><m:r><m:t>c</m:t></m:r></m:e><m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup>"
                     "</m:oMath></m:oMathPara>") +
                   p(text("後"))
            << QStringList{"前", "E=mc2", "後"} << false;
        // Equations have their own text element, m:t. A look through skipped tables that knew only
        // w:t would miss this one and leave the flag false.
        QTest::newRow("an equation in a table is noticed")
            << p(text("本文")) +
                   "<w:tbl><w:tr><w:tc><w:p><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></w:p></w:tc></w:tr></w:tbl>"
            << QStringList{"本文"} << true;
        // The imported content lies outside the main part, and the element that points to it is
        // enough to set the flag. It adds no paragraph, not even an empty one.
        QTest::newRow("an imported part (altChunk)")
            << p(text("前")) + "<w:altChunk r:id=\"rId8\"/>" + p(text("後")) << QStringList{"前", "後"} << true;
        // The main part holds just references to the diagram's data, no text that could be found
        // by looking through the drawing. The drawing's kind alone has to set the flag, as it does
        // for the chart in the next row.
        QTest::newRow("SmartArt") << p(text("図:") +
                                       drawing("http://schemas.openxmlformats.org/drawingml/2006/diagram",
                                               "<dgm:relIds r:dm=\"rId4\" r:lo=\"rId5\" r:qs=\"rId6\" r:cs=\"rId7\"/>"))
                                  << QStringList{"図:"} << true;
        QTest::newRow("a chart") << p(drawing("http://schemas.openxmlformats.org/drawingml/2006/chart",
                                              "<c:chart r:id=\"rId9\"/>"))
                                 << QStringList{""} << true;
        QTest::newRow("a picture alone") << p(picture) << QStringList{""} << false;
        QTest::newRow("Wingdings smiley, as AutoCorrect makes it from :)")
            << p(text("OK ") + sym("Wingdings", "F04A")) << QStringList{"OK ☺"} << false;
        // Font names and hexadecimal digits are taken in any case, and a code may come with or
        // without the F0 in front. B7 is the same symbol as F0B7 would be, here the clock.
        QTest::newRow("Wingdings frown, check mark, clock; any case")
            << p(sym("Wingdings", "F04C") + sym("wingdings", "f0fc") + sym("WINGDINGS", "B7")) << QStringList{"☹✔🕐"}
            << false;
        // Both forms of code appear for the same font: 70 gives π and F061 gives α. In order, the
        // five codes give →, π, α, ⇒ and ∞, so a mistake in one entry shows at its own place.
        QTest::newRow("Symbol: Greek letters and arrows")
            << p(text("Hello, 世界") + sym("Symbol", "F0AE") + sym("Symbol", "70") + sym("Symbol", "F061") +
                 sym("Symbol", "F0DE") + sym("Symbol", "F0A5"))
            << QStringList{"Hello, 世界→πα⇒∞"} << false;
        // For a font that is not a symbol font the code is simply the character's code point: 2192
        // is → and 00E9 is é.
        QTest::newRow("a symbol of a font of characters is its character")
            << p(sym("MS 明朝", "2192") + sym("Times New Roman", "00E9")) << QStringList{"→é"} << false;
        QTest::newRow("a symbol with no equivalent is left out, noticed")
            << p(text("a") + sym("Webdings", "F021") + text("b") + sym("Wingdings", "F0FF")) << QStringList{"ab"}
            << true;
        // The codes are in turn not hexadecimal, a control character that XML does not allow, and
        // empty. They are dropped like symbols without an equivalent, and reading goes on to "b".
        QTest::newRow("a symbol whose code is no character")
            << p(text("a") + sym("Symbol", "zz") + sym("Arial", "0001") + sym("Arial", "") + text("b"))
            << QStringList{"ab"} << true;
        // The same smiley is carried as ☺ in a row above. Here it stands before the separate mark,
        // where it is hidden like any instruction text, and is not reported as left out.
        QTest::newRow("a symbol in a field's instructions is no text")
            << p(run("<w:fldChar w:fldCharType=\"begin\"/>") + sym("Wingdings", "F04A") +
                 run("<w:fldChar w:fldCharType=\"separate\"/><w:t>shown</w:t><w:fldChar w:fldCharType=\"end\"/>"))
            << QStringList{"shown"} << false;
    }
    void carriedOrNoted()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, texts);
        QFETCH(bool, leftOut);
        bool noticed = !leftOut;
        const auto paragraphs = word::readBodyParagraphs(package(document(body)), {}, &noticed);
        QVERIFY(paragraphs);
        QCOMPARE(listOf(*paragraphs), texts);
        QCOMPARE(noticed, leftOut);
    }

    // The reader has to go by namespaces and relationships, not by customary spellings. The same
    // two paragraphs are read with another prefix, with Word's namespace as the default one, with
    // another name for the main part, and in the strict form of the format.
    void namespacesAndParts()
    {
        const QByteArray body = paragraphsXml({"x", "y"});
        QCOMPARE(readTexts(package(document(body, "ns0"))), (QStringList{"x", "y"}));
        QCOMPARE(readTexts(package(document(body, ""))), (QStringList{"x", "y"}));
        QCOMPARE(readTexts(package(document(body), "word/main.xml")), (QStringList{"x", "y"}));
        // The strict form changes both the namespace of the elements and the type of the
        // relationship that leads to the main part, so the fixture replaces the two together.
        QByteArray strict = document(body);
        strict.replace(docxfixtures::wordNs, "http://purl.oclc.org/ooxml/wordprocessingml/main");
        QCOMPARE(readTexts(package(strict, "word/document.xml",
                                   "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")),
                 (QStringList{"x", "y"}));
    }

    // Each row must be refused with a DocxError. An empty list of paragraphs would not do, because
    // it would look like a document without text.
    void notWordDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain text") << QByteArray("just text, named .docx");
        QTest::newRow("zip without relationships") << docxfixtures::zipOf({{"a.txt", "x"}});
        // The new name has the same length as the old one, 17 bytes, so the name lengths and
        // offsets stored in the zip stay right. What is wrong with the package is then just the
        // name of the part, not the archive.
        QTest::newRow("main part missing")
            << package(document("<w:p/>")).replace("word/document.xml", "word/xxxxxxxx.xml");
        QTest::newRow("main part not XML") << package("<w:document");
        QTest::newRow("spreadsheet namespace")
            << package("<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>");
        QTest::newRow("path out of the package") << package(document("<w:p/>"), "../../etc/passwd");
        // The part needs a single XML declaration, at its start, so mid(55) cuts off the one
        // document() begins with. The number must follow if the length of that declaration
        // changes. The byte E9 is a letter in ISO-8859-1, but followed by "<" it is not valid
        // UTF-8.
        QTest::newRow("declared in another encoding")
            << package("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                       document("<w:p><w:r><w:t>\xE9</w:t></w:r></w:p>").mid(55));
        // The declaration says UTF-8 here, but 82 is a continuation byte, which cannot begin a
        // character. The part must be refused, not read with replacement characters.
        QTest::newRow("not UTF-8 by its bytes") << package(document("<w:p><w:r><w:t>\x82\xA0</w:t></w:r></w:p>"));
        // A reader that took the first entry and one that took the last would show different
        // documents. The package is refused, so that the text read cannot differ from the text the
        // user sees in Word.
        QTest::newRow("two entries named word/document.xml") << packageWithTwoMainParts(
            document(paragraphsXml({"shown by us"})), document(paragraphsXml({"shown by Word"})));
        // The same part named twice in ways other readers take as one name:
        // by the local headers against the directory, or with a backslash.
        const QByteArray swapped =
            docxfixtures::zipOf({{"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
                                 {"word/document.xml", document(paragraphsXml({"by the directory"}))},
                                 {"word/xxxxxxxx.xml", document(paragraphsXml({"by the local headers"}))}});
        // The inner call first gives the real main part another local name, then the outer call
        // gives the local name word/document.xml to the second part. Afterwards the directory and
        // the local headers each name one main part, but not the same one.
        QTest::newRow("local headers name the main part otherwise than the directory") << docxfixtures::withLocalName(
            docxfixtures::withLocalName(swapped, "word/document.xml", "word/yyyyyyyy.xml"), "word/xxxxxxxx.xml",
            "word/document.xml");
        QTest::newRow("the main part named with a slash and with a backslash")
            << docxfixtures::zipOf({{"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
                                    {"word/document.xml", document(paragraphsXml({"slash"}))},
                                    {"word\\document.xml", document(paragraphsXml({"backslash"}))}});
    }
    void notWordDocuments()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(word::DocxError, readTexts(bytes));
    }

    // Nesting as deep as the reader follows: read without recursion, so the
    // reader neither overflows the stack nor gives up. The document element,
    // the body, a paragraph, a run and a text are five levels of it.
    void deepNesting_data()
    {
        // The XML comes in three parts so that the opening and closing tags can be repeated
        // equally often around the text. The test function joins them again.
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QByteArray>("close");
        QTest::addColumn<QStringList>("texts");
        // With the five levels of document, body, paragraph, run and text, this reaches the limit
        // exactly.
        const int hyperlinks = word::maxNestingDepth - 5;
        QTest::newRow("hyperlinks in a paragraph")
            << QByteArray("<w:p>") + QByteArray("<w:hyperlink>").repeated(hyperlinks)
            << QByteArray("<w:r><w:t>deep</w:t></w:r>") << QByteArray("</w:hyperlink>").repeated(hyperlinks) + "</w:p>"
            << QStringList{"deep"};
        // A content control takes two levels, w:sdt and w:sdtContent, hence the division, which
        // rounds down. Were the limit 100, 47 controls would make 94 + 5 = 99 levels, still within
        // it.
        const int controls = (word::maxNestingDepth - 5) / 2;
        QTest::newRow("content controls in the body")
            << QByteArray("<w:sdt><w:sdtContent>").repeated(controls)
            << QByteArray("<w:p><w:r><w:t>deep</w:t></w:r></w:p>")
            << QByteArray("</w:sdtContent></w:sdt>").repeated(controls) << QStringList{"deep"};
    }
    void deepNesting()
    {
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, inner);
        QFETCH(QByteArray, close);
        QFETCH(QStringList, texts);
        QCOMPARE(readTexts(package(document(open + inner + close))), texts);
    }

    // One level more, or millions (each of which the XML reader would keep a
    // record of), is refused with its cause, at once.
    void nestingBeyondTheLimitIsRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        // One hyperlink more than in deepNesting_data(): with the five other levels this is
        // maxNestingDepth + 1.
        const int hyperlinks = word::maxNestingDepth - 4;
        QTest::newRow("hyperlinks in a paragraph, one level more")
            << "<w:p>" + QByteArray("<w:hyperlink>").repeated(hyperlinks) + "<w:r><w:t>deep</w:t></w:r>" +
                   QByteArray("</w:hyperlink>").repeated(hyperlinks) + "</w:p>";
        // The 1 is added after the rounding, so the limit is passed whether it is odd or even.
        // Were it 100, 48 controls would make 96 + 5 = 101 levels.
        const int controls = (word::maxNestingDepth - 5) / 2 + 1;
        QTest::newRow("content controls in the body, one level more")
            << QByteArray("<w:sdt><w:sdtContent>").repeated(controls) + "<w:p><w:r><w:t>deep</w:t></w:r></w:p>" +
                   QByteArray("</w:sdtContent></w:sdt>").repeated(controls);
        // Depth counts for elements the reader has no use for as well, here of no namespace and,
        // in the next row, inside tables whose text is left out.
        QTest::newRow("elements of no namespace, 100,000 deep")
            << QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000);
        QTest::newRow("tables, 100,000 deep") << QByteArray("<w:tbl><w:tr><w:tc>").repeated(100000) + "<w:p/>" +
                                                     QByteArray("</w:tc></w:tr></w:tbl>").repeated(100000);
        // The document, the body, the paragraph and the hyperlinks leave maxNestingDepth - 1
        // levels open. The ten empty runs stand side by side, so none goes deeper than the limit.
        // If each were counted as opened and never closed, the second would already pass it. This
        // is the one row that must be read.
        QTest::newRow("self-closing elements do not count")
            << QByteArray("<w:p>") + QByteArray("<w:hyperlink>").repeated(hyperlinks) +
                   QByteArray("<w:r/>").repeated(10) + QByteArray("</w:hyperlink>").repeated(hyperlinks) + "</w:p>";
    }
    void nestingBeyondTheLimitIsRefused()
    {
        QFETCH(QByteArray, body);
        const QByteArray bytes = package(document(body));
        // Tells the readable row by the start of its name, so renaming that row means changing
        // this line too. Its single paragraph has no text, hence one empty string.
        if (QByteArray(QTest::currentDataTag()).startsWith("self-closing")) {
            QCOMPARE(readTexts(bytes), QStringList{""});
            return;
        }
        // Written out as try and catch because the cause inside the exception has to be compared,
        // which QVERIFY_THROWS_EXCEPTION does not do. QFAIL is reached only if nothing was thrown.
        try {
            readTexts(bytes);
            QFAIL("read");
        } catch (const word::DocxError& error) {
            QCOMPARE(error.cause(), files::FailureCause::NestedTooDeep);
        }
    }

    // Header, footer, note and comment parts are looked at for text within
    // one budget of unpacked bytes for all of them: what lies past it may
    // hold text, and is said to.
    void partsBesideTheBodyShareOneBudget()
    {
        // An empty paragraph is 6 bytes, so maxMainPartBytes / 12 + 1000 of them are half the
        // limit and 6,000 bytes more. One such header stays within the limit, but the two together
        // pass it.
        const QByteArray emptyHeader = QByteArray("<?xml version=\"1.0\"?><w:hdr xmlns:w=\"") + docxfixtures::wordNs +
                                       "\">" + QByteArray("<w:p/>").repeated(word::maxMainPartBytes / 12 + 1000) +
                                       "</w:hdr>";
        const QByteArray bytes =
            docxfixtures::zipOf({{"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
                                 {"word/document.xml", document(paragraphsXml({"本文"}))},
                                 {"word/header1.xml", emptyHeader},
                                 {"word/header2.xml", emptyHeader}});
        // Neither header holds any text, so the flag can turn true only because the budget ran out
        // before the second was looked through.
        bool noticed = false;
        QCOMPARE(listOf(word::readBodyParagraphs(bytes, {}, &noticed)), QStringList{"本文"});
        QVERIFY(noticed);
    }

    // The XML reader's faults are told apart by its messages, which the
    // program shows in Japanese: bytes not in the part's encoding are still
    // the encoding's fault, and any other the document's, in either language.
    void xmlFaultsToldApartInJapanese()
    {
        // The test program makes no application object, but a translator needs one. The
        // application keeps a reference to argc and uses argv, so both are declared before it and
        // outlive it. The translator is declared after it and is destroyed first, which also
        // removes it, so the tests that follow get English messages again.
        int argc = 1;
        char name[] = "tst_word_package";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        QTranslator japanese;
        if (!japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QSKIP("no Japanese translation of Qt here");
        // Returns the cause and the message of a refusal. If nothing is thrown, the cause is
        // NotAWordDocument, which no comparison below expects, so a package read by mistake fails
        // the test.
        const auto causeOf = [](const QByteArray& bytes) {
            try {
                readTexts(bytes);
            } catch (const word::DocxError& error) {
                return std::pair(error.cause(), QString::fromStdString(error.what()));
            }
            return std::pair(files::FailureCause::NotAWordDocument, QString());
        };
        // The part is declared as UTF-8, but 96 cannot begin a character in it. The second package
        // is correct in its encoding and wrong in its tags: </w:r> comes while w:t is still open.
        const QByteArray shiftJis = package(document("<w:p><w:r><w:t>\x96\x7B\x95\xB6</w:t></w:r></w:p>"));
        const QByteArray mismatched = package(document("<w:p><w:r><w:t>x</w:r></w:p>"));
        // Taken before the translator is installed. The message is compared again afterwards to
        // make sure that it really changed.
        const QString english = causeOf(shiftJis).second;
        QCOMPARE(causeOf(shiftJis).first, files::FailureCause::Other);
        QCoreApplication::installTranslator(&japanese);
        // If the message is the same with the translator installed, it was not translated, and the
        // comparisons below would only repeat the English case.
        if (causeOf(shiftJis).second == english)
            QSKIP("the translation holds no text for the XML reader's faults");
        QCOMPARE(causeOf(shiftJis).first, files::FailureCause::Other);
        QCOMPARE(causeOf(mismatched).first, files::FailureCause::DocumentDamaged);
    }

    // Packages made to take time or memory out of all proportion to their
    // size, or to drop text unseen: each is refused, at once.
    void hostilePackagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Makes a0="1", a1="1" and so on. The names differ because XML does not allow an attribute
        // twice in one element, and the part would then be refused for that.
        QByteArray attributes;
        for (int i = 0; i < 100000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("100,000 attributes on one run")
            << package(document("<w:p><w:r" + attributes + "><w:t>x</w:t></w:r></w:p>"));
        // Cutting in front of a1001 leaves a0 to a1000, which are 1,001 attributes, the first
        // number past the bound. The 1,000 that are still read are tested in
        // boundsLeaveWordsOwnMarkupAlone().
        QTest::newRow("1,001 attributes on one run") << package(
            document("<w:p><w:r" + attributes.left(attributes.indexOf(" a1001=")) + "><w:t>x</w:t></w:r></w:p>"));
        // The same attributes with two bytes to a character, so that the bound is shown to hold in
        // this encoding too. FF FE is the mark for little-endian UTF-16. The declaration inside is
        // changed as well, so that it agrees with the bytes.
        QByteArray utf16 = QByteArray("\xFF\xFE", 2);
        const QString wide = QString::fromUtf8(document("<w:p><w:r" + attributes + "><w:t>x</w:t></w:r></w:p>")
                                                   .replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\""));
        utf16 += QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
        QTest::newRow("100,000 attributes, in UTF-16") << package(utf16);
        // The elements are nested and each declares another prefix, so all 1,001 declarations are
        // in force at the innermost run.
        QByteArray nested;
        for (int i = 0; i < 1001; ++i)
            nested += "<w:hyperlink xmlns:n" + QByteArray::number(i) + "=\"u\">";
        QTest::newRow("1,001 namespaces declared at once") << package(document(
            "<w:p>" + nested + "<w:r><w:t>x</w:t></w:r>" + QByteArray("</w:hyperlink>").repeated(1001) + "</w:p>"));
        // The relationships are read before the main part can be found, so they need the bound as
        // well. The main part here is an ordinary one.
        QTest::newRow("100,000 attributes in the relationships")
            << docxfixtures::zipOf({{"_rels/.rels", "<Relationships" + attributes + "/>"},
                                    {"word/document.xml", document(paragraphsXml({"x"}))}});
        // The entity has 4,000 characters and is used 1,000 times below, so a few kilobytes of XML
        // would stand for 4,000,000 characters of text.
        const QByteArray entities =
            "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"" + QByteArray(4000, 'e') + "\">]>";
        // The text from <w:document on is taken over, so that the declaration with the entity can
        // stand in front in place of document()'s own. The replacement relies on paragraphsXml()
        // writing the w:t start tag exactly like this.
        QTest::newRow("an entity declared and used many times") << package(
            entities + document(paragraphsXml({"x"}))
                           .mid(document("").indexOf("<w:document"))
                           .replace("<w:t xml:space=\"preserve\">x", "<w:t>" + QByteArray("&e;").repeated(1000)));
        QTest::newRow("an external entity")
            << package("<?xml version=\"1.0\"?><!DOCTYPE d SYSTEM \"file:///etc/passwd\">" +
                       document(paragraphsXml({"x"})).mid(document("").indexOf("<w:document")));
        // Skipping the unknown entity would give "AB", a text that looks whole but lacks
        // something. The package is refused instead.
        QTest::newRow("an entity that is not declared") << package(document("<w:p><w:r><w:t>A&x;B</w:t></w:r></w:p>"));
        // Entries beyond any Word document's, refused before libzip reads their directory.
        QList<QPair<QByteArray, QByteArray>> entries{
            {"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
            {"word/document.xml", document(paragraphsXml({"x"}))}};
        // With the two parts above this makes 10,002 entries. They are empty, so it is their
        // number that counts, not their size.
        for (int i = 0; i < 10000; ++i)
            entries.append({"media/p" + QByteArray::number(i), QByteArray()});
        QTest::newRow("10,002 entries") << docxfixtures::zipOf(entries);
        // Nothing uses the entity, and the package is still expected to be refused.
        QTest::newRow("a declaration in the relationships") << docxfixtures::zipOf(
            {{"_rels/.rels", "<!DOCTYPE r [<!ENTITY e \"x\">]>" + docxfixtures::mainRelationships("word/document.xml")},
             {"word/document.xml", document(paragraphsXml({"x"}))}});
    }
    void hostilePackagesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(word::DocxError, readTexts(bytes));
    }

    // What Word writes is still read: many attributes up to the bound, markup
    // inside comments, CDATA and attribute values that looks like more.
    void boundsLeaveWordsOwnMarkupAlone()
    {
        // Makes a0 to a999, exactly as many attributes as are still taken. One more is refused in
        // hostilePackagesAreRefused_data().
        QByteArray attributes;
        for (int i = 0; i < 1000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        // The comment, the CDATA section and the attribute values hold what looks like a DOCTYPE,
        // further attributes or an open quote. Taking any of it for markup would refuse a good
        // document or lose track of where a tag ends. The CDATA section is text and comes back
        // character by character.
        const QByteArray body =
            "<w:p><w:r" + attributes +
            "><w:t>x</w:t></w:r></w:p>"
            "<!-- <!DOCTYPE d> a=b c=d --><w:p><w:r><w:t><![CDATA[<!DOCTYPE e> f=g]]></w:t></w:r></w:p>"
            "<w:p><w:r w:rsidR=\"&lt;!DOCTYPE&gt;=\" w:rsidRPr='a=\"b'><w:t>y</w:t></w:r></w:p>";
        QCOMPARE(readTexts(package(document(body))), (QStringList{"x", "<!DOCTYPE e> f=g", "y"}));
        // Namespaces declared by siblings one after another are never in force at once.
        const QByteArray drawing = "<w:r><w:drawing><a:graphic xmlns:a=\"urn:a\"><pic:pic xmlns:pic=\"urn:p\"/>"
                                   "</a:graphic></w:drawing></w:r>";
        // The 2,000 drawings declare 4,000 namespaces in all, but each pair ends with its own
        // drawing. A bound on the total, in place of those in force, would refuse this document.
        QCOMPARE(readTexts(package(document("<w:p>" + drawing.repeated(2000) + "<w:r><w:t>z</w:t></w:r></w:p>"))),
                 QStringList{"z"});
    }

    // The text is counted as it is read, over all paragraphs: reading stops
    // once the limit is passed, not at the end of a huge document.
    void textIsCountedAsItIsRead()
    {
        // The character 𠮷 takes two UTF-16 units, so the texts have 6 units but 5 characters. That
        // the limit of 5 lets them through shows that characters are counted.
        const QByteArray bytes = package(document(paragraphsXml({"ab", "c𠮷", "d"})));  // 5 characters
        QCOMPARE(listOf(word::readBodyParagraphs(bytes, {5, {}})), (QStringList{"ab", "c𠮷", "d"}));
        // Passing the limit is no fault of the document, so the result is an empty optional and
        // not an exception.
        QVERIFY(!word::readBodyParagraphs(bytes, {4, {}}));  // one more than the limit: not read on
    }

    // The run's stop request reaches into the reading of one large part.
    void stopIsLookedAtWhileReading()
    {
        // The stop is already requested when reading begins. The 200,000 characters stay below the
        // limit of 1,000,000, so that limit cannot end the reading first.
        const QByteArray bytes = package(document(QByteArray("<w:p><w:r><w:t>x</w:t></w:r></w:p>").repeated(200000)));
        const std::atomic<bool> stop{true};
        QVERIFY_THROWS_EXCEPTION(files::StopRequested,
                                 word::readBodyParagraphs(bytes, {1'000'000, files::StopCheck(&stop)}));
    }

    void refusesHugeMainPart()
    {
        // Compresses to little, unpacks beyond the limit.
        const QByteArray huge = document(QByteArray("<w:p/>").repeated(12 * 1024 * 1024));
        // 12 * 1024 * 1024 paragraphs of 6 bytes are 72 MiB. The check makes the test fail here,
        // with a clear reason, if the limit is ever raised above that.
        QVERIFY(huge.size() > word::maxMainPartBytes);
        QVERIFY_THROWS_EXCEPTION(word::DocxError, readTexts(package(huge)));
    }

    // A small deflated part is unpacked whole, a large one a piece at a time,
    // a stored one by libzip: the same text either way.
    void partsReadAlikeHoweverPacked_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        const QStringList texts = {QStringLiteral("本文の段落"), "", "last"};
        const QByteArray small = document(paragraphsXml(texts));
        // The empty paragraphs alone are 6 MiB, which takes the part over the 4 MiB named in its
        // row. They come back as 1,048,576 empty strings in front of the same three texts.
        const QByteArray large = document(QByteArray("<w:p/>").repeated(1024 * 1024) + paragraphsXml(texts));
        const QByteArray officeDocument =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
        QTest::newRow("deflated, small") << package(small) << texts;
        QTest::newRow("deflated, over 4 MiB") << package(large) << QStringList(1024 * 1024, QString()) + texts;
        // The last argument lists the parts to be stored without compression. The name and the
        // relationship type before it are the usual ones, written out just to reach it.
        QTest::newRow("stored") << package(small, "word/document.xml", officeDocument, {"word/document.xml"}) << texts;
        QTest::newRow("zip64 throughout: sizes, offsets and counts")
            << docxfixtures::zip64Throughout({{"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
                                              {"word/document.xml", small}})
            << texts;
        // Unicode path fields that name a part as its own name does, or a
        // name of another code page in UTF-8, are no second name.
        QTest::newRow("Unicode path fields of the same names")
            << docxfixtures::zipWithUnicodePaths(
                   {{"_rels/.rels", "_rels/.rels", docxfixtures::mainRelationships("word/document.xml")},
                    {"word/document.xml", "word/document.xml", small}})
            << texts;
        // In code page 437 the byte 81 is ü, so both names mean the same file although their bytes
        // differ. The literal is split after \x81 because b and e are hexadecimal digits too and
        // would be taken into the escape.
        QTest::newRow("a picture named in code page 437 and in UTF-8")
            << docxfixtures::zipWithUnicodePaths(
                   {{"_rels/.rels", {}, docxfixtures::mainRelationships("word/document.xml")},
                    {"word/document.xml", {}, small},
                    {"word/media/\x81"
                     "ber.png",
                     "word/media/über.png", "png"}})
            << texts;
    }
    void partsReadAlikeHoweverPacked()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QCOMPARE(readTexts(bytes), texts);
    }

    // A part packed by bzip2, as some zip tools pack it, is read where this
    // build's libzip unpacks bzip2; where it does not (the Windows build),
    // it is refused as a method that cannot be unpacked.
    void bzip2PartsAreReadWhereLibzipCan()
    {
        const QByteArray small = document(paragraphsXml({"x", "y"}));
        // The 1 asks whether libzip can pack with bzip2, not just unpack, since the test has to
        // make such a package first.
        if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
            QSKIP("this build's libzip packs no bzip2");
        const QByteArray bytes = docxfixtures::zipOf(
            {{"_rels/.rels", docxfixtures::mainRelationships("word/document.xml")}, {"word/document.xml", small}},
            {"_rels/.rels", "word/document.xml"}, ZIP_CM_BZIP2);
        QCOMPARE(readTexts(bytes), (QStringList{"x", "y"}));
    }

    // A part whose data does not match what the directory says of it.
    void damagedPartsAreRefused_data()
    {
        // withDirectoryField() changes one field of a part's entry in the zip directory, at the
        // given offset: 16 is the CRC and 24 the unpacked size. The packed data stay as they were,
        // so the XML itself is still good and only the comparison with the directory can find the
        // fault.
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray small = package(document(paragraphsXml({"x", "y"})));
        const QByteArray main = "word/document.xml";
        using docxfixtures::withDirectoryField;
        QTest::newRow("wrong CRC") << withDirectoryField(small, main, 16, 0x12345678);
        QTest::newRow("unpacks to more than declared") << withDirectoryField(small, main, 24, 100);
        QTest::newRow("unpacks to less than declared") << withDirectoryField(small, main, 24, 100000);
        // The relationships need the same check as the main part, because they decide which part
        // is read as the document.
        QTest::newRow("wrong CRC in the relationships") << withDirectoryField(small, "_rels/.rels", 16, 7);
    }
    void damagedPartsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(word::DocxError, readTexts(bytes));
    }

    // A part larger than the reader takes is said as such, not as a damaged package.
    void partDeclaredTooLargeSaysSo()
    {
        const QByteArray small = package(document(paragraphsXml({"x"})));
        // The part is really tiny and only declared as nearly 2 GiB, so the refusal has to come
        // from the declared size, before it is compared with the data.
        const QByteArray huge = docxfixtures::withDirectoryField(small, "word/document.xml", 24, 0x7FFFFFFF);
        QVERIFY_THROWS_EXCEPTION(word::PartTooLarge, readTexts(huge));
    }

    // Every part of a document we build is deflated, and zip's own reader
    // (libzip, without our whole-part path) unpacks each to what it was.
    void builtPackagesAreDeflated()
    {
        // The run of 4,000 equal digits gives the main part something that must shrink clearly,
        // which the size check in the loop relies on.
        const QByteArray bytes = build({QString(4000, QChar(u'7')), QStringLiteral("日本語")});
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer. The source reads straight from bytes, which
        // therefore has to live until the archive is closed.
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        QVERIFY(archive);
        // The writer makes eight parts. If it is changed to make more or fewer, this number and
        // the bound of the loop change together.
        QCOMPARE(zip_get_num_entries(archive, 0), 8);
        for (zip_uint64_t i = 0; i < 8; ++i) {
            zip_stat_t stat;
            QCOMPARE(zip_stat_index(archive, i, 0, &stat), 0);
            QCOMPARE(stat.comp_method, ZIP_CM_DEFLATE);
            QByteArray content(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
            zip_file_t* file = zip_fopen_index(archive, i, 0);
            QVERIFY(file);
            // The buffer was left uninitialized, so a short read must fail here before the content
            // is looked at.
            QCOMPARE(zip_fread(file, content.data(), stat.size), static_cast<zip_int64_t>(stat.size));
            char more;
            QCOMPARE(zip_fread(file, &more, 1), 0);  // at the end, and the CRC checked
            zip_fclose(file);
            if (QByteArray(stat.name) == "word/document.xml") {
                QVERIFY(content.contains(QByteArray(4000, '7')));
                // Tells real compression from a part that is merely marked as deflated: the packed
                // size must be under a tenth of the unpacked one.
                QVERIFY(stat.comp_size < stat.size / 10);
            }
        }
        // Closes the archive without writing anything back, and frees the source it took over when
        // it was opened.
        zip_discard(archive);
        zip_error_fini(&error);
    }

    void builtDocumentsReadBack()
    {
        // The texts are those most easily changed on the way: empty paragraphs at the end, doubled
        // and trailing spaces, tabs and line breaks, markup characters, and characters beyond
        // U+FFFF, which are surrogate pairs in a QString.
        const QStringList texts = {"a",
                                   "",
                                   "tab\there\nand  spaces ",
                                   QStringLiteral("日本語 <&> \"quotes\""),
                                   QString::fromUcs4(U"\U00020BB7\U0001F600"),
                                   ""};
        QCOMPARE(readTexts(build(texts)), texts);
        QCOMPARE(readTexts(build({})), QStringList{});
        // A carriage return does not come back as itself: it is written as a line break, and line
        // breaks are read as newlines.
        QCOMPARE(readTexts(build({"a\rb"})), QStringList{"a\nb"});
    }

    // The size of a main part counted before it is built is the size built.
    void mainPartBytesAreThoseWritten_data()
    {
        // The rows pick texts whose size in the part differs from their length. An & is written as
        // an entity of several bytes, é takes two bytes, 日 three and 𠮷 four, and a tab or line
        // break becomes an element.
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("empty paragraphs") << QStringList{"", "", ""};
        QTest::newRow("digits") << QStringList{QString(200, u'7'), "", QString(400, u'1')};
        QTest::newRow("tabs and line breaks, at the ends too") << QStringList{"\ta\tb\n", "\r\n", "x\ty\rz", "\t"};
        QTest::newRow("markup characters") << QStringList{"a&b<c>d\"e'f", "&&&", "<>"};
        QTest::newRow("two, three and four bytes of UTF-8") << QStringList{
            QStringLiteral("é日本語"), QString::fromUcs4(U"\U00020BB7\U0001F600 😏"), QStringLiteral("\uFEFF")};
    }
    void mainPartBytesAreThoseWritten()
    {
        QFETCH(QStringList, texts);
        // One side is computed from the texts alone, the other is taken from a package really
        // built. A change to the XML the writer puts out must be followed in mainPartBytes(), or
        // this comparison fails.
        QCOMPARE(word::mainPartBytes(word::ParagraphTexts(texts)),
                 docxfixtures::partSize(build(texts), "word/document.xml"));
    }

    void refusesCharactersXmlCannotHold_data()
    {
        // XML 1.0 allows none of these, not even as a character reference, so there is no way to
        // write them that a reader would accept.
        QTest::addColumn<QString>("text");
        QTest::newRow("U+0001") << QStringLiteral("a\u0001b");
        QTest::newRow("U+0000") << QString(QChar(0));
        QTest::newRow("U+FFFE") << QStringLiteral("\uFFFE");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    }
    void refusesCharactersXmlCannotHold()
    {
        QFETCH(QString, text);
        // The refusal comes while building, so no package is made in which the character is
        // missing or replaced.
        QVERIFY_THROWS_EXCEPTION(word::DocxError, build({text}));
    }

    // Reads a file made by another program, not by the fixtures. The last text stands after a
    // table whose own text is not in the list. ZELM_TEST_DATA must be a string literal, since it
    // is joined with the file name when compiling.
    void documentSavedByLibreOffice()
    {
        const QString path = QStringLiteral(ZELM_TEST_DATA "/libreoffice.docx");
        if (!QFile::exists(path))
            QSKIP("no document saved by LibreOffice in tests/data");
        QCOMPARE(readTexts(testfiles::read(path)),
                 (QStringList{QStringLiteral("見出しの段落"), "", QStringLiteral("本文\tタブ\n改行のある段落"),
                              QStringLiteral("表の後の段落")}));
    }

    // python-docx, an independent reader, sees the same paragraphs.
    void pythonDocxReadsOurDocuments()
    {
        // Looks in /usr/bin alone. execute() returns a negative number when the program cannot be
        // started or crashes, and Python's exit code is nonzero when the import fails, so one
        // comparison covers these cases.
        const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        if (python.isEmpty() || QProcess::execute(python, {"-c", "import docx"}) != 0)
            QSKIP("python3-docx is not installed");
        const QStringList texts = {"first", "", "tab\there\nbreak", QStringLiteral("日本語"), "0123456789"};
        QTemporaryDir dir;
        testfiles::write(dir.filePath("made.docx"), build(texts));
        QProcess process;
        process.start(
            python,
            {"-c", "import docx,sys,json; print(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs]))",
             dir.filePath("made.docx")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                 QStringLiteral(R"(["first", "", "tab\there\nbreak", "\u65e5\u672c\u8a9e", "0123456789"])"));
    }
};

// Makes a main() without an application object, so xmlFaultsToldApartInJapanese() can make its
// own; Qt allows one at a time. The class is declared in a .cpp file, so the output of moc has to
// be included below it.
QTEST_APPLESS_MAIN(TestWordPackage)
#include "tst_word_package.moc"
