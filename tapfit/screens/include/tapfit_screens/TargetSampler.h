// The calibration run of one target element, a frame at a time: takes the
// touch points of the latest event, advances the run, writes the point
// files, reads them back for the result table, and says what the element
// draws in that frame. Draws nothing itself, so a run can be driven and its
// files checked without a window.
#pragma once

#include "tapfit_screens/ScreenLayout.h"
#include "tapfit_report/PointErrors.h"
#include "tapfit_screens/PointFiles.h"
#include "tapfit_screens/RunFlags.h"
#include "tapfit_screens/SamplingRun.h"

#include <QPointF>
#include <QString>
#include <QVector>

#include <vector>

class TargetSampler
{
public:
    // Where an element with no target centre keeps it: off the screen.
    static constexpr float kUnsetCentre = -200.0f;

    // What one touch point of a frame leaves on the screen, in drawing order.
    struct Mark
    {
        // The run opened its point files: a circle at the screen centre.
        bool openingCircle = false;
        // The target shown after this point (1..9), 0 for none.
        int target = 0;
        float targetX = 0;
        float targetY = 0;
        bool highlighted = false;
        // The touch point, named in the target's caption.
        double touchX = 0;
        double touchY = 0;
    };

    // What the element draws in one frame.
    struct Frame
    {
        bool openingText = false;
        // The result table, drawn from table() and errors().
        bool table = false;
        // The line under the table and whether EXIT was refused, as they
        // stood when the table was read.
        QString outlierLine;
        bool exitRefused = false;
        std::vector<Mark> marks;
        bool largeNumber = false;
        int remaining = 0;
    };

    // A new run of targetCount touches; every new screen starts from empty
    // point files.
    TargetSampler();
    TargetSampler(const TargetSampler &) = delete;
    TargetSampler &operator=(const TargetSampler &) = delete;

    void setTargetCentre(float x, float y);
    float centreX() const { return m_x0; }
    float centreY() const { return m_y0; }

    // One frame with the touch points of the latest touch event and its
    // QEvent type. `shared` holds the flags of the whole run.
    const Frame &step(const QVector<QPointF> &touches, int eventType, RunFlags &shared);
    // The last frame decided; before the first, the run as it starts.
    const Frame &frame() const { return m_frame; }

    // The result table's rows: x from 4W/12 to 3W/4 - 60, row i from
    // (i + 2.2) W/30 to (i + 3.2) W/30, in logical pixels as drawn. -1
    // outside every row.
    static int tableRowAt(double x, double y, double screenW, int rows);
    // Where the result table's rows were last drawn (logical pixels): a
    // touch on the table is judged against what the user saw. Before any is drawn, the rows'
    // places on a full-size screen (tableRowAt).
    void setDrawnTable(const ScreenLayout::TableLayout &layout) { m_drawnTable = layout; }

    // Where a finger was for a touch reported at `raw`, as the buttons and
    // rows are hit-tested: while the result table shows, through the fit of
    // its pairs (the controller still reports raw touches; as reported when
    // they give no fit); false when the fit has no value there or is not
    // made yet.
    bool screenPosition(const QPointF &raw, QPointF &onScreen) const;

    const SamplingRun &run() const { return m_run; }
    const PointFiles::Table &table() const { return m_table; }
    const calreport::PointErrors &errors() const { return m_errors; }
    // The points (1-based) this run took again from the table, in order;
    // a point taken twice is named twice.
    const std::vector<int> &retaken() const { return m_retaken; }

private:
    void updateErrors(RunFlags &shared);

    float m_x0 = kUnsetCentre;
    float m_y0 = kUnsetCentre;
    SamplingRun m_run;
    PointFiles m_files;
    PointFiles::Table m_table;
    ScreenLayout::TableLayout m_drawnTable;
    calreport::PointErrors m_errors;
    // The fit of the table's pairs, and whether it is that of the table
    // shown now (read back since the run last left the table).
    calreport::TouchMapping m_mapping;
    bool m_mappingCurrent = false;
    // What m_errors was computed from.
    std::vector<calreport::PointPair> m_errorsPairs;
    std::vector<double> m_errorsKey;
    Frame m_frame;
    std::vector<int> m_retaken;
};
