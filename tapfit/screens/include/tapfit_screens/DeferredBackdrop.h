#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QVector>

class QPainter;

// The white fill of a frame and the faint tints the screen's elements lay
// over the whole window are uniform wherever nothing else has been drawn:
// there a pixel's colour depends only on how many tints covered it. Those
// pixels are left alone while the frame is drawn and filled once, at the end,
// with the colour the passes would have left; only pixels under other
// drawing get each pass for real. Each full-screen tint would otherwise cost
// a blend over the whole 1920 x 1080 window.
//
// Whoever draws calls touch() with a rectangle that holds every pixel the
// drawing may change, before drawing. Disabled (or on a target it cannot
// reproduce exactly) every call paints as the plain passes would.
class DeferredBackdrop
{
public:
    // Starts the frame: fills area with base (opaque). Deferral needs an
    // untransformed raster painter on a 32-bit image.
    void begin(QPainter *painter, const QRect &area, const QColor &base, bool enabled = true);
    bool deferring() const { return m_deferring; }

    // Pixels in bounds are about to be drawn on: bring them up to date.
    void touch(const QRect &bounds);
    // The painter's calls, each after touching what it may draw on.
    void drawLine(const QPoint &a, const QPoint &b);
    void drawEllipse(const QRect &rect);
    void drawText(const QPoint &baseline, const QString &text);
    // painter->drawRect(rect) with the painter's current pen and brush, the
    // brush's fill deferred where it can be.
    void drawRect(const QRect &rect);
    // Paints every pixel still pending; the frame is complete after this.
    void finish();

    // The colour a base pixel has after k tints of brush, computed by
    // drawing them on an image of the target's format.
    static QRgb tinted(QImage::Format format, QRgb base, const QBrush &brush, int k);

private:
    void bringUpToDate(const QRegion &region);
    // How far the current pen reaches beyond the geometry, with room for
    // antialiasing.
    int penReach() const;

    QPainter *m_painter = nullptr;
    bool m_deferring = false;
    QImage::Format m_format = QImage::Format_Invalid;
    QRgb m_base = 0;
    QBrush m_tint;
    bool m_tintSet = false;
    // m_plain[k]: pixels not drawn on since the base fill that k tints
    // covered; the rest of the area (m_dirty) holds its real colour.
    QVector<QRegion> m_plain;
    QRegion m_dirty;
};
