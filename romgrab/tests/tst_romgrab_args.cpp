// romgrab's command line as a table: argument list -> printed lines,
// settings and outcome.
#include "romgrab_core/RomgrabArgs.h"

#include <QtTest>

namespace {

// This text also marks the end of the first pass: commandLines() compares the line at index
// firstPassLines with it. A change to the parser's wording has to be made here too.
const char *const kWarning = "WARNING! The bin file generated from romgrab should NOT use as RomWrite input file "
                             "directly. It maybe cause Calibrate problem.\n\n";

RomgrabEnvironment environment()
{
    RomgrabEnvironment env;
    env.programPath = "/opt/pad/bin/romgrab";
    env.libraryPath = "/opt/pad/bin/libpadlink.so";
    env.libraryVersion = {2, 0, 1, 7};
    return env;
}

// "@" stands for the lines printed between the passes.
QStringList expand(const QStringList &lines)
{
    // One "@" grows into three entries, the warning, the version line and a lone newline, because
    // the parser returns them as separate lines. A list of "Strict on!\n" and "@" thus becomes
    // four entries.
    QStringList out;
    for (const QString &l : lines) {
        if (l == "@")
            out << kWarning << "/romgrab Version : 1.3.19.424\n" << "\n";
        else
            out << l;
    }
    return out;
}

// Flattens the settings into one string, so that a table cell can hold them and a mismatch shows
// all the fields together. The address is padded to eight lower case hexadecimal digits without
// 0x. The slave is decimal, so kNoSlave reads 65535.
QString settingsText(const RomgrabSettings &s)
{
    return QString("file=%1 addr=%2 size=%3 slave=%4 verbose=%5 retry=%6 delay=%7")
        .arg(QString::fromStdString(s.fileName))
        .arg(s.address, 8, 16, QChar('0'))
        .arg(s.size)
        .arg(s.slave)
        .arg(s.verbose)
        .arg(s.retryLimit)
        .arg(s.switchDelay);
}

// Expected when no option changes a setting, and also when an option fails to parse and the old
// value stays. It mirrors the initializers in RomgrabSettings and has to follow them.
const QString kDefaults = "file=dump.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=3 delay=0";

} // namespace

