#pragma once
#include <QByteArrayView>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelm::kinds::word {

// Looks at the raw bytes of an XML part before the XML reader does, and
// refuses what would make reading it slow or large out of all proportion to
// its size: a document type declaration (Word never writes one; it is what
// declares entities, whose expansion has no bound, and external ones),
// elements nested deeper than maxNestingDepth (the XML reader keeps a record
// of each open one), an element with very many attributes (the reader's
// duplicate check takes time that grows with the square of their number),
// and very many namespace declarations in force at once (each name is looked
// up among all of them). It also refuses, with their own cause, entity
// references other than XML's five (with no declaration, none is declared),
// which the XML reader would call a mere fault of the XML. It keeps only a
// few states, so a part is looked at in pieces, as it is unpacked. UTF-8
// and UTF-16 (the encodings a Word part may use) are told from the part's
// first bytes.
class MarkupGuard {
public:
    // Far above any element Word writes (its root element declares some 40 namespaces).
    static constexpr int maxAttributes = 1000;
    // Declared by the elements open at one time; Word's root declares some 40.
    static constexpr int maxOpenNamespaces = 1000;

    // Throws DocxError with the reason, and its cause, for a piece that holds any of these.
    void feed(QByteArrayView piece);

private:
    enum class State {
        Text,
        TagOpen,      // just after "<"
        StartTag,     // in a start tag, outside quotes
        Quoted,       // in an attribute value
        EndTag,       // in an end tag
        Declaration,  // "<!", before it is known what follows
        Comment,      // "<!--" up to "-->"
        Cdata,        // "<![CDATA[" up to "]]>"
        Instruction,  // "<?" up to "?>"
    };
    void step(char16_t c);

    int unitBytes_ = 0;  // 0 until the first bytes are seen; then 1 or 2
    bool bigEndian_ = false;
    unsigned char pending_ = 0;  // the first byte of a UTF-16 unit split between pieces
    bool hasPending_ = false;
    QByteArrayView::size_type seen_ = 0;
    unsigned char first_[2] = {0, 0};

    void endStartTag(bool selfClosing);
    void endElement();
    void followReference(char16_t c);

    State state_ = State::Text;
    char16_t quote_ = 0;
    int attributes_ = 0;
    // The attribute name being read, as far as it tells a namespace declaration.
    std::u16string name_;
    bool inName_ = false;
    int declaredHere_ = 0;  // by the start tag being read
    // Per open element that declares namespaces: its depth and how many.
    std::vector<std::pair<long, int>> declaring_;
    long depth_ = 0;
    int openNamespaces_ = 0;
    std::u16string declaration_;  // what follows "<!", while it is being told
    bool inReference_ = false;    // after "&" in text or an attribute value, up to ";"
    std::u16string reference_;    // the entity's name so far (its first five characters)
    char16_t last_[2] = {0, 0};   // the two characters before, for the ends of comments and the like
};

}  // namespace zelm::kinds::word
