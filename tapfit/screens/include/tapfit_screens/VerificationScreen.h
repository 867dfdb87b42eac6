// Draws the verification: the current cross with its line, or the summary
// with DONE and RETRY. Drawing only; the run decides.
#pragma once

#include "tapfit_screens/ScreenLayout.h"

#include <QString>
#include <QStringList>

#include <vector>

class QFont;
class QPainter;
class VerificationRun;

namespace VerificationScreen {

// The summary's texts, in the order they are drawn.
struct Texts
{
    QString title;
    QStringList rows;
    QString verdict;
    // Under the verdict after a FAIL: what missed, what RESTORE puts back.
    QStringList notes;
    bool restore = false;
};
Texts texts(const VerificationRun &run);
// DONE and RETRY, and RESTORE when it shows.
std::vector<ScreenLayout::Box> buttons(const Texts &texts, double W, double H);
QString crossesTitle(int current);
// Where the summary's texts go on a W x H screen, measured in `base`.
ScreenLayout::SummaryLayout summaryLayout(const QFont &base, const Texts &texts, double W, double H);

void paint(QPainter *painter, const VerificationRun &run, double screenW, double screenH);

} // namespace VerificationScreen
