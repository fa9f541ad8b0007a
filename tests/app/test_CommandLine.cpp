// The command line as the program reads it: every option, and the one line
// that each kind of bad input gets.
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Checks ParseCommandLine by giving it argument lists and comparing the CommandLine it returns.
// Most inputs are rows of this struct: the INSTANTIATE_TEST_SUITE_P table feeds them one at a time
// to Parses, which compares the fields of the result with the row. The plain tests after it cover
// what the rows have no field for: the kind of import, the origin of a password file and the full
// help text. No test shares state with another, so they can run in any order.
struct LineCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    QStringList arguments;  // after the program's name
    CommandLine::Outcome outcome;
    QString programDir;
    bool connect;
    bool headless;
    QString passwordFile;
    const char *messageHas;  // for Help, Version and Error
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as LineCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(CommandLineTest, Parses)
{
    const LineCase &c = GetParam();
    // The first entry takes the place of the program's own path, so a row lists only what follows
    // it.
    const CommandLine line = ParseCommandLine(QStringList{"/opt/x/bin/brainwick"} + c.arguments);
    EXPECT_EQ(line.outcome, c.outcome) << qPrintable(line.message);
    // The fields are compared on rejected lines too. MissingDir and StrayArgument expect false
    // although --headless or --connect was given, while ImportAndRun and ExportHtmlAndRun expect
    // true: there each option is well formed and only the combination is refused.
    EXPECT_EQ(line.programDir, c.programDir);
    EXPECT_EQ(line.connect, c.connect);
    EXPECT_EQ(line.headless, c.headless);
    EXPECT_EQ(line.passwordFile, c.passwordFile);
    if (c.outcome == CommandLine::Outcome::ExportHtml) {
        // Takes the second argument as the expected folder, so an ExportHtml row has to begin with
        // --export-html and its value as separate words: {"--export-html", "/var/www/t", ...}
        // expects "/var/www/t".
        EXPECT_EQ(line.exportDir, c.arguments.value(1));
    }
    // A substring is enough, so a long text can be recognised by one fragment, as HelpWins does
    // with "Exit codes:".
    EXPECT_TRUE(line.message.contains(QLatin1String(c.messageHas))) << qPrintable(line.message);
    if (c.outcome == CommandLine::Outcome::Error) {
        EXPECT_FALSE(line.message.contains(QLatin1Char('\n'))) << "one line";
        EXPECT_TRUE(line.message.endsWith(QLatin1String("(see brainwick --help)")));
    }
}

using O = CommandLine::Outcome;
// Values follow the field order of LineCase, and connect comes before headless: swapping the two
// still compiles. Some rows settle which rule wins: --help beats --connect, but an unknown option
// beside --help is still an error. The lambda at the end turns the row's name into the test's, as
// in Cases/CommandLineTest.Parses/HelpWins.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        LineCase{"Nothing", {}, O::Run, "", false, false, "", ""},
        LineCase{"Everything", {"--headless", "--connect", "--dir", "/srv/bot", "--password-file", "/run/pw"},
                 O::Run, "/srv/bot", true, true, "/run/pw", ""},
        LineCase{"EqualsForm", {"--dir=rel/dir", "--password-file=pw.txt"}, O::Run, "rel/dir", false, false,
                 "pw.txt", ""},
        LineCase{"HelpWithUnknownOption", {"--help", "--bogus"}, O::Error, "", false, false, "", "Unknown option 'bogus'"},
        LineCase{"HelpShort", {"-h"}, O::Help, "", false, false, "", "Usage: brainwick [options]\n"},
        LineCase{"HelpWins", {"--connect", "--help"}, O::Help, "", false, false, "", "Exit codes:"},
        LineCase{"Version", {"--version"}, O::Version, "", false, false, "", "brainwick 1.5"},
        LineCase{"UnknownOption", {"--reconnect-now"}, O::Error, "", false, false, "",
                 "Unknown option 'reconnect-now'."},
        LineCase{"MissingDir", {"--headless", "--dir"}, O::Error, "", false, false, "",
                 "Missing value after '--dir'."},
        LineCase{"EmptyDir", {"--dir="}, O::Error, "", false, false, "", "--dir needs a directory."},
        LineCase{"MissingPasswordFile", {"--password-file"}, O::Error, "", false, false, "",
                 "Missing value after '--password-file'."},
        LineCase{"StrayArgument", {"--connect", "config.ini"}, O::Error, "", false, false, "",
                 "Unexpected argument 'config.ini'."},
        LineCase{"Import", {"--import", "q.csv", "--set", "quiz", "--dir", "d"}, O::Import, "d", false, false, "", ""},
        LineCase{"ImportWithoutSet", {"--import", "q.csv"}, O::Error, "", false, false, "", "--import needs --set NAME."},
        LineCase{"SetWithoutImport", {"--set", "quiz"}, O::Error, "", false, false, "", "go with --import"},
        LineCase{"ImportAndRun", {"--import", "q.csv", "--set", "quiz", "--headless"}, O::Error, "", false, true, "",
                 "--import takes only"},
        LineCase{"ExportHtml", {"--export-html", "/var/www/t", "--dir", "d"}, O::ExportHtml, "d", false, false, "", ""},
        LineCase{"ExportHtmlEmpty", {"--export-html="}, O::Error, "", false, false, "", "--export-html needs a directory."},
        LineCase{"ExportHtmlAndRun", {"--export-html", "w", "--connect"}, O::Error, "", true, false, "",
                 "--export-html takes only --dir."},
        LineCase{"ExportHtmlAndImport", {"--export-html", "w", "--import", "q.csv", "--set", "x"}, O::Error, "", false,
                 false, "", "--export-html takes only --dir."}),
    [](const auto &info) { return info.param.name; });

