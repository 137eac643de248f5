#pragma once
#include <QByteArray>
#include <QStringList>
#include <stdexcept>

namespace zelm::kinds::docx {

// The package is not a Word document, or a text cannot be held by one.
class DocxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The main document part may unpack to at most this many bytes.
inline constexpr qint64 maxMainPartBytes = 64 * 1024 * 1024;

// The texts of a document's body paragraphs, in document order, empty ones
// included (a tab as U+0009, a line break as U+000A). Paragraphs in tables,
// headers, footers, notes, comments and text boxes are not body paragraphs.
QStringList readBodyParagraphs(const QByteArray& package);

// A new document of our blank template holding one paragraph per text, in the
// default paragraph style (U+0009 as a tab, U+000A and U+000D as line breaks).
// Throws DocxError for a character that XML cannot hold.
QByteArray buildDocument(const QStringList& paragraphs);

}  // namespace zelm::kinds::docx
