/*
 * Takes a calibration from start-up through write-back and verification to a possible restore,
 * telling the guard about each write so that its record matches the controller. writeBack() keeps
 * its inputs and result, and verificationStart() and the report picture read them later, so it has
 * to run first. A refused start-up throws; later failures are printed or returned as text for the
 * screen.
 */
#include "tapfit_app/CalibrationFlow.h"

#include "padlink_ops/CaliCommand.h"
#include "tapfit_app/ControllerPresence.h"
#include "tapfit_controller/KorvelBaseException.h"
#include "tapfit_report/PhysicalScale.h"

#include <cstdio>

CalibrationFlow::CalibrationFlow(std::string historyDir, std::string journalDir)
    : m_guard(std::move(historyDir), std::move(journalDir))
{
}

// The guard is asked from inside InitialP, through the lambda, and its reason comes back in `why`.
// A refusal throws before started() is reached, so the guard is never told of a start that was
// refused.
void CalibrationFlow::start(const InitialFlags &flags, IInitialProgress *progress)
{
    std::string why;
    InitialResult initial = ::InitialP(flags, progress, [&](const InitialResult &found) {
        return m_guard.beforeStartupWrite(found, &why);
    });
    if (initial.refused)
        throw KorvelBaseException("Nothing was written into the controller: " + why, -5);
    // A controller slow back from the start-up's reset misses the neutral
    // write, and touches made meanwhile go nowhere: the targets wait for it.
    if (!initial.neutralWritten) {
        if (progress)
            progress->start("Waiting for the controller , don't touch", 500, 20);
        // If the controller does not return in time or the write fails, neutralWritten stays false
        // and started() passes that on; the flow continues without throwing.
        if (ControllerPresence::waitForController(kControllerBackMs))
            initial.neutralWritten = writeNeutralCalibration();
        if (progress)
            progress->finish();
    }
    m_guard.started(initial);
}

void CalibrationFlow::newRun()
{
    // The order matters: the guard can veto the write, and it hears of a neutral calibration only
    // once the write has succeeded.
    if (m_guard.beforeNeutral() && writeNeutralCalibration())
        m_guard.neutralWritten();
}

// The picture is optional: without a callback nothing happens, and a failure is only logged. A
// null `v` means that no verification has been measured yet.
void CalibrationFlow::writePicture(const calreport::Verification *v)
{
    if (!m_picture)
        return;
    QString error;
    if (!m_picture(QStringLiteral("."), v, m_inputs.outlierPx, &error))
        std::fprintf(stderr, "tapfit: report.png not written: %s\n", qPrintable(error));
}

QString CalibrationFlow::writeBack(const Inputs &in, IInitialProgress *progress)
{
    m_inputs = in;
    m_writeBack.setScreen(in.screenW, in.screenH);
    m_writeBack.setOutlierPx(in.outlierPx);
    m_writeBack.setFitSpace(in.fitSpace);
    m_writeBack.setDisplayLines(in.displayLines);
    calreport::RunFacts facts;
    facts.known = true;
    facts.retaken = in.retaken;
    // -1 stands for a threshold that is not known because the block was not read.
    facts.threshold = m_guard.initial().blockRead ? m_guard.initial().threshold : -1;
    facts.option = m_guard.initial().option;
    facts.replaced = m_guard.replacedText();
    m_writeBack.setRunFacts(facts);
    m_guard.setPlace(in.monitor, in.mapping, in.orientation);
    // The run uses the settings and facts given above, so all of them must be set before it.
    m_lastResult = m_writeBack.run(progress);

    if (m_lastResult.outcome == CalibrationWriteBack::Outcome::Failed)
        std::fprintf(stderr, "write-back failed: %s\n", qPrintable(m_lastResult.detail));
    // `sent` is tested apart from the outcome, because the guard must record what reached the
    // controller whatever the outcome says. The picture comes before keepReports(), so that it is
    // there to be kept.
    if (m_lastResult.sent) {
        m_guard.calibrationSent(m_lastResult.coefficients.data(), int(in.screenW), int(in.screenH));
        writePicture(nullptr);
        // Kept beside the run's history entry: the next run's reports
        // replace output/, not these.
        m_guard.keepReports(".");
    }

    QString text = CalibrationWriteBack::messageFor(m_lastResult);
    // Nothing new went in: say what the controller holds instead.
    const std::string holds = m_lastResult.sent ? std::string() : m_guard.holdsText();
    if (!holds.empty()) {
        std::printf("%s\n", holds.c_str());
        std::fflush(stdout);
        text += QLatin1Char('\n') + QString::fromStdString(holds);
    }
    return text;
}

CalibrationFlow::VerificationStart CalibrationFlow::verificationStart() const
{
    VerificationStart s;
    // Without a successful write-back there is nothing to verify, and the caller gets the struct's
    // defaults.
    if (m_lastResult.outcome != CalibrationWriteBack::Outcome::Ok)
        return s;
    // Millimetres only from a physical size that fits the monitor's pixels.
    const calreport::PhysicalScale scale =
        calreport::physicalScale(m_inputs.widthMm, m_inputs.heightMm, m_inputs.screenW, m_inputs.screenH);
    s.start = true;
    s.limitPx = m_inputs.verifyMaxPx;
    s.mmPerPx = scale.mmPerPx;
    s.mmNote = scale.why;
    return s;
}

// Returns the description of the calibration that RESTORE would bring back, or an empty string
// after a pass or when the history has none.
std::string CalibrationFlow::verificationMeasured(const calreport::Verification &v)
{
    std::string offer;
    std::printf("verification: %s, RMS %.2f px, worst %.2f px\n", v.pass ? "PASS" : "FAIL", v.rmsPx, v.worstPx);
    if (!v.pass) {
        std::printf("%s\n", calreport::failureLine(v).c_str());
        // The way back, when the history knows one.
        padstore::CalibrationRecord previous;
        if (m_guard.previousCalibration(previous)) {
            offer = PanelGuard::describe(previous);
            std::printf("RESTORE puts back %s\n", offer.c_str());
        }
    }
    std::fflush(stdout);

    std::string why;
    // Misaligned checks are neither recorded nor drawn, but the offer is still returned, so the
    // way back stays open.
    if (!calreport::checksAligned(v, &why)) {
        std::fprintf(stderr, "tapfit: verification not kept: %s\n", why.c_str());
        return offer;
    }
    // A failure here is only logged; the guard still records the result.
    if (!calreport::writeVerificationSection(".", v, &why))
        std::fprintf(stderr, "tapfit: verification not written to the report: %s\n", why.c_str());
    m_guard.verified(v.rmsPx, v.worstPx, v.pass);
    writePicture(&v);
    m_guard.keepReports(".");
    return offer;
}

QString CalibrationFlow::restorePrevious()
{
    QString text = QString::fromStdString(m_guard.restorePrevious());
    // An empty text has no first character to change, hence the test.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
