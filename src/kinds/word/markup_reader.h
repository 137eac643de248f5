#pragma once
// The tokens of one XML part of a Word package, read as a stream and seen
// through one branch of every mc:AlternateContent.
#include "files/source_file.h"
#include "part_stream.h"

#include <QString>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace zelm::kinds::word {

bool isWordNamespace(QStringView uri);

// The cause of the XML reader's error: none of its own (Other: the text's
// encoding) for bytes that are not in the part's encoding, or an encoding
// that the reader does not know; DocumentDamaged for any other fault.
files::FailureCause causeOfXmlError(const QXmlStreamReader& xml);

// The tokens of one part, unpacked from its stream as the reader needs them.
// Every mc:AlternateContent is read through one branch: the first mc:Choice
// whose required namespaces this reader understands (Word's own and math's),
// else the mc:Fallback. The branch's content stands where the
// AlternateContent stood, and the other branches are passed over, so that
// nothing is read twice. No document type declaration or entity reference
// reaches a caller.
class MarkupReader {
public:
    // `label` names the part in the reasons of refusals ("本文パート").
    MarkupReader(PartStream& part, files::StopCheck stop, std::string label);

    // The next token. Throws DocxError for what is no XML, a document type
    // declaration or an entity reference (with its cause), and what the
    // part's stream throws; StopRequested when the run stops.
    QXmlStreamReader::TokenType next();
    const QXmlStreamReader& xml() const { return xml_; }

    // Whether the element just started is this one of Word's, or of math's.
    bool isWord(const char* local) const;
    bool isMath(const char* local) const;
    // Whether the element just started is a chart or a diagram (SmartArt),
    // whose text lives in parts of their own.
    bool isObjectWithTextElsewhere() const;
    // Whether a passed-over branch held text that no branch carries: text
    // in a branch when no branch was taken, or a chart or a diagram, which
    // no branch carries.
    bool passedOverText() const { return passedOverText_; }

private:
    QXmlStreamReader::TokenType rawNext();
    bool understands(QStringView required) const;
    bool skipBranch();

    struct Binding {
        long depth;
        QString prefix;
        QString uri;
    };
    struct Alternative {
        long depth;             // of the mc:AlternateContent
        bool taken = false;     // a branch of it is being read, or was
        bool heldText = false;  // a branch passed over held text
    };

    PartStream& part_;
    files::StopCheck stop_;
    std::string label_;
    QXmlStreamReader xml_;
    quint64 tokens_ = 0;
    long depth_ = 0;       // elements open
    long endedDepth_ = 0;  // the depth of the element whose end was read last
    // The namespaces in force that the document element and the markup
    // compatibility elements declare, for the prefixes that a choice
    // requires. Word declares all of them on the document element; a prefix
    // that some other element declares is not understood, and the fallback
    // is read, which is what a choice of no known namespace gives anyway.
    std::vector<Binding> bindings_;
    std::vector<Alternative> alternatives_;  // open, innermost last
    bool passedOverText_ = false;
};

}  // namespace zelm::kinds::word
