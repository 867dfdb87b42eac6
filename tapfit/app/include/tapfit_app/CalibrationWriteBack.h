// The calibration write-back: count the last run's points, run the solver,
// read its eight coefficients and send them to the controller. No widgets,
// so it runs in tests and benchmarks without a window.
#pragma once

#include "calib/Coefficients.h"
#include "tapfit_display/FitSpace.h"
#include "tapfit_report/CalibrationReport.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class IInitialProgress;

class CalibrationWriteBack
{
public:
    enum class Outcome { Ok, Failed, NoData };

    using Coefficients = calib::Coefficients;

    struct Result
    {
        Outcome outcome = Outcome::NoData;
        int points = 0;           // values counted in the target X file
        bool solverRan = false;   // the solver started and ended in time
        bool sent = false;        // the command went out and was acknowledged
        bool reportWritten = false; // output/report.txt describes this calibration
        Coefficients coefficients{};
        QString detail;           // why it failed, for the log
        bool refused = false;     // the checks refused what would have been sent
        bool disconnected = false; // no controller answered
    };

    static constexpr int kMinimumPoints = 10;
    static constexpr int kSolverTimeoutMs = 10000;

    CalibrationWriteBack();

    // The solver program; by default calsolve beside the running program.
    void setSolverPath(const QString &path) { m_solverPath = path; }
    QString solverPath() const { return m_solverPath; }
    void setSolverTimeoutMs(int ms) { m_solverTimeoutMs = ms; }

    // Screen size for the checks on the coefficients (the size the points
    // were taken on) and the leave-one-out limit (0: off).
    void setScreen(double width, double height) { m_screenW = width; m_screenH = height; }
    void setOutlierPx(double px) { m_outlierPx = px; }
    // Where the fit is made: the pairs as the device's counts when X does
    // more than scale them onto the monitor (identity: the pixels as taken).
    void setFitSpace(const FitSpace &space) { m_fitSpace = space; }
    // Lines the report records about the monitor, its mapping and the
    // orientation flags.
    void setDisplayLines(const QStringList &lines) { m_displayLines = lines; }
    // What the report records of the run: the points taken again, the
    // controller's threshold and option, the calibration replaced.
    void setRunFacts(const calreport::RunFacts &facts) { m_runFacts = facts; }

    // Runs the whole write-back in the working directory. `progress` (may be
    // null) is shown while the solver and the controller work.
    Result run(IInitialProgress *progress);

    // The coefficients of the last run that read a whole result.
    const Coefficients &coefficients() const { return m_coefficients; }

    // The box text for an outcome.
    static QString messageFor(Outcome outcome);
    // The box text for a result: the outcome's, and a second line when no
    // controller answered.
    static QString messageFor(const Result &result);
    static QString notConnectedText() { return QStringLiteral("Controller not connected"); }

    // Values in the target X file, counted as the menu always has: a failed
    // read at the end (the trailing space) counts too. 0 when it is missing.
    static int countPoints(const QString &targetFile);
    // Eight finite numbers from the result file; false, `out` untouched,
    // otherwise.
    static bool readResult(const QString &resultFile, Coefficients &out);

private:
    bool runSolver(const QString &folder, QString &detail);
    // The solver on the pairs in the fit space, in a private folder; its
    // result then replaces output/result.txt.
    bool solveInFitSpace(QString &detail);

    QString m_solverPath;
    int m_solverTimeoutMs = kSolverTimeoutMs;
    Coefficients m_coefficients{};
    double m_screenW = 0;
    double m_screenH = 0;
    double m_outlierPx = 0;
    FitSpace m_fitSpace;
    QStringList m_displayLines;
    calreport::RunFacts m_runFacts;
};
