// Draws the verification: the current cross with its line, or the summary
// with DONE and RETRY. Drawing only; the run decides.
#pragma once

class QPainter;
class VerificationRun;

namespace VerificationScreen {

void paint(QPainter *painter, const VerificationRun &run, double screenW, double screenH);

} // namespace VerificationScreen
