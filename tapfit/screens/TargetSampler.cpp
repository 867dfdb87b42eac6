/*
 * Runs the calibration one frame at a time: step() feeds the frame's touches to m_run and carries
 * out what it answers, writing pairs to the point files and collecting the marks to draw. Once the
 * result table is shown, the files are read back first and updateErrors() refits the errors and
 * the touch mapping. That mapping then turns raw touches into screen positions for RETRY and the
 * table rows. The RunFlags passed in carry the outcome to the rest of the program.
 */
#include "tapfit_screens/TargetSampler.h"

#include "tapfit_base/parameter.h"
#include "tapfit_screens/TargetGeometry.h"

#include <QDebug>

#include <cstdio>

TargetSampler::TargetSampler()
    : m_run(parameter::instance()->targetCount())
{
    PointFiles::removeAll();
    m_frame.openingText = m_run.openingTextShown();
    m_frame.largeNumber = m_run.largeNumberShown();
    m_frame.remaining = m_run.remaining();
}

// This is the centre of target 1; step() derives the other targets from it by mirroring.
void TargetSampler::setTargetCentre(float x, float y)
{
    m_x0 = x;
    m_y0 = y;
}

int TargetSampler::tableRowAt(double x, double y, double W, int rows)
{
    // At W = 1920 a row is hit for x from 640 to 1380, and row 0 covers y from 140.8 up to 204.8,
    // each further row 64 lower. At most nine rows are tried.
    if (!(4 * W / 12 <= x && x <= 3 * W / 4 - 60))
        return -1;
    for (int i = 0; i < rows && i < 9; ++i) {
        if ((i + 2.2) * W / 30 <= y && y < (i + 3.2) * W / 30)
            return i;
    }
    return -1;
}

const TargetSampler::Frame &TargetSampler::step(const QVector<QPointF> &touches, int eventType, RunFlags &shared)
{
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    const double k = parameter::instance()->pixelRatio();
    const double Wl = W / k, Hl = H / k;
    Frame f;

    f.openingText = m_run.openingTextShown();
    // The table shows what the point files hold now.
    m_mappingCurrent = m_mappingCurrent && m_run.resultTableShown();
    if (m_run.resultTableShown()) {
        f.table = true;
        PointFiles::readBack(m_table);
        updateErrors(shared);
        f.outlierLine = shared.outlierText;
        f.exitRefused = shared.exitRefused;
    }
    m_run.beginFrame();

    for (const QPointF &p : touches) {
        const double x = p.x();
        const double y = p.y();
        // RETRY and the rows take the touch where the finger was; the pairs
        // keep the raw touch. They are drawn in logical pixels.
        QPointF at;
        const bool placed = m_run.resultTableShown() && screenPosition(p, at);
        // Without a placement this is still (0, 0), so every use of it below depends on placed.
        at /= k;

        if (placed && m_run.retryHit(at.x(), at.y(), Wl, Hl)) {
            shared.calibrationDone = false;
            shared.outlierText.clear();
            shared.exitRefused = false;
            m_run.restart(parameter::instance()->targetCount());
            m_retaken.clear();
            // Later touches in this frame now get no placement, so RETRY cannot restart the run
            // twice in one frame. The touch that hit it still goes on to advance() below.
            m_mappingCurrent = false;
        } else if (m_run.resultTableShown()) {
            // A row of the table lights its target again.
            const int drawn = !placed ? -1
                : m_drawnTable.rows.empty()
                ? tableRowAt(at.x(), at.y(), Wl, m_table.rows)
                : ScreenLayout::rowAt(m_drawnTable, at.x(), at.y(), 3 * Wl / 4 - 60);
            // A drawn row beyond those just read from the files counts as none, and -1 passes
            // through unchanged.
            const int row = drawn < m_table.rows ? drawn : -1;
            // The order matters: m_run is asked about the touch only when it lies on a row, and a
            // retake starts only if that touch is accepted. Rows count from 0 and points from 1,
            // so row 4 retakes point 5.
            if (row >= 0 && m_run.takeTableTouch(x, y, eventType) && m_run.startRetake(row + 1)) {
                m_mappingCurrent = false;
                shared.calibrationDone = false;
                shared.exitRefused = false;
                std::printf("point %d: touch its target again\n", row + 1);
                std::fflush(stdout);
            }
        }

        const SamplingRun::Step step = m_run.advance(x, y, eventType, W, H);
        // A nonzero replace is the number of the pair to overwrite. The table picks up the new
        // pair at the next readBack(), and updateErrors() then sees the change and refits. After a
        // failed replacement the point is not listed as retaken.
        if (step.replace) {
            QString why;
            if (!PointFiles::replacePair(step.replace, step.pair, &why))
                qWarning().noquote() << "point" << step.replace << "not replaced:" << why;
            else {
                std::printf("point %d taken again\n", step.replace);
                m_retaken.push_back(step.replace);
            }
            std::fflush(stdout);
        }
        Mark mark;
        // Opening comes before writing and closing comes last, so a pair in the same step as
        // openFiles lands in the emptied files, and the final pair is written before they close.
        if (step.openFiles) {
            m_retaken.clear();
            m_files.openForWriting();
            mark.openingCircle = true;
        }
        if (step.writePair)
            m_files.appendPair(step.pair);
        if (step.finish) {
            m_files.close();
            shared.calibrationDone = true;
        }

        if (m_run.showsTarget()) {
            const int n = m_run.currentTarget();
            const TargetGeometry::Spot spot = TargetGeometry::target(n, m_x0, m_y0, W, H);
            mark.target = n;
            mark.targetX = static_cast<float>(spot.x);
            mark.targetY = static_cast<float>(spot.y);
            mark.highlighted = m_run.highlighted(n);
            mark.touchX = x;
            mark.touchY = y;
            // The next release is judged against the target shown.
            m_run.setTargetPosition(mark.targetX, mark.targetY);
        }
        if (mark.openingCircle || mark.target)
            f.marks.push_back(mark);
    }

    // Read after the touches, unlike openingText and the table fields, so these two already
    // reflect what this frame's touches did.
    f.largeNumber = m_run.largeNumberShown();
    f.remaining = m_run.remaining();
    m_frame = std::move(f);
    return m_frame;
}

