// The rules by which both programs read their command lines: each rule for
// zelm's commands ("--encrypt") and zelm-batch's ("encrypt") alike. What each
// program then does is checked in tests/app and tests/batch.
#include "runs/command_line.h"

#include <QRegularExpression>
#include <QTest>

using zelm::runs::CommandLine;
using zelm::runs::readCommandLine;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("arguments");  // "C" stands for the program's first command
        QTest::addColumn<QString>("command");        // as "C", or empty
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("problem");  // "C" stands for the command
        const QStringList zelm{"--encrypt", "--decrypt"};
        const QStringList batch{"encrypt", "decrypt"};
        for (const QStringList& commands : {zelm, batch}) {
            const QString program = commands == zelm ? QStringLiteral("zelm: ") : QStringLiteral("zelm-batch: ");
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(program + QLatin1String(name)));
            };
            row("a command with paths") << commands << QStringList{"C", "a", "b"} << "C" << QStringList{"a", "b"}
                                        << false << QString();
            row("paths without a command")
                << commands << QStringList{"a"} << QString() << QStringList{"a"} << false << QString();
            row("nothing") << commands << QStringList{} << QString() << QStringList{} << false << QString();
            row("the other program's command is a path")
                << commands << QStringList{commands == zelm ? "encrypt" : "--encrypt", "a"} << QString()
                << (commands == zelm ? QStringList{"encrypt", "a"} : QStringList{}) << false
                << (commands == zelm ? QString() : QStringLiteral("知らないオプションです: --encrypt"));
            for (const char* asked : {"--help", "-h", "/?"})
                row(qPrintable(QStringLiteral("%1 after the paths").arg(QLatin1String(asked))))
                    << commands << QStringList{"C", "a", asked} << "C" << QStringList{"a"} << true << QString();
            row("the usage wins over an unknown option")
                << commands << QStringList{"-x", "--help"} << QString() << QStringList{} << true << QString();
            row("an unknown option anywhere")
                << commands << QStringList{"C", "a", "-x", "-y"} << "C" << QStringList{"a"} << false
                << QStringLiteral("知らないオプションです: -x");
            row("a command without paths") << commands << QStringList{"C"} << "C" << QStringList{} << false
                                           << QStringLiteral("C のあとに、フォルダーかファイルを指定してください。");
            row("-- ends the options") << commands << QStringList{"C", "--", "-a", "--help", "--"} << "C"
                                       << QStringList{"-a", "--help", "--"} << false << QString();
            row("-- and nothing after it") << commands << QStringList{"C", "--"} << "C" << QStringList{} << false
                                           << QStringLiteral("C のあとに、フォルダーかファイルを指定してください。");
            row("a command after -- is a path")
                << commands << QStringList{"--", "C", "a"} << QString() << QStringList{"C", "a"} << false << QString();
        }
    }
    void rules()
    {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        QFETCH(QStringList, paths);
        QFETCH(bool, help);
        QFETCH(QString, problem);
        const QString first = commands.front();
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^C$")), first);
        paths.replaceInStrings(QRegularExpression(QStringLiteral("^C$")), first);
        const CommandLine line = readCommandLine(arguments, commands);
        QCOMPARE(line.command, command.isEmpty() ? QString() : first);
        QCOMPARE(line.help, help);
        QCOMPARE(line.problem, QString(problem).replace(QStringLiteral("C のあと"), first + QStringLiteral(" のあと")));
        if (!help && problem.isEmpty())
            QCOMPARE(line.paths, paths);
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