TEST(CommandLineImport, AsScrambleReadsAWordList)
{
    // Without --as the import reads questions.
    EXPECT_EQ(ParseCommandLine({"brainwick", "--import", "q.csv", "--set", "quiz"}).importAs, ImportAs::Questions);
    // Both spellings must give the same kind, so a capital letter in the value does not matter.
    for (const char *kind : {"scramble", "Scramble"}) {
        const CommandLine line = ParseCommandLine({"brainwick", "--import", "w", "--as", kind, "--set", "w"});
        EXPECT_EQ(line.outcome, CommandLine::Outcome::Import) << qPrintable(line.message);
        EXPECT_EQ(line.importAs, ImportAs::Scramble);
    }
    const CommandLine unknown = ParseCommandLine({"brainwick", "--import", "w", "--as", "words", "--set", "w"});
    EXPECT_EQ(unknown.outcome, CommandLine::Outcome::Error);
    EXPECT_TRUE(unknown.message.startsWith("--as takes scramble, not 'words'.")) << qPrintable(unknown.message);
    // --as has nothing to act on without --import, so it is refused alone, just as --set is in the
    // table above.
    EXPECT_EQ(ParseCommandLine({"brainwick", "--as", "scramble"}).outcome, CommandLine::Outcome::Error);
}

// --password-file-origin only names a file: the password file must be given.
TEST(CommandLineOrigin, NamesTheFileAPasswordFileWasCopiedFrom)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString origin;
        const char *error;  // empty: parsed
    };
    // The origin is compared only in rows that parse. WithImport gives a complete pair of password
    // options, so what gets it refused is the import beside them.
    const Case cases[] = {
        {"WithPasswordFile", {"--password-file", "/run/c/password", "--password-file-origin", "/home/op/pw"},
         "/home/op/pw", ""},
        {"Alone", {"--password-file-origin", "/home/op/pw"}, "", "--password-file-origin goes with --password-file."},
        {"Empty", {"--password-file", "pw", "--password-file-origin="}, "", "--password-file-origin needs a file."},
        {"WithImport", {"--import", "q.csv", "--set", "x", "--password-file", "pw", "--password-file-origin", "o"},
         "", "--import takes only"},
    };
    for (const Case &c : cases) {
        // All rows run inside one test, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(QStringList{"brainwick"} + c.arguments);
        if (*c.error) {
            EXPECT_EQ(line.outcome, CommandLine::Outcome::Error);
            // Only the start is compared, because an error message ends with the pointer to
            // --help.
            EXPECT_TRUE(line.message.startsWith(QLatin1String(c.error))) << qPrintable(line.message);
        } else {
            EXPECT_EQ(line.outcome, CommandLine::Outcome::Run) << qPrintable(line.message);
            EXPECT_EQ(line.passwordOrigin, c.origin);
        }
    }
}

// The help names the program the same way however it was started, and
// lists every option and exit code.
TEST(CommandLineHelp, IsTheSameForEveryStartAndListsEverything)
{
    const QString help = ParseCommandLine({"brainwick", "--help"}).message;
    EXPECT_EQ(ParseCommandLine({"/usr/local/bin/brainwick", "--help"}).message, help);
    // Each piece is sought as it is printed, with the value's name in angle brackets or the indent
    // before an exit code, so a changed layout fails here as well as a lost entry.
    for (const char *part : {"--dir <DIR>", "--connect", "--headless", "--password-file <FILE>", "--version",
                             "--import <FILE>", "--set <NAME>", "--as <KIND>", "--replace",
                             "  0  ended normally", "  1  could not start", "  2  bad command line"})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
}

} // namespace
