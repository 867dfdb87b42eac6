/*
 * Parses the switches, lets prepare() end the process early, with status 2 for a wrong switch,
 * otherwise runs.
 */
#include "tapfit_app/TapfitOptions.h"
#include "tapfit_app/TapfitProgram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const TapfitOptions options = TapfitOptions::parse(argc, argv);
    if (!TapfitProgram::prepare(options))
        return options.error.isEmpty() ? 0 : 2;
    QApplication app(argc, argv);
    return TapfitProgram::run(app, options);
}
