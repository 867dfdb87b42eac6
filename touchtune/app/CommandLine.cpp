#include "CommandLine.h"

namespace touchtune {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--mouse-touch"))
            result.mouseTouch = true;
    }
    return result;
}

} // namespace touchtune
