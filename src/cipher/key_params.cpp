#include "key_params.h"

namespace zelm::cipher {
namespace {

// A field of the key text read as a decimal number: ASCII digits with optional
// white space around them. Signs and any other characters make it no number.
int readField(QStringView field, const char* what)
{
    const QStringView digits = field.trimmed();
    if (digits.isEmpty())
        throw KeyError(std::string("key text: the ") + what + " field is empty");
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            throw KeyError(std::string("key text: the ") + what + " field is not a number");
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

KeyParams deriveKeyParams(const QString& keyText)
{
    KeyParams params;
    // The last two characters (fewer when the key is shorter).
    const qsizetype tail = qMin<qsizetype>(2, keyText.size());
    params.tobisu = readField(QStringView(keyText).right(tail), "interval") + 9;
    // Places 9 to 11, cut short where the key text ends.
    const QStringView middle = keyText.size() > 9 ? QStringView(keyText).mid(9, 3) : QStringView();
    params.rtnum = readField(middle, "rotation");
    return params;
}

}  // namespace zelm::cipher
