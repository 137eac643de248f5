/*
 * Collects test cases while static objects are initialised and runs them one after another from
 * main. TEST_CASE creates a Register object that adds the function to cases(), and CHECK_MAIN
 * passes control to runAll, which calls each body. A failed check ends in fail(), which joins the
 * message, the current row and the place and throws Failed; runAll catches it, logs it and goes on
 * with the next case. The row name is one shared string without a lock, so checks belong on a
 * single thread.
 */
#pragma once
// A small test harness for the cipher library, which links no Qt and so is
// tested without it. Cases register themselves with TEST_CASE; a failed check
// ends its case and says where, in which table row, and both values. The log
// has QtTest's form (PASS / FAIL! lines, Totals, Finished testing), and
// `-o file,txt` writes it to a file, so the same runners read both kinds of
// test program.
#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace check {

// A body passes by returning and fails by throwing.
struct Case {
    std::string name;
    std::function<void()> body;
};

inline std::vector<Case>& cases()
{
    // Built on the first call, so a Register object in any source file finds the list ready,
    // whatever the order in which static objects are initialised.
    static std::vector<Case> all;
    return all;
}

struct Register {
    Register(const char* name, std::function<void()> body) { cases().push_back({name, std::move(body)}); }
};

// The table row being checked, named in a failure.
inline std::string& currentRow()
{
    static std::string row;
    return row;
}

// Names the row for the length of a scope. There is one name, not a stack: an inner Row replaces
// the outer one's name and leaves it empty when it ends.
class Row {
public:
    explicit Row(std::string name) { currentRow() = std::move(name); }
    ~Row() { currentRow().clear(); }
    // A copy would clear the name as soon as the first of the two objects ended.
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
};

// Thrown by a failed check; ends the case.
struct Failed {
    // The complete text, with row and place. The type does not derive from std::exception, so
    // runAll can tell a failed check from an unexpected exception.
    std::string what;
};

inline std::string describe(const std::string& text)
{
    return '"' + text + '"';
}

inline std::string describe(const std::u16string& text)
{
    std::ostringstream out;
    out << "u\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7f)
            out << static_cast<char>(c);
        else
            out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
    out << '"';
    return out.str();
}

template <typename T>
std::string describe(const T& value)
{
    std::ostringstream out;
    // Characters are shown as numbers, u'5' as "character 53", which keeps control characters
    // readable. if constexpr leaves the other branches uncompiled, so a type without a stream
    // operator for its characters does no harm.
    if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char16_t>)
        out << "character " << static_cast<unsigned>(value);
    else if constexpr (std::is_same_v<T, bool>)
        out << (value ? "true" : "false");
    else
        out << value;
    return out.str();
}

template <typename T>
std::string describe(const std::vector<T>& values)
{
    std::string out = "{";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + describe(values[i]);
    return out + "}";
}

inline void fail(const char* file, int line, const std::string& what)
{
    std::ostringstream out;
    out << what;
    // The row has to be read before the throw, because unwinding destroys the Row object and
    // clears the name.
    if (!currentRow().empty())
        out << " [row: " << currentRow() << "]";
    out << "\n   Loc: [" << file << '(' << line << ")]";
    throw Failed{out.str()};
}

template <typename A, typename B>
void equal(const A& actual, const B& expected, const char* actualText, const char* expectedText, const char* file,
           int line)
{
    // Uses only ==, so compared types need no != operator, and the values are turned into text
    // only on failure.
    if (!(actual == expected))
        fail(file, line,
             std::string("Compared values are not the same\n   Actual   (") + actualText + "): " + describe(actual) +
                 "\n   Expected (" + expectedText + "): " + describe(expected));
}

// Runs every case; the status is the number of failed cases, as QtTest's is.
inline int runAll(const char* programName, int argc, char** argv)
{
    std::ofstream file;
    // Stopping one short of the end means that -o always has a value after it; as the last
    // argument it is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-o") {
            std::string target = argv[i + 1];
            // Cuts at the last comma, so "log.txt,txt" gives "log.txt". Without a comma rfind
            // returns npos and the whole text is kept.
            target = target.substr(0, target.rfind(','));
            file.open(target);
        }
    }
    // The log also goes to standard output when the file could not be opened.
    std::ostream& log = file.is_open() ? file : std::cout;
    log << "********* Start testing of " << programName << " *********\n";
    int passed = 0;
    int failed = 0;
    for (const Case& c : cases()) {
        try {
            c.body();
            log << "PASS   : " << programName << "::" << c.name << "()\n";
            ++passed;
        } catch (const Failed& failure) {
            log << "FAIL!  : " << programName << "::" << c.name << "() " << failure.what << '\n';
            ++failed;
        } catch (const std::exception& e) {
            log << "FAIL!  : " << programName << "::" << c.name << "() unexpected exception: " << e.what() << '\n';
            ++failed;
        }
        currentRow().clear();
    }
    log << "Totals: " << passed << " passed, " << failed << " failed, 0 skipped, 0 blacklisted\n";
    log << "********* Finished testing of " << programName << " *********\n";
    log.flush();
    return failed;
}

}  // namespace check

// The function is declared first so that the Register object can take it before its body, which
// follows the macro. Each name must be unique in its source file, as letterA also defines
// letterARegistered.
#define TEST_CASE(name)                                                                                                \
    static void name();                                                                                                \
    static const check::Register name##Registered(#name, name);                                                        \
    static void name()

// The do-while form makes the macro one statement, so it can stand in an if without braces.
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            check::fail(__FILE__, __LINE__, "'" #condition "' returned FALSE.");                                       \
    } while (false)

// A value with commas inside braces, such as a vector list, needs its own parentheses, or the
// preprocessor splits it into several arguments.
#define CHECK_EQ(actual, expected) check::equal((actual), (expected), #actual, #expected, __FILE__, __LINE__)

// Catches Exception and types derived from it; any other exception travels on to runAll. The call
// to fail stands outside the try block, so its own throw is never caught here.
#define CHECK_THROWS(Exception, expression)                                                                            \
    do {                                                                                                               \
        bool thrown = false;                                                                                           \
        try {                                                                                                          \
            (void)(expression);                                                                                        \
        } catch (const Exception&) {                                                                                   \
            thrown = true;                                                                                             \
        }                                                                                                              \
        if (!thrown)                                                                                                   \
            check::fail(__FILE__, __LINE__, "Expected exception of type " #Exception " to be thrown.");                \
    } while (false)

// May stand before later cases in the same file, since they too are registered before main runs.
#define CHECK_MAIN(programName)                                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return check::runAll(programName, argc, argv);                                                                 \
    }