bool TargetSampler::screenPosition(const QPointF &raw, QPointF &onScreen) const
{
    if (!m_run.resultTableShown() || !m_mappingCurrent)
        return false;
    double x = raw.x(), y = raw.y();
    // Pairs that give no fit: RETRY must still be reachable, as reported.
    if (m_mapping.valid && !m_mapping.map(x, y))
        return false;
    // With a mapping that is not valid, x and y are still the raw touch here.
    onScreen = QPointF(x, y);
    return true;
}

void TargetSampler::updateErrors(RunFlags &shared)
{
    std::vector<calreport::PointPair> pairs;
    for (int i = 0; i < m_table.rows; ++i) {
        calreport::PointPair p;
        p.targetX = m_table.values[0][i];
        p.targetY = m_table.values[1][i];
        p.touchX = m_table.values[2][i];
        p.touchY = m_table.values[3][i];
        pairs.push_back(p);
    }
    const parameter *p = parameter::instance();
    // The table is read on every frame; the fits only when it changed.
    const std::vector<double> key = {p->screenW(), p->screenH(), p->outlierPx()};
    // Values are compared exactly, and the screen size and outlier limit count too, since the fits
    // depend on them as much as on the pairs.
    bool same = key == m_errorsKey && pairs.size() == m_errorsPairs.size();
    for (std::size_t i = 0; same && i < pairs.size(); ++i)
        same = pairs[i].targetX == m_errorsPairs[i].targetX && pairs[i].targetY == m_errorsPairs[i].targetY
            && pairs[i].touchX == m_errorsPairs[i].touchX && pairs[i].touchY == m_errorsPairs[i].touchY;
    if (!same) {
        m_errors = calreport::leaveOneOutErrors(pairs, p->screenW(), p->screenH(), p->outlierPx());
        m_errorsPairs = pairs;
        m_errorsKey = key;
        // This must follow leaveOneOutErrors(), because the mapping is built from the new
        // m_errors.
        m_mapping = calreport::touchMapping(pairs, m_errors, p->screenW(), p->screenH());
    }
    // Set even when nothing was refitted: after a retake clears the flag, the stored mapping still
    // belongs to unchanged pairs.
    m_mappingCurrent = true;
    shared.outlierText = QString::fromStdString(calreport::outlierLine(m_errors));
}
