// Where the fit's numbers live. The controller's calibration works on its
// own counts before X maps them onto the desktop; the point pairs are taken
// in the monitor's pixels. This undoes X's mapping (the CTM and the desktop
// size) so each pair is given to the solver as the device counts, scaled to
// the monitor's W x H as the solver expects:
//   touch:  the counts the panel sent (through the device's actual CTM);
//   target: the counts that land on the target under the intended mapping
//           (the device mapped to this monitor, or its actual CTM when the
//           whole-desktop layout is calibrated on purpose).
// With the device mapped plainly to the monitor both are the identity.
#pragma once

#include "tapfit_display/DeviceMapping.h"

#include <QPointF>
#include <QRect>
#include <QSize>

class FitSpace
{
public:
    FitSpace() = default;
    FitSpace(const QRect &monitor, const QSize &desktop, const Ctm &actual, const Ctm &intended);

    bool isIdentity() const { return m_identity; }
    bool valid() const { return m_valid; }
    // Monitor pixels to the fit's space.
    QPointF touch(const QPointF &p) const;
    QPointF target(const QPointF &p) const;

    // The pixel-space equivalent of coefficients fitted in this space
    // (Ax Bx Dx Ay By Dy R1 R2, 0..4095 scaled by W and H), for residuals
    // measured on the monitor. False where it has none.
    bool pixelCoefficients(const double fit[8], double W, double H, double out[8]) const;

    const Ctm &touchMatrix() const { return m_touch; }
    const Ctm &targetMatrix() const { return m_target; }

private:
    Ctm m_touch;
    Ctm m_target;
    bool m_identity = true;
    bool m_valid = true;
};
