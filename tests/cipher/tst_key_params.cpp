/*
 * Pins how a key text becomes two numbers: the last two characters plus 9 give the interleave, and
 * the characters at index 9 to 11 give the rotation. For 20231105141559 that is 59 + 9 = 68 and
 * 415. One table holds keys that must convert, the other holds keys for which deriveKeyParams must
 * throw KeyError instead of returning numbers.
 */
#include "check.h"
#include "cipher/key_params.h"

using zelm::cipher::deriveKeyParams;
using zelm::cipher::KeyError;

TEST_CASE(derives)
{
    struct Row {
        const char* name;
        std::u16string key;
        int interleave;
        int rotation;
    };
    // The rotation is found from the front and the interleave from the end, so a trailing line end
    // shifts only the interleave: its field becomes "9\n", giving 9 + 9 = 18 where the bare digits
    // give 68.
    const Row rows[] = {
        {"second 00, first minute of hour 00", u"20231105000000", 9, 0},
        {"second 59", u"20231105141559", 68, 415},
        {"hour 10 minute 00 gives rotation 0", u"20231105100007", 16, 0},
        {"hour 20 minute 00 gives rotation 0", u"20231105200000", 9, 0},
        {"largest rotation of a system key: 09:59", u"20231105095930", 39, 959},
        {"19:59 too", u"20231105195930", 39, 959},
        {"any 14 digits: largest values", u"99999999999999", 108, 999},
        {"trailing line end: last digit + 9", u"20231105141559\n", 18, 415},
        {"trailing line end, tens digit 0", u"20231105141507\n", 16, 415},
        {"white space around the digits", u"202311051 5  7", 16, 5},
        {"ten characters: rotation field cut short", u"2023110514", 23, 4},
    };
    for (const Row& row : rows) {
        check::Row named(row.name);
        const auto params = deriveKeyParams(row.key);
        CHECK_EQ(params.interleave, row.interleave);
        CHECK_EQ(params.rotation, row.rotation);
    }
}

TEST_CASE(refuses)
{
    struct Row {
        const char* name;
        std::u16string key;
    };
    // White space may stand around the digits of a field but not between them, and a field of
    // white space alone is refused.
    const Row rows[] = {
        {"empty key", u""},
        {"fewer than ten characters", u"202311051"},
        {"letter in the interval field", u"2023110514155x"},
        {"letter in the rotation field", u"202311051a1559"},
        {"sign in a field", u"2023110514+-59"},
        {"space inside the digits", u"2023110514 559"},
        {"full-width digits", u"2023110514１５５９"},
        {"only white space at the end", u"202311051415 \n"},
    };
    for (const Row& row : rows) {
        check::Row named(row.name);
        CHECK_THROWS(KeyError, deriveKeyParams(row.key));
    }
}

CHECK_MAIN("tst_key_params")