// Feeds argument lists to the parser and looks only at the RomgrabCommand it returns, so no
// controller is needed. Qt Test runs a slot with the _data suffix first to fill the table, then
// calls its partner once for each row.
class TestRomgrabArgs : public QObject
{
    Q_OBJECT

private slots:
    void commandLines_data()
    {
        // The order and types of the columns must match the values streamed into each row, and
        // commandLines() fetches them by these names. The action numbers are the RomgrabAction
        // enumerators in declaration order, Dump 0, Exit 1, Refuse 2, so reordering that enum
        // breaks the table.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("action"); // 0 dump, 1 exit 0, 2 refuse -1

        // Shared by the rows that end in the usage text, whether it was asked for or follows a
        // refusal. Each entry is one element of the command's lines, so the split between entries
        // is tested along with the wording.
        const QStringList usage{
            "\nUsage: romgrab [filename] [/s<SLAVE_ID>] [/a<address>] [/z<size>] [/lNN] [/v] [/h]\n",
            "  filename: firmware filename. Default: dump.bin\n",
            "  /s<SLAVE_ID>: set slave index\n",
            "  /a<address>:  set dump address\n",
            "  /z<size>: set dump size\n",
            "  /lNN:  set verbose level represented in 2-digit number, ex:/l2. Default: 1\n",
            "  /v:    show version\n",
            "  /h:    show tips of all available options\n"};

        QTest::newRow("no arguments") << QStringList{} << QStringList{"@"} << kDefaults << 0;
        QTest::newRow("master image") << QStringList{"fw_M.bin"}
                                      << QStringList{"@", "Set dump filename: fw_M.bin\n"}
                                      << "file=fw_M.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=3 delay=0"
                                      << 0;
        // Slave, address, size and file name are read in the second pass, so their lines come
        // after "@" and keep the order of the arguments.
        QTest::newRow("slave image") << QStringList{"/s5", "fw_S0.bin"}
                                     << QStringList{"@", "Set slave index = 5\n", "Set dump filename: fw_S0.bin\n"}
                                     << "file=fw_S0.bin addr=a0000000 size=65536 slave=5 verbose=0 retry=3 delay=0"
                                     << 0;
        QTest::newRow("upper case S") << QStringList{"/S8"} << QStringList{"@", "Set slave index = 8\n"}
                                      << "file=dump.bin addr=a0000000 size=65536 slave=8 verbose=0 retry=3 delay=0"
                                      << 0;
        // The address may be typed in upper case without a prefix. It is echoed in lower case with
        // 0x.
        QTest::newRow("parameter block") << QStringList{"/aA000C000", "/z4096"}
                                         << QStringList{"@", "Set dump address = 0xa000c000\n",
                                                        "Set dump size = 4096\n"}
                                         << "file=dump.bin addr=a000c000 size=4096 slave=65535 verbose=0 retry=3 "
                                            "delay=0"
                                         << 0;
        QTest::newRow("hex with 0x, lower case letter") << QStringList{"/A0x5000001f"}
                                                        << QStringList{"@", "Set dump address = 0x5000001f\n"}
                                                        << "file=dump.bin addr=5000001f size=65536 slave=65535 "
                                                           "verbose=0 retry=3 delay=0"
                                                        << 0;
        // A value that does not parse ends with the usage text, nothing dumped.
        QTest::newRow("address that does not convert")
            << QStringList{"/aZZ"} << (QStringList{"@", "Get hexadecimal value failed!\n"} + usage) << kDefaults << 2;
        QTest::newRow("address with junk after it")
            << QStringList{"/aA000C000x"} << (QStringList{"@", "Get hexadecimal value failed!\n"} + usage)
            << kDefaults << 2;
        // 1A000C000 needs 33 bits. It must be refused, since cutting it to 32 bits would give the
        // plausible address a000c000.
        QTest::newRow("address of nine digits")
            << QStringList{"/a1A000C000"} << (QStringList{"@", "Get hexadecimal value failed!\n"} + usage)
            << kDefaults << 2;
        QTest::newRow("address empty") << QStringList{"/a"}
                                       << (QStringList{"@", "Get hexadecimal value failed!\n"} + usage) << kDefaults
                                       << 2;
        QTest::newRow("slave not a number") << QStringList{"/sx", "fw_S0.bin"}
                                            << (QStringList{"@", "Get decimal value failed!\n"} + usage)
                                            << kDefaults << 2;
        QTest::newRow("slave with junk after it")
            << QStringList{"/s5x", "fw_S0.bin"} << (QStringList{"@", "Get decimal value failed!\n"} + usage)
            << kDefaults << 2;
        // Wrapped to 16 bits, -1 would become 65535, which is kNoSlave, and the dump would go
        // ahead as if no slave had been named.
        QTest::newRow("slave negative") << QStringList{"/s-1", "fw_S0.bin"}
                                        << (QStringList{"@", "Get decimal value failed!\n"} + usage) << kDefaults
                                        << 2;
        // Settings read before the failure stay in the result, so the slave is 6. Reading ends at
        // the bad /s: fw_S1.bin is not taken and the file remains dump.bin.
        QTest::newRow("slave empty") << QStringList{"/s6", "/s", "fw_S1.bin"}
                                     << (QStringList{"@", "Set slave index = 6\n", "Get decimal value failed!\n"}
                                         + usage)
                                     << "file=dump.bin addr=a0000000 size=65536 slave=6 verbose=0 retry=3 delay=0"
                                     << 2;
        // An empty value is treated differently from one option to the next. Here it keeps the
        // limit of 3 without a failure line, while an empty /s or /a refuses the whole command.
        QTest::newRow("retry limit empty keeps it") << QStringList{"/-rb"}
                                                    << QStringList{"/rb is on. set retry Block to 3.\n", "@"}
                                                    << kDefaults << 0;
        // 65541 is 65536 + 5, so a cast to 16 bits would turn it into the valid slave 5.
        QTest::newRow("slave beyond 16 bits is not wrapped")
            << QStringList{"/s65541"} << (QStringList{"@", "Get decimal value failed!\n"} + usage) << kDefaults << 2;
        // The length is limited as well as the value: nine digits are refused although they amount
        // to 5, while the eight digits of the next row give 7.
        QTest::newRow("slave of more than eight digits")
            << QStringList{"/s000000005"} << (QStringList{"@", "Get decimal value failed!\n"} + usage) << kDefaults
            << 2;
        QTest::newRow("slave eight digits") << QStringList{"/s00000007"} << QStringList{"@", "Set slave index = 7\n"}
                                            << "file=dump.bin addr=a0000000 size=65536 slave=7 verbose=0 retry=3 "
                                               "delay=0"
                                            << 0;
        // Only the slave chips 5..8 can be chosen; standard error says so.
        for (const char *v : {"0", "4", "9", "65535"})
            QTest::newRow(qPrintable(QString("slave %1 not valid").arg(v)))
                << QStringList{QString("/s") + v, "fw_S0.bin"} << (QStringList{"@"} + usage)
                << QString("file=dump.bin addr=a0000000 size=65536 slave=%1 verbose=0 retry=3 delay=0").arg(v) << 2;
        // A bare /l means level 1, which is not the same as leaving the option out, where the
        // level stays 0.
        QTest::newRow("verbose without digits") << QStringList{"/l"}
                                                << QStringList{"Set verbose level = 1\n", "@"}
                                                << "file=dump.bin addr=a0000000 size=65536 slave=65535 verbose=1 "
                                                   "retry=3 delay=0"
                                                << 0;
        // The verbosity line comes first although the file name is the earlier argument, because
        // /l is read in the first pass and file names in the second.
        QTest::newRow("verbose two digits") << QStringList{"fw.bin", "/l07"}
                                            << QStringList{"Set verbose level = 7\n", "@", "Set dump filename: fw.bin\n"}
                                            << "file=fw.bin addr=a0000000 size=65536 slave=65535 verbose=7 retry=3 "
                                               "delay=0"
                                            << 0;
        // Digits after the second are dropped without a refusal, so /L123 gives 12 and the dump
        // goes on.
        QTest::newRow("verbose at most two digits") << QStringList{"/L123"}
                                                    << QStringList{"Set verbose level = 12\n", "@"}
                                                    << "file=dump.bin addr=a0000000 size=65536 slave=65535 "
                                                       "verbose=12 retry=3 delay=0"
                                                    << 0;
        // RomgrabSettings has no field for this option, so the printed line is the one effect the
        // row can check. In upper case, as in the next row, even that line is absent.
        QTest::newRow("strict") << QStringList{"/-strict"} << QStringList{"Strict on!\n", "@"} << kDefaults << 0;
        QTest::newRow("strict is lower case only") << QStringList{"/-STRICT"} << QStringList{"@"} << kDefaults << 0;
        QTest::newRow("retry limit") << QStringList{"/-rb5"}
                                     << QStringList{"/rb is on. set retry Block to 5.\n", "@"}
                                     << "file=dump.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=5 "
                                        "delay=0"
                                     << 0;
        QTest::newRow("retry limit upper case") << QStringList{"/-RB5"}
                                                << QStringList{"/rb is on. set retry Block to 5.\n", "@"}
                                                << "file=dump.bin addr=a0000000 size=65536 slave=65535 verbose=0 "
                                                   "retry=5 delay=0"
                                                << 0;
        // A retry limit or delay that does not parse keeps the value before
        // it, and the dump goes on.
        QTest::newRow("retry limit bad keeps the default")
            << QStringList{"/-rb5x", "/s5"}
            << QStringList{"Get decimal value failed!\n", "/rb is on. set retry Block to 3.\n", "@",
                           "Set slave index = 5\n"}
            << "file=dump.bin addr=a0000000 size=65536 slave=5 verbose=0 retry=3 delay=0" << 0;
        // The bad value falls back to the 7 set just before, not to the default 3. The "is on"
        // line is still printed after the failure line, with the value that was kept.
        QTest::newRow("retry limit bad keeps the one before")
            << QStringList{"/-rb7", "/-RB-1"}
            << QStringList{"/rb is on. set retry Block to 7.\n", "Get decimal value failed!\n",
                           "/rb is on. set retry Block to 7.\n", "@"}
            << "file=dump.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=7 delay=0" << 0;
        // Wrapped to 16 bits, 65536 would be 0, which is also the default. The settings alone
        // could not tell a refusal from a wrap, so the failure line is what proves it.
        QTest::newRow("switch delay beyond 16 bits")
            << QStringList{"/chmodedelay65536"}
            << QStringList{"Get decimal value failed!\n", "/chmodedelay is on. set delay to 0.\n", "@"} << kDefaults
            << 0;
        // A first delay of 20 makes the kept value visible, which the default 0 in the row above
        // cannot do. The file name after the bad value is still read.
        QTest::newRow("switch delay bad keeps the one before")
            << QStringList{"/chmodedelay20", "/chmodedelayx", "fw.bin"}
            << QStringList{"/chmodedelay is on. set delay to 20.\n", "Get decimal value failed!\n",
                           "/chmodedelay is on. set delay to 20.\n", "@", "Set dump filename: fw.bin\n"}
            << "file=fw.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=3 delay=20" << 0;
        QTest::newRow("switch delay") << QStringList{"/chmodedelay20"}
                                      << QStringList{"/chmodedelay is on. set delay to 20.\n", "@"}
                                      << "file=dump.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=3 "
                                         "delay=20"
                                      << 0;
        // Unlike /-rb, this option is matched in lower case only. The upper case form counts as
        // unknown, so no delay is set and the dump still goes ahead.
        QTest::newRow("switch delay is lower case only") << QStringList{"/CHMODEDELAY20"} << QStringList{"@"}
                                                         << kDefaults << 0;
        // The arguments are walked twice. /-rb2, /l3 and /-strict print in the first pass in their
        // own order, and /s5, though it stands first, prints only after the block between the
        // passes.
        QTest::newRow("first pass before second") << QStringList{"/s5", "/-rb2", "/l3", "/-strict"}
                                                  << QStringList{"/rb is on. set retry Block to 2.\n",
                                                                 "Set verbose level = 3\n", "Strict on!\n", "@",
                                                                 "Set slave index = 5\n"}
                                                  << "file=dump.bin addr=a0000000 size=65536 slave=5 verbose=3 "
                                                     "retry=2 delay=0"
                                                  << 0;
        // Each name prints its own line as it is read, and the later one replaces the earlier in
        // the settings.
        QTest::newRow("last file name wins") << QStringList{"a.bin", "b.bin"}
                                             << QStringList{"@", "Set dump filename: a.bin\n",
                                                            "Set dump filename: b.bin\n"}
                                             << "file=b.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=3 "
                                                "delay=0"
                                             << 0;
        QTest::newRow("relative path with dot") << QStringList{"./out/fw_M.bin"}
                                                << QStringList{"@", "Set dump filename: ./out/fw_M.bin\n"}
                                                << "file=./out/fw_M.bin addr=a0000000 size=65536 slave=65535 "
                                                   "verbose=0 retry=3 delay=0"
                                                << 0;
        // 600 letters and ".bin" make 604 characters, which shows that a name of this length is
        // neither cut nor refused.
        const QString longName = QString(600, 'n') + ".bin";
        QTest::newRow("long file name") << QStringList{longName}
                                        << QStringList{"@", "Set dump filename: " + longName + "\n"}
                                        << "file=" + longName + " addr=a0000000 size=65536 slave=65535 verbose=0 "
                                                                "retry=3 delay=0"
                                        << 0;
        // A '/' after the first character makes a path, not an option.
        QTest::newRow("absolute path") << QStringList{"/srv/dumps/m.bin"}
                                       << QStringList{"@", "Set dump filename: /srv/dumps/m.bin\n"}
                                       << "file=/srv/dumps/m.bin addr=a0000000 size=65536 slave=65535 verbose=0 "
                                          "retry=3 delay=0"
                                       << 0;
        // The path begins like the /l option. Its second slash must make it a path in both passes:
        // no verbosity line appears before the block, verbose stays 0, and the /s6 after it is
        // still read.
        QTest::newRow("absolute path under /lib is no verbosity") << QStringList{"/lib/fw.bin", "/s6"}
                                                          << QStringList{"@", "Set dump filename: /lib/fw.bin\n",
                                                                         "Set slave index = 6\n"}
                                                          << "file=/lib/fw.bin addr=a0000000 size=65536 slave=6 "
                                                             "verbose=0 retry=3 delay=0"
                                                          << 0;
        // An argument starting with '-' is never a file name.
        QTest::newRow("--help") << QStringList{"--help"} << (QStringList{"@"} + usage) << kDefaults << 1;
        // What came before the request is kept, so the file name is printed and stored, but the
        // action is Exit and nothing is dumped.
        QTest::newRow("-h") << QStringList{"fw.bin", "-h"}
                            << (QStringList{"@", "Set dump filename: fw.bin\n"} + usage)
                            << "file=fw.bin addr=a0000000 size=65536 slave=65535 verbose=0 retry=3 delay=0" << 1;
        // The dash form gives the library's version, and the name in that line has no leading
        // slash, unlike the program's line in the block above it.
        QTest::newRow("--version") << QStringList{"--version"}
                                   << QStringList{"@", "libpadlink.so Version : 2.0.1.7\n"} << kDefaults << 1;
        // Reading stops at the unknown option, so fw.bin is not taken as the file name and the
        // defaults remain.
        QTest::newRow("unknown dash option") << QStringList{"-o", "fw.bin"} << (QStringList{"@"} + usage) << kDefaults
                                             << 2;
        // Many tools take a lone dash for standard output. Here it is refused like an unknown dash
        // option.
        QTest::newRow("lone dash") << QStringList{"-"} << (QStringList{"@"} + usage) << kDefaults << 2;
        // Unknown slash options are skipped and the dump goes on, while unknown dash options
        // refuse. The skipped ones leave no trace in the lines; errorsNamed() checks that they are
        // named elsewhere.
        QTest::newRow("unknown options ignored") << QStringList{"/x", "/", "/-foo"} << QStringList{"@"} << kDefaults
                                                 << 0;
        QTest::newRow("usage") << QStringList{"/h"} << (QStringList{"@"} + usage) << kDefaults << 1;
        // /H ends the reading, so the size of 100 is kept but the slave and the file name after it
        // are not.
        QTest::newRow("size then usage, rest not read")
            << QStringList{"/z100", "/H", "/s5", "fw.bin"} << (QStringList{"@", "Set dump size = 100\n"} + usage)
            << "file=dump.bin addr=a0000000 size=100 slave=65535 verbose=0 retry=3 delay=0" << 1;
        // /v ends the reading too: the /h after it adds no usage text.
        QTest::newRow("library version") << QStringList{"/s5", "/v", "/h"}
                                         << QStringList{"@", "Set slave index = 5\n",
                                                        "libpadlink.so Version : 2.0.1.7\n"}
                                         << "file=dump.bin addr=a0000000 size=65536 slave=5 verbose=0 retry=3 "
                                            "delay=0"
                                         << 1;
        // This row and the next hold the two ends of the accepted range, 1 and 16 * 1024 * 1024 =
        // 16777216. The rows for 0 and 16777217 further down are the first values outside it.
        QTest::newRow("size 1") << QStringList{"/z1"} << QStringList{"@", "Set dump size = 1\n"}
                                << "file=dump.bin addr=a0000000 size=1 slave=65535 verbose=0 retry=3 delay=0" << 0;
        QTest::newRow("size 16 MiB") << QStringList{"/z16777216"} << QStringList{"@", "Set dump size = 16777216\n"}
                                     << "file=dump.bin addr=a0000000 size=16777216 slave=65535 verbose=0 retry=3 "
                                        "delay=0"
                                     << 0;
        QTest::newRow("size that does not convert") << QStringList{"/zabc"}
                                                    << (QStringList{"@", "Get decimal value failed!\n"} + usage)
                                                    << kDefaults << 2;
        QTest::newRow("size with junk after it") << QStringList{"/z4096k"}
                                                 << (QStringList{"@", "Get decimal value failed!\n"} + usage)
                                                 << kDefaults << 2;
        // A size that converts but is out of range is handled apart from one that does not parse.
        // It is stored and echoed first, then refused with a message giving the range in place of
        // the usage text.
        QTest::newRow("size zero")
            << QStringList{"/z0"}
            << QStringList{"@", "Set dump size = 0\n", "Dump size 0 is out of range: give 1 to 16777216 bytes.\n"}
            << "file=dump.bin addr=a0000000 size=0 slave=65535 verbose=0 retry=3 delay=0" << 2;
        // The size is held in a signed type, so -5 reaches the message as typed and not as a huge
        // positive number.
        QTest::newRow("size negative")
            << QStringList{"/z-5"}
            << QStringList{"@", "Set dump size = -5\n", "Dump size -5 is out of range: give 1 to 16777216 bytes.\n"}
            << "file=dump.bin addr=a0000000 size=-5 slave=65535 verbose=0 retry=3 delay=0" << 2;
        QTest::newRow("size too large")
            << QStringList{"/z16777217"}
            << QStringList{"@", "Set dump size = 16777217\n",
                           "Dump size 16777217 is out of range: give 1 to 16777216 bytes.\n"}
            << "file=dump.bin addr=a0000000 size=16777217 slave=65535 verbose=0 retry=3 delay=0" << 2;
        // 4294967297 is 2 to the power of 32, plus 1. Cut to 32 bits it would be 1, a valid size,
        // and a single byte would be dumped.
        QTest::newRow("size beyond 32 bits is not wrapped")
            << QStringList{"/z4294967297"}
            << QStringList{"@", "Set dump size = 4294967297\n",
                           "Dump size 4294967297 is out of range: give 1 to 16777216 bytes.\n"}
            << "file=dump.bin addr=a0000000 size=4294967297 slave=65535 verbose=0 retry=3 delay=0" << 2;
        // The range message is missing here, so the check has to wait until the arguments have
        // been read. A request for the usage text then wins over a bad size, and the action is
        // Exit.
        QTest::newRow("bad size, but usage asked") << QStringList{"/z0", "/h"}
                                                   << (QStringList{"@", "Set dump size = 0\n"} + usage)
                                                   << "file=dump.bin addr=a0000000 size=0 slave=65535 verbose=0 "
                                                      "retry=3 delay=0"
                                                   << 1;
    }
    void commandLines()
    {
        // QFETCH finds a column by the variable's name and checks its type, so these must agree
        // with the addColumn calls.
        QFETCH(QStringList, args);
        QFETCH(QStringList, lines);
        QFETCH(QString, settings);
        QFETCH(int, action);

        std::vector<std::string> argv;
        for (const QString &a : args)
            argv.push_back(a.toStdString());
        // The list holds no program path, just as main() leaves out argv[0] before it calls the
        // parser.
        const RomgrabCommand cmd = parseRomgrabCommandLine(argv, environment());
        QStringList got;
        for (const std::string &l : cmd.lines)
            got << QString::fromStdString(l);
        // QCOMPARE leaves the slot on a mismatch, so the settings and the action are compared only
        // once the printed lines agree.
        QCOMPARE(got, expand(lines));
        QCOMPARE(settingsText(cmd.settings), settings);
        QCOMPARE(int(cmd.action), action);
        // Only a refusal carries -1. A dump still has 0 here, because its real status is known
        // only after runRomgrabDump() has run.
        QCOMPARE(cmd.exitStatus, action == 2 ? -1 : 0);
        // The first pass ends where the warning starts.
        QCOMPARE(QString::fromStdString(cmd.lines[cmd.firstPassLines]), QString(kWarning));
    }

