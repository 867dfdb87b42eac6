// Fuzz target: PJT_Setting.ini as tapfit reads it. The input is the file;
// the parameter store must read whatever it holds into values the screens
// can use, and say why when there is no target.
#include "tapfit_base/parameter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "tapfit_settings_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    check(dir.isValid());

    const QString path = dir.filePath(parameter::settingsFileName());
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    parameter *p = parameter::instance();
    p->reload(path);
    check(p->settingsFileFound());
    check(p->targetSet() == (p->targetXDivision() != 0 && p->targetYDivision() != 0));
    check(p->targetProblem().isEmpty() == (p->targetSet() && p->flagsUsable()));
    check(p->flagsUsable() == p->flagProblem().isEmpty());
    // A division is unset or puts three distinct columns on the screen.
    check(p->targetXDivision() == 0 || p->targetXDivision() >= parameter::kMinTargetDivision);
    check(p->targetYDivision() == 0 || p->targetYDivision() >= parameter::kMinTargetDivision);
    check(std::isfinite(p->outlierPx()) && p->outlierPx() >= 0);
    check(std::isfinite(p->verifyMaxPx()) && p->verifyMaxPx() >= 0);
    p->setScreenSize(1920, 1080);
    check(std::isfinite(parameter::scaled(p->targetPenWidth())));
    // The target position as the target screen computes it.
    if (p->targetSet()) {
        const double x = p->screenW() * p->targetXMultiple() / p->targetXDivision();
        const double y = p->screenH() * p->targetYMultiple() / p->targetYDivision();
        check(std::isfinite(x) && std::isfinite(y));
    }
    return 0;
}
