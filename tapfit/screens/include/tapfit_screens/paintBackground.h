#pragma once

#include "tapfit_screens/DeferredBackdrop.h"
#include "tapfit_screens/IpaintTable.h"
#include "tapfit_screens/RunFlags.h"
#include "tapfit_screens/ScreenLayout.h"
#include "tapfit_screens/TargetSampler.h"

#include <QFont>
#include <QPen>
#include <QString>

// The screen element of the calibration window. In mode 13 it shows a whole
// calibration run as its sampler decides it frame by frame: nine targets one
// after another, the result table read back from the point files, RETRY. In
// mode 12 it draws the Y inversion check's circle and band. Other modes
// draw nothing.
//
// The shared instance is never drawn: it carries the run's flags
// (calibrationDone and the outlier line).
class paintBackground : public IpaintTable
{
public:
    // Where an element with no target centre keeps it: off the screen.
    static constexpr float kUnsetCentre = TargetSampler::kUnsetCentre;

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

    // The run's flags (see RunFlags); meaningful on the shared instance.
    RunFlags &flags() { return m_flags; }
    bool calibrationDone() const { return m_flags.calibrationDone; }
    void setCalibrationDone(bool done) { m_flags.calibrationDone = done; }
    const QString &outlierText() const { return m_flags.outlierText; }
    void setOutlierText(const QString &text) { m_flags.outlierText = text; }
    bool exitRefused() const { return m_flags.exitRefused; }
    void setExitRefused(bool refused) { m_flags.exitRefused = refused; }

    // The element's calibration run; the calibration window steps it once
    // per frame before anything is drawn.
    TargetSampler &sampler() { return m_sampler; }
    const TargetSampler &sampler() const { return m_sampler; }
    const SamplingRun &run() const { return m_sampler.run(); }
    const PointFiles::Table &table() const { return m_sampler.table(); }
    const calreport::PointErrors &errors() const { return m_sampler.errors(); }

    float targetX() const { return m_sampler.centreX(); }
    float targetY() const { return m_sampler.centreY(); }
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
    // Where the last result table drawn put its texts.
    const ScreenLayout::TableLayout &tableLayout() const { return m_tableLayout; }
    // Under the counter beside the result table.
    static QString counterLabelText();

private:
    void paintCalibration(QPainter *painter);
    void paintInvyCheck(QPainter *painter);
    void drawTarget(QPainter *painter, const TargetSampler::Mark &mark);
    void drawNotice(QPainter *painter);
    void drawTable(QPainter *painter, const TargetSampler::Frame &frame);
    void selectFont(QPainter *painter, int pointSize, double scale = 1);
    // The painter's calls, through the frame's backdrop when there is one.
    void line(QPainter *painter, const QPoint &a, const QPoint &b);
    void ellipse(QPainter *painter, const QRect &rect);
    void rect(QPainter *painter, const QRect &rect);
    void text(QPainter *painter, const QPoint &baseline, const QString &text);

    DeferredBackdrop *m_backdrop = nullptr;

    // Configuration.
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

    TargetSampler m_sampler;
    RunFlags m_flags;

    // Drawing.
    ScreenLayout::TableLayout m_tableLayout;
    QString m_text;
    QFont m_font;
};
