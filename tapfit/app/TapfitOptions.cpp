#include "TapfitOptions.h"

#include "PadVersion.h"

TapfitOptions TapfitOptions::parse(const QStringList &arguments)
{
    TapfitOptions o;
    // arguments[0] is the program.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--mouse-touch"))
            o.mouseTouch = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a == QLatin1String("--version"))
            o.version = true;
    }
    return o;
}

TapfitOptions TapfitOptions::parse(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return parse(args);
}

QString TapfitOptions::helpText()
{
    return QStringLiteral(
        "Usage: tapfit [--mouse-touch] [--help] [--version]\n"
        "\n"
        "Full-screen position calibration of the touch controller: touch anywhere to\n"
        "begin, then each target as it lights up; EXIT writes the fitted calibration\n"
        "into the controller. Esc leaves for the function menu.\n"
        "\n"
        "Reads the first PJT_Setting.ini found beside the program, in\n"
        "$XDG_CONFIG_HOME/padsuite or in /etc/padsuite; writes pattern/ and reads\n"
        "output/ in the working directory (created when missing); runs calsolve\n"
        "beside the program. After a write-back, five crosses check the new\n"
        "calibration. See man tapfit.\n"
        "\n"
        "  --mouse-touch  let mouse presses, moves and releases act as a single touch\n"
        "                 point, to rehearse without a touch screen or drive the window\n"
        "                 from a script. Off by default: only touch events count.\n"
        "  --help, -h     print this text and exit.\n"
        "  --version      print the version and exit.\n");
}

QString TapfitOptions::versionText()
{
    return QStringLiteral("tapfit " PAD_VERSION_STRING "\n");
}
