#pragma once
#include "files/source_file.h"
#include "kinds/conversion_error.h"

#include <QByteArray>
#include <QStringList>

#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zelm::kinds::word {

// The package is not a Word document, or a text cannot be held by one.
class DocxError : public ConversionError {
public:
    using ConversionError::ConversionError;
};

// The package is no Word document at all: not a zip package, or a package
// without a Word main part.
class NotWordPackage : public DocxError {
public:
    using DocxError::DocxError;
};

// A part of the package is larger than the reader takes.
class PartTooLarge : public DocxError {
public:
    using DocxError::DocxError;
};

// What reading a document may take: its characters (code points, of all body
// paragraphs together), and the run's stop request, looked at as it reads.
struct ReadingLimits {
    qint64 maxCharacters = std::numeric_limits<qint64>::max();
    files::StopCheck stop = {};
};

// The main document part may unpack to at most this many bytes.
inline constexpr qint64 maxMainPartBytes = 64 * 1024 * 1024;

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
// included (a tab as U+0009, a line break as U+000A). Paragraphs in tables,
// headers, footers, notes, comments and text boxes are not body paragraphs.
// Throws NotWordPackage for a package that is not a Word document (and for
// one with two entries of the same name, which readers would take apart in
// different ways); DocxError for a main part
// that is neither UTF-8 nor UTF-16, a symbol (w:sym), whose character
// belongs to a font and is no text, a part with a document type declaration
// or an undeclared entity, and an element with very many attributes.
// Returns nothing for a document of more characters than the limit: reading
// stops there. Time and memory stay linear in the package's size. With
// `textLeftOut`, also tells whether the document holds text that is no body
// paragraph: in a table or a text box, a header or footer, a note or a
// comment (a part that cannot be read counts as holding some).
std::optional<ParagraphTexts> readBodyParagraphs(const QByteArray& package, const ReadingLimits& limits = {},
                                                 bool* textLeftOut = nullptr);

// Whether a text can stand in a paragraph of a document (XML characters only).
bool canHold(QStringView text);

// A new document of our blank template holding one paragraph per text, in the
// default paragraph style (U+0009 as a tab, U+000A and U+000D as line breaks).
// Throws DocxError for a character that XML cannot hold.
QByteArray buildDocument(const ParagraphTexts& paragraphs);

}  // namespace zelm::kinds::word