    // What is not understood is named on standard error.
    void errorsNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("errors");
        // Valid options from both passes and a file name together must leave the error list empty.
        QTest::newRow("none") << QStringList{"/s5", "fw_S0.bin", "/-strict", "/l2", "/-rb4", "/chmodedelay3"}
                              << QStringList{};
        // The messages follow the order of the arguments. "ignored" at the end tells the user that
        // the dump still goes on; the dash option in the next row refuses, and its message lacks
        // that word.
        QTest::newRow("unknown options ignored") << QStringList{"/x", "/", "/-STRICT"}
                                                 << QStringList{"romgrab: unknown option /x ignored\n",
                                                                "romgrab: unknown option / ignored\n",
                                                                "romgrab: unknown option /-STRICT ignored\n"};
        QTest::newRow("unknown dash option") << QStringList{"--hlep"}
                                             << QStringList{"romgrab: unknown option --hlep\n"};
        // Every /s refusal says the one thing the option takes.
        for (const char *arg : {"/s5x", "/s", "/s4", "/s65536"})
            QTest::newRow(qPrintable(QString("bad slave %1").arg(arg)))
                << QStringList{arg}
                << QStringList{QString("romgrab: %1: the value must be a slave index from 5 to 8 (the slave chips); "
                                       "nothing dumped\n")
                                   .arg(arg)};
        // The dump goes on with the old limit, so the failure is reported only among the ordinary
        // lines, as the retry rows of commandLines_data() show.
        QTest::newRow("bad retry limit is no error") << QStringList{"/-rb-1"} << QStringList{};
        QTest::newRow("bad address") << QStringList{"/axyz"}
                                     << QStringList{"romgrab: /axyz: the value must be one to eight hexadecimal "
                                                    "digits; nothing dumped\n"};
    }
    void errorsNamed()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, errors);
        std::vector<std::string> argv;
        for (const QString &a : args)
            argv.push_back(a.toStdString());
        QStringList got;
        // The loop binds to a data member of the returned temporary, which keeps the whole command
        // alive until the loop ends. If errors became a function returning a reference, that would
        // no longer hold before C++23, and the result would need a named variable.
        for (const std::string &e : parseRomgrabCommandLine(argv, environment()).errors)
            got << QString::fromStdString(e);
        QCOMPARE(got, errors);
    }

    void versionLineNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        // The slash itself stays part of the name, so an absolute and a relative path to the same
        // program give the same line.
        QTest::newRow("absolute") << "/usr/bin/romgrab" << "/romgrab Version : 1.3.19.424\n";
        QTest::newRow("relative") << "./romgrab" << "/romgrab Version : 1.3.19.424\n";
        // With no slash to start from, the whole path is the name, and the line has no leading
        // slash.
        QTest::newRow("bare") << "romgrab" << "romgrab Version : 1.3.19.424\n";
        QTest::newRow("installed name") << "AUXEXE/Taskdock.dll" << "/Taskdock.dll Version : 1.3.19.424\n";
        // An empty path leaves the name empty, so the line begins with the space that follows it.
        QTest::newRow("empty") << "" << " Version : 1.3.19.424\n";
    }
    void versionLineNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        // kRomgrabVersion comes from the build, while the rows spell out 1.3.19.424. A new suite
        // version therefore needs new text here and in expand().
        QCOMPARE(QString::fromStdString(romgrabVersionLine(path.toStdString(), kRomgrabVersion)), line);
    }

    // With an empty library path the version line still needs a name, and the parser must fall
    // back to libpadlink.so. The numbers still come from the environment.
    void libraryNotFound()
    {
        RomgrabEnvironment env = environment();
        env.libraryPath.clear();
        const RomgrabCommand cmd = parseRomgrabCommandLine({"/v"}, env);
        // /v ends the reading, so its line is the last one and back() finds it.
        QCOMPARE(cmd.lines.back(), std::string("libpadlink.so Version : 2.0.1.7\n"));
    }
};

// No window is used, so this main function creates no GUI application and the test runs without a
// display. The include below it is needed because a class with Q_OBJECT is defined in a source
// file.
QTEST_GUILESS_MAIN(TestRomgrabArgs)
#include "tst_romgrab_args.moc"
