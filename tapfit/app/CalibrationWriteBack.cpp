/*
 * Fits coefficients to the recorded touch points and writes them to the controller. run() passes
 * its gates in a fixed order: point count, outliers, solver, coefficient check, write; a gate that
 * fails ends the run with the reason in the Result, and the report comes last. The steps hand data
 * on through files named relative to the current directory, so that must be the folder holding the
 * point files. When the fit space is not the identity, the solver works on converted copies in a
 * temporary folder and its result is copied back.
 */
#include "tapfit_app/CalibrationWriteBack.h"

#include "tapfit_base/TapfitLog.h"

#include "calib/CoefficientCheck.h"
#include "calib/ExchangeFiles.h"
#include "calib/WriteResult.h"
#include "padlink.h"
#include "padlink_ops/CaliCommand.h"
#include "tapfit_app/ControllerIdentity.h"
#include "tapfit_base/SafeFile.h"
#include "tapfit_controller/InitialP.h"
#include "tapfit_report/CalibrationReport.h"
#include "tapfit_report/PointErrors.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QTemporaryDir>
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
    // A null pointer is allowed and makes both calls no-ops. The display is not owned, so it must
    // outlive this object.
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
    // A copy would call finish() a second time for one start().
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    IInitialProgress *m_p;
};

// W and H serve only the conversion to pixel space. For an identity space, or when the conversion
// fails, hasPixelCoefficients is not set. Building the header also opens and closes the
// controller, through controllerIdentityText().
calreport::Header reportHeader(const FitSpace &space, const QStringList &lines,
                               const CalibrationWriteBack::Coefficients &c, double W, double H)
{
    calreport::Header h;
    h.time = calreport::timeText(std::time(nullptr));
    h.controller = controllerIdentityText();
    for (const QString &l : lines)
        h.display.push_back(l.toStdString());
    // Residuals are measured on the monitor: coefficients fitted on the
    // device's counts are turned into their pixel-space equivalent.
    if (!space.isIdentity() && space.pixelCoefficients(c.data(), W, H, h.pixelCoefficients.data()))
        h.hasPixelCoefficients = true;
    return h;
}

} // namespace

// The solver is expected beside the tapfit executable, whatever the current directory is.
// applicationDirPath() needs the application object to exist first.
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
    // Falls to the failure text below the switch. Without a default label the compiler can warn
    // about an outcome added later.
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

// A file that cannot be opened gives 0, the same as an empty one.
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

// Succeeds only if the reader returns as many numbers as Coefficients holds; otherwise out is left
// untouched.
bool CalibrationWriteBack::readResult(const QString &resultFile, Coefficients &out)
{
    const std::vector<double> values =
        calib::exchange::readResultNumbers(QFile::encodeName(resultFile).toStdString(), out.size());
    if (values.size() != out.size())
        return false;
    std::copy(values.begin(), values.end(), out.begin());
    return true;
}

