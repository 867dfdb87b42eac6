#include "touchtune_app/InterruptedCalibration.h"

#include "padstore/CalibrationJournal.h"
#include "touchtune_core/SiblingProgram.h"

#include <QProcess>

namespace touchtune {

namespace {
// Flags and calibration go back with one reset: a few seconds.
constexpr int kRepairTimeoutMs = 60000;
} // namespace

bool interruptedCalibrationLeft()
{
    std::string why;
    // Read only: no folder is created for this.
    const padstore::JournalStore store = padstore::JournalStore::userExisting(&why);
    for (const padstore::CalibrationJournal &j : store.list())
        if (!j.owner.running())
            return true;
    return false;
}

QString repairInterruptedCalibration(const QString &toolFolder)
{
    if (!interruptedCalibrationLeft())
        return QString();
    QProcess padctl;
    padctl.setProcessChannelMode(QProcess::MergedChannels);
    padctl.start(siblingProgram(QStringLiteral("padctl"), toolFolder), {QStringLiteral("calibration"), QStringLiteral("repair")});
    if (!padctl.waitForStarted())
        return QStringLiteral("A calibration run was interrupted; padctl could not be started to put the controller back.");
    if (!padctl.waitForFinished(kRepairTimeoutMs)) {
        padctl.kill();
        padctl.waitForFinished();
    }
    const QString said = QString::fromLocal8Bit(padctl.readAll()).trimmed();
    // "no interrupted calibration of this controller": another controller's.
    if (padctl.exitStatus() == QProcess::NormalExit && padctl.exitCode() == 0 && said.startsWith(QLatin1String("no interrupted")))
        return QString();
    return said;
}

} // namespace touchtune
