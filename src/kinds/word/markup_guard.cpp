#include "markup_guard.h"

#include "docx_package.h"

namespace zelm::kinds::word {

void MarkupGuard::feed(QByteArrayView piece)
{
    qsizetype i = 0;
    // The first two bytes tell the width and order of the code units.
    while (unitBytes_ == 0 && i < piece.size()) {
        first_[seen_++] = static_cast<unsigned char>(piece[i++]);
        if (seen_ < 2)
            continue;
        const char16_t a = first_[0];
        const char16_t b = first_[1];
        if ((a == 0xFF && b == 0xFE) || (a == '<' && b == 0)) {
            unitBytes_ = 2;
        } else if ((a == 0xFE && b == 0xFF) || (a == 0 && b == '<')) {
            unitBytes_ = 2;
            bigEndian_ = true;
        } else {
            // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so stepping byte by
            // byte cannot mistake one for markup.
            unitBytes_ = 1;
            step(a);
            step(b);
        }
        // A byte order mark is dropped; without one, these two bytes are already the first
        // character. For 3C 00, (0x00 << 8) | 0x3C gives "<".
        if (unitBytes_ == 2 && !(a >= 0xFE))
            step(bigEndian_ ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a));
    }
    if (unitBytes_ == 1) {
        for (; i < piece.size(); ++i)
            step(static_cast<unsigned char>(piece[i]));
        return;
    }
    for (; i < piece.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(piece[i]);
        if (!hasPending_) {
            pending_ = byte;
            hasPending_ = true;
            continue;
        }
        hasPending_ = false;
        step(bigEndian_ ? static_cast<char16_t>((pending_ << 8) | byte)
                        : static_cast<char16_t>((byte << 8) | pending_));
    }
}

void MarkupGuard::step(char16_t c)
{
    const auto endsWith = [&](char16_t a, char16_t b) { return last_[0] == a && last_[1] == b; };
    switch (state_) {
    case State::Text:
        if (c == u'<') {
            state_ = State::TagOpen;
            inReference_ = false;
        } else {
            followReference(c);
        }
        break;
    case State::TagOpen:
        if (c == u'!') {
            state_ = State::Declaration;
            declaration_.clear();
        } else if (c == u'?') {
            state_ = State::Instruction;
        } else if (c == u'/') {
            state_ = State::EndTag;
        } else {
            state_ = State::StartTag;
            attributes_ = 0;
            declaredHere_ = 0;
            inName_ = false;
        }
        break;
    case State::StartTag:
        if (c == u'"' || c == u'\'') {
            quote_ = c;
            state_ = State::Quoted;
        } else if (c == u'=') {
            if (++attributes_ > maxAttributes)
                throw DocxError("属性が " + std::to_string(maxAttributes) + " 個を超える要素",
                                files::FailureCause::TooManyAttributes);
            if (name_ == u"xmlns" || name_.starts_with(u"xmlns:"))
                ++declaredHere_;
            inName_ = false;
        } else if (c == u'>') {
            endStartTag(last_[1] == u'/');
        } else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            inName_ = false;
        } else if (!inName_) {
            inName_ = true;
            name_.assign(1, c);
        } else if (name_.size() < 6) {
            name_ += c;
        }
        break;
    case State::Quoted:
        if (c == quote_) {
            state_ = State::StartTag;
            inReference_ = false;
        } else {
            followReference(c);
        }
        break;
    case State::EndTag:
        if (c == u'>') {
            state_ = State::Text;
            endElement();
        }
        break;
    case State::Declaration:
        declaration_ += c;
        if (declaration_ == u"--") {
            state_ = State::Comment;
            last_[0] = last_[1] = 0;
        } else if (declaration_ == u"[CDATA[") {
            state_ = State::Cdata;
            last_[0] = last_[1] = 0;
            return;
        } else if (declaration_.size() >= 7 || (u"--"[0] != declaration_[0] && u"[CDATA["[0] != declaration_[0])) {
            // "<!DOCTYPE", or any other declaration: none belongs in a Word part.
            throw DocxError("文書型宣言(Word 文書にはありません)", files::FailureCause::DocumentTypeDeclaration);
        } else if (declaration_[0] == u'-' && declaration_.size() > 1) {
            throw DocxError("壊れたコメント", files::FailureCause::DocumentDamaged);
        }
        return;
    case State::Comment:
        if (c == u'>' && endsWith(u'-', u'-'))
            state_ = State::Text;
        break;
    case State::Cdata:
        if (c == u'>' && endsWith(u']', u']'))
            state_ = State::Text;
        break;
    case State::Instruction:
        if (c == u'>' && last_[1] == u'?')
            state_ = State::Text;
        break;
    }
    last_[0] = last_[1];
    last_[1] = c;
}

void MarkupGuard::followReference(char16_t c)
{
    if (c == u'&') {
        inReference_ = true;
        reference_.clear();
        return;
    }
    if (!inReference_)
        return;
    if (reference_.empty() && c == u'#') {
        inReference_ = false;  // a character reference, which the XML reader checks
        return;
    }
    if (c != u';') {
        const bool nameCharacter = c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                   (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.' || c == u':';
        if (!nameCharacter)
            inReference_ = false;         // a bare "&", a fault of the XML that its reader tells
        else if (reference_.size() <= 4)  // the longest predefined name, and one more
            reference_ += c;
        return;
    }
    inReference_ = false;
    // With no declaration in the part, only XML's own five entities are
    // declared; the XML reader would call any other a fault of the XML.
    for (const char16_t* predefined : {u"amp", u"lt", u"gt", u"quot", u"apos"})
        if (reference_ == predefined)
            return;
    throw DocxError("宣言されていない実体参照", files::FailureCause::DocumentTypeDeclaration);
}

void MarkupGuard::endStartTag(bool selfClosing)
{
    state_ = State::Text;
    if (selfClosing)
        return;
    if (++depth_ > maxNestingDepth)
        throw DocxError("要素の入れ子が " + std::to_string(maxNestingDepth) + " 段を超えています",
                        files::FailureCause::NestedTooDeep);
    if (declaredHere_ == 0)
        return;
    openNamespaces_ += declaredHere_;
    if (openNamespaces_ > maxOpenNamespaces)
        throw DocxError("同時に " + std::to_string(maxOpenNamespaces) + " 個を超える名前空間宣言",
                        files::FailureCause::TooManyNamespaces);
    declaring_.emplace_back(depth_, declaredHere_);
}

void MarkupGuard::endElement()
{
    // Must run before the depth drops, since entries hold the depth of their own element. With a
    // root declaring 40 and a child declaring 3, the stack is (1, 40), (2, 3); closing the child
    // at depth 2 takes 43 back to 40.
    if (!declaring_.empty() && declaring_.back().first == depth_) {
        openNamespaces_ -= declaring_.back().second;
        declaring_.pop_back();
    }
    --depth_;
}

}  // namespace zelm::kinds::word
