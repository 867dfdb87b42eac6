/*
 * Turns the command line into a TapfitOptions and holds the help and version texts. The argc/argv
 * form only converts the arguments and passes them to the list form, which walks them once and
 * records switches, values and an error text. Nothing is printed here and parsing does not stop at
 * an error: the caller looks at the error field afterwards.
 */
#include "tapfit_app/TapfitOptions.h"

#include "PadVersion.h"

TapfitOptions TapfitOptions::parse(const QStringList &arguments)
{
    TapfitOptions o;
    // arguments[0] is the program.
    for (int i = 1; i < arguments.size(); ++i) {
        // Refers to the list's element, not to the index, so it still names the switch after the
        // lambda has moved i on to the value.
        const QString &a = arguments.at(i);
        // Both "--screen X" and "--screen=X".
        const auto value = [&](const char *name, QString *out) {
            // Returns true when the argument is this switch, even if its value is missing, so that
            // the chain below stops there. "--screens" matches neither form and falls through.
            const QString n = QLatin1String(name);
            // For "--screen=1" the name has 8 characters, so the value starts at position 9 and is
            // "1".
            if (a.startsWith(n + QLatin1Char('='))) {
                *out = a.mid(n.size() + 1);
                return true;
            }
            if (a != n)
                return false;
            // The next argument is taken as the value whatever it looks like: "--screen --help"
            // selects a screen called "--help" and does not ask for help. As the last argument the
            // switch has no value and sets the error.
            if (i + 1 >= arguments.size())
                o.error = n + QStringLiteral(" needs a value");
            else
                *out = arguments.at(++i);
            return true;
        };
        QString mapping;
        if (value("--screen", &o.screen)) {
            if (o.screen.trimmed().isEmpty() && o.error.isEmpty())
                o.error = QStringLiteral("--screen needs a value");
        } else if (value("--mapping", &mapping)) {
            // With its value missing, mapping is still empty here; the test for an empty error
            // keeps "needs a value" from being replaced by the message about a wrong name.
            if (mapping == QLatin1String("desktop"))
                o.desktopMapping = true;
            else if (mapping != QLatin1String("monitor") && o.error.isEmpty())
                o.error = QStringLiteral("--mapping is monitor or desktop, not \"%1\"").arg(mapping);
        } else if (a == QLatin1String("--mouse-touch"))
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
    // Starts at 0 to keep the program's name in front, since the list form skips the first entry.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return parse(args);
}

QString TapfitOptions::helpText()
{
    // Ends with a newline of its own, because the caller prints it with fputs, which adds none.
    return QStringLiteral(
        "Usage: tapfit [--mouse-touch] [--screen NAME|INDEX|WxH+X+Y] [--mapping monitor|desktop]\n"
        "              [--help] [--version]\n"
        "\n"
        "Full-screen position calibration of the controller: touch anywhere to\n"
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
        "  --screen S     calibrate on monitor S: its name (xrandr --listmonitors),\n"
        "                 its index (0 first) or its geometry WxH+X+Y. Default: the\n"
        "                 Display/screen setting, else the monitor X maps the\n"
        "                 controller to, else the only monitor, else a chooser on\n"
        "                 every monitor (press its number or click it).\n"
        "  --mapping M    monitor (default): the calibration maps the controller onto\n"
        "                 its own monitor; map the controller there with\n"
        "                 xinput map-to-output CONTROLLER MONITOR. desktop: when X\n"
        "                 maps the controller across the whole desktop, calibrate\n"
        "                 the monitor's place inside it (breaks when the monitors\n"
        "                 are re-arranged).\n"
        "  --help, -h     print this text and exit.\n"
        "  --version      print the version and exit.\n");
}

QString TapfitOptions::versionText()
{
    // PAD_VERSION_STRING has to be a string literal: the compiler joins it with its neighbours
    // inside QStringLiteral.
    return QStringLiteral("tapfit " PAD_VERSION_STRING "\n");
}
