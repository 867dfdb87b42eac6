#include "CalibrationWriteBack.h"

#include "TapfitLog.h"

#include "CaliCommand.h"
#include "CoefficientCheck.h"
#include "PointErrors.h"
#include "padlink.h"
#include "CalibrationReport.h"
#include "ControllerIdentity.h"
#include "ExchangeFiles.h"
#include "InitialP.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Shows the progress display for the length of one write-back.
class ProgressScope
{
public:
    explicit ProgressScope(IInitialProgress *p) : m_p(p)
    {
        if (m_p)
            m_p->start("Updating , don't worry~", 250, 20);
    }
    ~ProgressScope()
    {
        if (m_p)
            m_p->finish();
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    IInitialProgress *m_p;
};

} // namespace

CalibrationWriteBack::CalibrationWriteBack()
    : m_solverPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("calsolve")))
{
}

QString CalibrationWriteBack::messageFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("Update FW OK !!!");
    case Outcome::NoData:
        return QStringLiteral("No Data !!!");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("Update FW FAIL !!!");
}

QString CalibrationWriteBack::messageFor(const Result &result)
{
    QString text = messageFor(result.outcome);
    if (result.outcome == Outcome::Failed && result.disconnected)
        text += QLatin1Char('\n') + notConnectedText();
    return text;
}

int CalibrationWriteBack::countPoints(const QString &targetFile)
{
    QFile file(targetFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QTextStream in(&file);
    int count = 0;
    while (!in.atEnd()) {
        double v = 0;
        in >> v;
        ++count;
        // A token that is not a number would never be consumed.
        if (in.status() != QTextStream::Ok && !in.atEnd())
            break;
    }
    return count;
}

bool CalibrationWriteBack::readResult(const QString &resultFile, Coefficients &out)
{
    const std::vector<double> values =
        exchange::readResultNumbers(QFile::encodeName(resultFile).toStdString(), out.size());
    if (values.size() != out.size())
        return false;
    std::copy(values.begin(), values.end(), out.begin());
    return true;
}

bool CalibrationWriteBack::runSolver(QString &detail)
{
    // What is read afterwards must be this run's result, not an earlier one.
    QFile::remove(QString::fromLatin1(exchange::kResult));
    if (QFile::exists(QString::fromLatin1(exchange::kResult))) {
        detail = QStringLiteral("the old result file could not be removed");
        return false;
    }

    QProcess solver;
    solver.setProgram(m_solverPath);
    solver.setArguments({});
    solver.setWorkingDirectory(QDir::currentPath());
    solver.setProcessChannelMode(QProcess::ForwardedChannels);
    solver.start(QIODevice::ReadWrite);
    if (!solver.waitForStarted(m_solverTimeoutMs)) {
        detail = QStringLiteral("the solver could not be started: ") + solver.errorString();
        return false;
    }
    // No input: it must not wait for Enter.
    solver.closeWriteChannel();
    if (!solver.waitForFinished(m_solverTimeoutMs)) {
        solver.kill();
        solver.waitForFinished(1000);
        detail = QStringLiteral("the solver did not finish in time");
        return false;
    }
    if (solver.exitStatus() != QProcess::NormalExit) {
        detail = QStringLiteral("the solver crashed");
        return false;
    }
    return true;
}

CalibrationWriteBack::Result CalibrationWriteBack::run(IInitialProgress *progress)
{
    Result result;
    result.points = countPoints(QString::fromLatin1(exchange::kTargetX));
    if (result.points < kMinimumPoints) {
        // Too few points for a fit: neither solver nor controller is touched.
        result.outcome = Outcome::NoData;
        result.detail = QStringLiteral("too few points");
        return result;
    }

    // A pair far off the others bends the whole fit: nothing is sent until
    // it is taken again.
    calreport::ReportInput points;
    std::string why;
    if (m_outlierPx > 0 && calreport::readExchangePoints(".", points, &why)) {
        const calreport::PointErrors errors =
            calreport::leaveOneOutErrors(points.pairs, points.screenW, points.screenH, m_outlierPx);
        if (errors.worstOutlier >= 0) {
            result.outcome = Outcome::Failed;
            result.refused = true;
            result.detail = QString::fromStdString(calreport::outlierLine(errors));
            printUpdateOutcome(false);
            return result;
        }
    }

    ProgressScope shown(progress);

    result.solverRan = runSolver(result.detail);
    Coefficients c{};
    if (!result.solverRan || !readResult(QString::fromLatin1(exchange::kResult), c)) {
        if (result.detail.isEmpty())
            result.detail = QStringLiteral("the solver wrote no result");
        printUpdateOutcome(false);
        result.outcome = Outcome::Failed;
        return result;
    }
    m_coefficients = c;
    result.coefficients = c;

    QString line = QStringLiteral("result :");
    for (int i = 0; i < 8; ++i)
        line += (i ? QStringLiteral(",") : QString()) + QString::number(c[i], 'g', 10);
    qCDebug(lcTapfit).noquote() << line;

    // Checked before anything is sent: on the screen the points were taken on.
    const double checkW = m_screenW > 0 ? m_screenW : points.screenW;
    const double checkH = m_screenH > 0 ? m_screenH : points.screenH;
    const CoefficientVerdict verdict = checkCoefficients(c.data(), int(checkW), int(checkH));
    if (!verdict.ok) {
        printUpdateOutcome(false);
        result.outcome = Outcome::Failed;
        result.refused = true;
        result.detail = QStringLiteral("coefficients refused, nothing sent: ") + QString::fromStdString(verdict.reason);
        std::fprintf(stderr, "tapfit: %s\n", qPrintable(result.detail));
        calreport::Header header{calreport::timeText(std::time(nullptr)), controllerIdentityText(),
                                 "NOT SENT: " + verdict.reason};
        calreport::writeCalibrationReport(".", header, c, &why);
        return result;
    }

    const int sent = writeCalibration(c.data());
    printUpdateOutcome(sent == 0);
    if (sent != 0) {
        result.outcome = Outcome::Failed;
        result.detail = QStringLiteral("the controller did not take the coefficients");
        if (sent == -1) {
            const int h = IO_OpenDevice(0);
            if (h == -1) {
                result.disconnected = true;
                result.detail = notConnectedText();
            } else {
                IO_CloseDevice(h);
            }
        }
        return result;
    }
    result.sent = true;
    result.outcome = Outcome::Ok;
    // The coefficients are in the controller; the report only describes
    // them, so nothing about it can change what was sent.
    result.reportWritten = calreport::writeCalibrationReport(
        ".", {calreport::timeText(std::time(nullptr)), controllerIdentityText(), {}}, c, &why);
    if (!result.reportWritten)
        qCDebug(lcTapfit).noquote() << "report not written:" << QString::fromStdString(why);
    return result;
}
