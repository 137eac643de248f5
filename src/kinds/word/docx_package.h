#pragma once
#include "files/failure.h"
#include "files/source_file.h"
#include "kinds/conversion_error.h"

#include <QByteArray>
#include <QStringList>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelm::kinds::word {

// The package is not a Word document, or a text cannot be held by one; with
// the cause that the user is told.
class DocxError : public ConversionError {
public:
    explicit DocxError(const std::string& what, files::FailureCause cause = files::FailureCause::Other)
        : ConversionError(what), cause_(cause)
    {}
    files::FailureCause cause() const { return cause_; }

private:
    files::FailureCause cause_;
};

// The package is no Word document at all: not a zip package, or a package
// without a Word main part.
class NotWordPackage : public DocxError {
public:
    explicit NotWordPackage(const std::string& what) : DocxError(what, files::FailureCause::NotAWordDocument) {}
};

// A part of the package is larger than the reader takes.
class PartTooLarge : public DocxError {
public:
    explicit PartTooLarge(const std::string& what) : DocxError(what, files::FailureCause::TooLarge) {}
};

// What reading a document may take: its characters (code points, of all body
// paragraphs together), and the run's stop request, looked at as it reads.
struct ReadingLimits {
    qint64 maxCharacters = std::numeric_limits<qint64>::max();
    files::StopCheck stop = {};
};

// The main document part may unpack to at most this many bytes.
inline constexpr qint64 maxMainPartBytes = 64 * 1024 * 1024;

// Elements open at once in any part of a package, the document element
// included. A real document's depth is some tens: a text box in a table in
// a table is about 25 levels, and each further table adds four. The XML
// reader keeps a record of every open element, so millions of levels would
// cost it gigabytes; 1024 costs it a few hundred KiB. (libxml2, on which
// some other readers of these documents are built, refuses more than 256 by
// default.)
inline constexpr int maxNestingDepth = 1024;

// Paragraph texts held compactly: all of them in one string and where each
// ends, so that a document of millions of empty paragraphs costs four bytes
// for each.
class ParagraphTexts {
public:
    ParagraphTexts() = default;
    ParagraphTexts(std::initializer_list<QString> texts);
    explicit ParagraphTexts(const QStringList& texts);

    void append(QStringView text);
    qsizetype size() const { return static_cast<qsizetype>(ends_.size()); }
    QStringView at(qsizetype index) const;

private:
    QString all_;
    std::vector<quint32> ends_;
};

// The texts of a document's body paragraphs, in document order, empty ones
// included (a tab as U+0009, a line break as U+000A, a symbol as the
// character it shows, an equation as its text). Paragraphs in tables,
// headers, footers, notes, comments and text boxes are not body paragraphs;
// those in the branch read of an mc:AlternateContent in the body are.
// Throws NotWordPackage for a package that is not a Word document (and for
// one whose entries name one part twice, which readers would take apart in
// different ways); DocxError, with its cause, for a package of very many
// entries, a part under a zip password, a part packed by a method that
// cannot be unpacked here, a damaged part (its data or CRC wrong, or markup
// that is no XML), a part with a document type declaration or an undeclared
// entity, markup nested deeper than maxNestingDepth, an element with very
// many attributes or very many namespaces in force; and with no cause of
// its own (Other) where the text's encoding is the fault: a main part
// declared in another encoding than UTF-8 or UTF-16, or bytes that are not
// in the part's encoding. Returns nothing for a document of more characters than
// the limit: reading stops there. Time and memory stay linear in the
// package's size. With `textLeftOut`, also tells whether the document holds
// text that is no body paragraph: in a table, a text box, a chart or a
// diagram, an imported part, a symbol without a known character, a header
// or footer, a note or a comment (one of these parts that cannot be read,
// or not within the part limit for all of them together, counts as holding
// some); without it, those parts are not looked at.
std::optional<ParagraphTexts> readBodyParagraphs(const QByteArray& package, const ReadingLimits& limits = {},
                                                 bool* textLeftOut = nullptr);

// Whether a text can stand in a paragraph of a document (XML characters only).
bool canHold(QStringView text);

// The bytes of the main part that buildDocument() writes for these
// paragraphs, counted without writing it.
qint64 mainPartBytes(const ParagraphTexts& paragraphs);

// A new document of our blank template holding one paragraph per text, in the
// default paragraph style (U+0009 as a tab, U+000A and U+000D as line breaks).
// Throws DocxError for a character that XML cannot hold.
QByteArray buildDocument(const ParagraphTexts& paragraphs);

}  // namespace zelm::kinds::word
