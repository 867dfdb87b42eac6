#include "CommandLine.h"

namespace touchtune {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--mouse-touch"))
            result.mouseTouch = true;
        else if (a == QLatin1String("--screen") && i + 1 < arguments.size())
            result.screen = arguments.at(++i);
        else if (a.startsWith(QLatin1String("--screen=")))
            result.screen = a.mid(int(qstrlen("--screen=")));
    }
    return result;
}

} // namespace touchtune
