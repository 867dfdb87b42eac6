/*
 * Turns the program's arguments into a CommandLine and supplies the help and version texts. The
 * argc/argv form only converts to a QStringList and hands on to the list form, so both match
 * switches by the same rules.
 */
#include "touchtune_app/CommandLine.h"

#include "PadVersion.h"

namespace touchtune {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // A later --screen replaces an earlier one. The separate form takes the next argument
        // whatever it is and skips over it; as the last argument it has no value and is ignored.
        // "--screen=1" loses its first nine characters and leaves "1".
        if (a == QLatin1String("--mouse-touch"))
            result.mouseTouch = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            result.help = true;
        else if (a == QLatin1String("--version"))
            result.version = true;
        else if (a == QLatin1String("--screen") && i + 1 < arguments.size())
            result.screen = arguments.at(++i);
        else if (a.startsWith(QLatin1String("--screen=")))
            result.screen = a.mid(int(qstrlen("--screen=")));
    }
    return result;
}

CommandLine parseCommandLine(int argc, char **argv)
{
    QStringList args;
    // Decoded in the locale's encoding, so a monitor name outside ASCII survives.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return parseCommandLine(args);
}

QString helpText()
{
    return QStringLiteral(
        "Usage: touchtune [--mouse-touch] [--screen S] [--help] [--version]\n"
        "\n"
        "The controller's settings window: shows the attached controller, tunes\n"
        "its threshold and noise rejection, and starts tapfit for a\n"
        "calibration. Run it in a folder of its own: it writes the chips' firmware\n"
        "images and test.log there. See man touchtune.\n"
        "\n"
        "  --mouse-touch  handed on to tapfit when Calibrate starts it: mouse\n"
        "                 presses act as touches.\n"
        "  --screen S     handed on to tapfit: the monitor to calibrate on, by name,\n"
        "                 index or WxH+X+Y (see tapfit --help).\n"
        "  --help, -h     print this text and exit.\n"
        "  --version      print the version and exit.\n");
}

QString versionText()
{
    // PAD_VERSION_STRING has to be a string literal, as the compiler joins it with its neighbours.
    return QStringLiteral("touchtune " PAD_VERSION_STRING "\n");
}

} // namespace touchtune