// True means only that the solver ended without crashing: its exit code is not looked at, so
// callers must still check the result file. The call blocks, and the time limit applies to
// starting and to finishing separately. With a limit of 5000 ms it can take about 10 s, plus up to
// one more after a kill.
bool CalibrationWriteBack::runSolver(const QString &folder, QString &detail)
{
    // What is read afterwards must be this run's result, not an earlier one.
    const QString resultFile = QDir(folder).filePath(QString::fromLatin1(calib::exchange::kResult));
    QFile::remove(resultFile);
    // remove() also returns false when there was no file, so existence is what gets tested.
    if (QFile::exists(resultFile)) {
        detail = QStringLiteral("the old result file could not be removed");
        return false;
    }

    QProcess solver;
    solver.setProgram(m_solverPath);
    solver.setArguments({});
    // The solver gets no arguments; the working directory is the only thing that tells it which
    // set of files to use.
    solver.setWorkingDirectory(folder);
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
        // Gives the killed process up to a second to end before the QProcess is destroyed.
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

// Reads the pairs from the current directory, converts both sides with m_fitSpace and runs the
// solver on the converted lists. On success the result lies at the usual relative path, so run()
// reads it the same way in both cases.
bool CalibrationWriteBack::solveInFitSpace(QString &detail)
{
    calreport::ReportInput in;
    std::string why;
    if (!calreport::readExchangePoints(".", in, &why)) {
        detail = QString::fromStdString(why);
        return false;
    }
    // The folder is deleted with this object when the function returns, so the result has to be
    // copied out before then.
    QTemporaryDir folder;
    QDir dir(folder.path());
    // Exchange names contain a folder, as in output/result.txt, so both folders are made before
    // files are written or the solver starts.
    if (!folder.isValid() || !dir.mkpath(QStringLiteral("pattern")) || !dir.mkpath(QStringLiteral("output"))) {
        detail = QStringLiteral("no private folder for the solver");
        return false;
    }
    // One list per coordinate. Each pair adds one number to all four, so the nth entries of the
    // four files belong together.
    QByteArray lists[4];
    for (const calreport::PointPair &p : in.pairs) {
        const QPointF t = m_fitSpace.target(QPointF(p.targetX, p.targetY));
        const QPointF u = m_fitSpace.touch(QPointF(p.touchX, p.touchY));
        const double v[4] = {t.x(), t.y(), u.x(), u.y()};
        for (int i = 0; i < 4; ++i)
            lists[i] += QByteArray::number(v[i], 'g', 12) + ' ';
    }
    // Same order as v above: target x, target y, touch x, touch y. Changing one without the other
    // would swap the solver's inputs.
    const char *const names[4] = {calib::exchange::kTargetX, calib::exchange::kTargetY, calib::exchange::kTouchX, calib::exchange::kTouchY};
    for (int i = 0; i < 4; ++i) {
        if (!safefile::replace(dir.filePath(QString::fromLatin1(names[i])), lists[i])) {
            detail = QStringLiteral("the solver's input could not be written");
            return false;
        }
    }
    QFile screen(QString::fromLatin1(calib::exchange::kScreenDef));
    if (!screen.open(QIODevice::ReadOnly)
        || !safefile::replace(dir.filePath(QString::fromLatin1(calib::exchange::kScreenDef)), screen.readAll())) {
        detail = QStringLiteral("no screen definition for the solver");
        return false;
    }
    if (!runSolver(dir.path(), detail))
        return false;
    QFile result(dir.filePath(QString::fromLatin1(calib::exchange::kResult)));
    if (!result.open(QIODevice::ReadOnly)) {
        detail = QStringLiteral("the solver wrote no result");
        return false;
    }
    // The image export and the next run read the result where it always is.
    QFile::remove(QString::fromLatin1(calib::exchange::kResult));
    if (!safefile::replace(QString::fromLatin1(calib::exchange::kResult), result.readAll())) {
        detail = QStringLiteral("output/result.txt could not be written");
        return false;
    }
    return true;
}

CalibrationWriteBack::Result CalibrationWriteBack::run(IInitialProgress *progress)
{
    Result result;
    result.points = countPoints(QString::fromLatin1(calib::exchange::kTargetX));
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
    // With a limit of 0 or less, or points that cannot be read, this check is skipped and the run
    // goes on.
    if (m_outlierPx > 0 && calreport::readExchangePoints(".", points, &why)) {
        const calreport::PointErrors errors =
            calreport::leaveOneOutErrors(points.pairs, points.screenW, points.screenH, m_outlierPx);
        // A negative value means no outlier; 0 already counts as one.
        if (errors.worstOutlier >= 0) {
            result.outcome = Outcome::Failed;
            result.refused = true;
            result.detail = QString::fromStdString(calreport::outlierLine(errors));
            printUpdateOutcome(false);
            return result;
        }
    }

    // Created after the early returns, so a run without enough points or with an outlier shows no
    // progress. Its destructor closes the display on every return from here on.
    ProgressScope shown(progress);

    // Either way the result is then read from the same path in the current directory.
    result.solverRan = m_fitSpace.isIdentity() ? runSolver(QDir::currentPath(), result.detail)
                                               : solveInFitSpace(result.detail);
    Coefficients c{};
    if (!result.solverRan || !readResult(QString::fromLatin1(calib::exchange::kResult), c)) {
        // Empty here means the solver ran but its result was missing or incomplete; a more exact
        // reason set earlier is kept.
        if (result.detail.isEmpty())
            result.detail = QStringLiteral("the solver wrote no result");
        printUpdateOutcome(false);
        result.outcome = Outcome::Failed;
        return result;
    }
    // Kept before the check and the write, so m_coefficients may hold values that the controller
    // never received.
    m_coefficients = c;
    result.coefficients = c;

    QString line = QStringLiteral("result :");
    for (int i = 0; i < 8; ++i)
        line += (i ? QStringLiteral(",") : QString()) + QString::number(c[i], 'g', 10);
    qCDebug(lcTapfit).noquote() << line;

    // Checked before anything is sent: on the screen the points were taken on.
    const double checkW = m_screenW > 0 ? m_screenW : points.screenW;
    const double checkH = m_screenH > 0 ? m_screenH : points.screenH;
    const calib::CoefficientVerdict verdict = calib::checkCoefficients(c, int(checkW), int(checkH));
    if (!verdict.ok) {
        printUpdateOutcome(false);
        result.outcome = Outcome::Failed;
        result.refused = true;
        result.detail = QStringLiteral("coefficients refused, nothing sent: ") + QString::fromStdString(verdict.reason);
        std::fprintf(stderr, "tapfit: %s\n", qPrintable(result.detail));
        // A refused set still gets a report, marked as not sent. A failure to write it does not
        // change the result.
        calreport::Header header = reportHeader(m_fitSpace, m_displayLines, c, m_screenW, m_screenH);
        header.run = m_runFacts;
        header.outlierPx = m_outlierPx;
        header.note = "NOT SENT: " + verdict.reason;
        calreport::writeCalibrationReport(".", header, c, &why);
        return result;
    }

    const int sent = writeCalibration(c);
    printUpdateOutcome(sent == calib::kWritten);
    if (sent != calib::kWritten) {
        result.outcome = Outcome::Failed;
        result.detail = QStringLiteral("the controller did not take the coefficients");
        if (sent == calib::kNoController) {
            // The write has already failed; this second open only finds out why. If it works, the
            // general failure text stays and the handle must be closed again; only -1 is reported
            // as disconnected.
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
    calreport::Header header = reportHeader(m_fitSpace, m_displayLines, c, m_screenW, m_screenH);
    header.run = m_runFacts;
    header.outlierPx = m_outlierPx;
    // A failed report is only logged: the outcome stays Ok because the write succeeded.
    result.reportWritten = calreport::writeCalibrationReport(".", header, c, &why);
    if (!result.reportWritten)
        qCDebug(lcTapfit).noquote() << "report not written:" << QString::fromStdString(why);
    return result;
}
