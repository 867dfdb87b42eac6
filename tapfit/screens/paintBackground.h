#pragma once

#include "CheckRegion.h"
#include "DeferredBackdrop.h"
#include "IpaintTable.h"
#include "PointFiles.h"
#include "PointErrors.h"
#include "SamplingRun.h"

#include <QFont>
#include <QPen>
#include <QString>

// The screen element of the calibration window. In mode 13 it runs a whole
// calibration run: nine targets one after another, one pair per target into
// the point files, the result table read back from them, RETRY. In mode 12
// it draws the Y inversion check's circle and band. Other modes draw nothing.
//
// The shared instance is never drawn: it carries calibrationDone and runs
// the orientation checks.
class paintBackground : public IpaintTable
{
public:
    // Where an element with no target centre keeps it: off the screen.
    static constexpr float kUnsetCentre = -200.0f;

    paintBackground();
    ~paintBackground() override;
    paintBackground(const paintBackground &) = delete;
    paintBackground &operator=(const paintBackground &) = delete;

    static paintBackground *instance();

    void paint(QPainter *painter, QPaintEvent *event) override;
    void setBackdrop(DeferredBackdrop *backdrop) override { m_backdrop = backdrop; }

    void setTargetCentre(float x, float y);
    void setCentreMark(float x, float y);
    void setTargetPenWidth(int width);
    void setLinePenWidth(int width);
    void setLine(float x1, float y1, float x2, float y2);
    void setLineKind(int kind) { m_lineKind = kind; }
    void setElementId(int id) { m_elementId = id; }
    void setMarkSize(int size) { m_markSize = size; }
    void setLineStep(int step) { m_lineStep = step; }
    // One line shown on the calibration screen instead of a target, saying
    // why there is none.
    void setNotice(const QString &text) { m_notice = text; }

    // Set when a run has taken all its touches; cleared by RETRY and while a
    // point is taken again.
    bool calibrationDone() const { return m_calibrationDone != 0; }
    void setCalibrationDone(bool done) { m_calibrationDone = done ? 1 : 0; }

    // Shared instance: the line under the result table when a point is off
    // the others (empty when none is); EXIT sends nothing while it is set.
    const QString &outlierText() const { return m_outlierText; }
    void setOutlierText(const QString &text) { m_outlierText = text; }
    // Shared instance: EXIT was touched while a point is off.
    bool exitRefused() const { return m_exitRefused; }
    void setExitRefused(bool refused) { m_exitRefused = refused; }

    // The result table's rows: x from 4W/12 to 3W/4 - 60, row i from
    // (i + 2.2) W/30 to (i + 3.2) W/30. -1 outside every row.
    static int tableRowAt(double x, double y, double screenW, int rows);
    const calreport::PointErrors &errors() const { return m_errors; }

    // Orientation checks on the current touch points; the painter and the
    // event are not drawn on.
    bool getSwap(QPainter *painter, QPaintEvent *event);
    bool getInvx(QPainter *painter, QPaintEvent *event);
    bool getInvy(QPainter *painter, QPaintEvent *event);

    float targetX() const { return m_x0; }
    float targetY() const { return m_y0; }
    bool hasCentreMark() const { return m_centreMarkSet; }
    float centreMarkX() const { return m_cx; }
    float centreMarkY() const { return m_cy; }
    const QPen &targetPen() const { return m_targetPen; }
    const QPen &linePen() const { return m_linePen; }
    const QPen &highlightPen() const { return m_highlightPen; }
    int targetPenWidth() const { return m_targetPenWidth; }
    int linePenWidth() const { return m_linePenWidth; }
    float lineX1() const { return m_lineX1; }
    float lineY1() const { return m_lineY1; }
    float lineX2() const { return m_lineX2; }
    float lineY2() const { return m_lineY2; }
    float lineSlope() const { return m_lineSlope; }
    int lineKind() const { return m_lineKind; }
    int elementId() const { return m_elementId; }
    int markSize() const { return m_markSize; }
    int lineStep() const { return m_lineStep; }
    const QString &notice() const { return m_notice; }
    const SamplingRun &run() const { return m_run; }
    const PointFiles::Table &table() const { return m_table; }

private:
    void paintCalibration(QPainter *painter);
    void paintInvyCheck(QPainter *painter);
    void drawTarget(QPainter *painter, double touchX, double touchY);
    void drawNotice(QPainter *painter);
    void drawTable(QPainter *painter);
    void updateErrors();
    void selectFont(QPainter *painter, int pointSize);
    // The painter's calls, through the frame's backdrop when there is one.
    void line(QPainter *painter, const QPoint &a, const QPoint &b);
    void ellipse(QPainter *painter, const QRect &rect);
    void rect(QPainter *painter, const QRect &rect);
    void text(QPainter *painter, const QPoint &baseline, const QString &text);
    bool check(CheckRegion::Check which, bool traced, bool &result);

    DeferredBackdrop *m_backdrop = nullptr;

    // Configuration.
    float m_x0 = kUnsetCentre;
    float m_y0 = kUnsetCentre;
    bool m_centreMarkSet = false;
    float m_cx = 0;
    float m_cy = 0;
    QPen m_targetPen;
    QPen m_linePen;
    QPen m_highlightPen;
    int m_targetPenWidth = 1;
    int m_linePenWidth = 1;
    float m_lineX1 = -200;
    float m_lineY1 = -200;
    float m_lineX2 = -200;
    float m_lineY2 = -200;
    float m_lineSlope = 1;
    int m_lineKind = 1;
    int m_elementId = 0;
    int m_markSize = 10;
    int m_lineStep = 4;
    QString m_notice;
    int m_noticePointSize = 0;
    double m_noticeWidth = -1;

    // Sampling.
    SamplingRun m_run;
    PointFiles m_files;
    PointFiles::Table m_table;
    QString m_text;
    QFont m_font;
    int m_calibrationDone = 0;
    calreport::PointErrors m_errors;
    // What m_errors was computed from.
    std::vector<calreport::PointPair> m_errorsPairs;
    std::vector<double> m_errorsKey;
    QString m_outlierText;
    bool m_exitRefused = false;

    // Orientation checks (shared instance).
    CheckRegion m_region;
    bool m_swapResult = false;
    bool m_invxResult = false;
    bool m_invyResult = false;
};
