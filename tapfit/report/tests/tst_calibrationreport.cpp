// The calibration report: residuals in pixels for the coefficients sent and
// for an affine fit of the same points, each pair's leave-one-out error
// named apart from its residual, what the run did beside its points, and
// the report file's replacement.
#include "PanelGen.h"
#include "coordfit/CoordCali.h"
#include "tapfit_report/CalibrationReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace calreport;

// The data tables below keep whole ReportInput values and vectors in their columns, and QtTest can
// only store and fetch a type that is known to the meta-type system.
Q_DECLARE_METATYPE(calreport::ReportInput)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// The order is that of solve()'s return: Ax, Bx, Dx, Ay, By, Dy, R1, R2. Tests index into it, so
// [2] is the X offset, [5] the Y offset and [6] the first divisor term.
const Coefficients kIdentity = {1, 0, 0, 0, 1, 0, 0, 0};

// Nine targets at a tenth of the screen from each edge, as tapfit draws them.
std::vector<PointPair> gridTargets(double w, double h)
{
    std::vector<PointPair> pairs;
    // Pairs go row by row, so index = 3 * j + i: 0 is top left, 4 the centre, 6 bottom left. Tests
    // pick pairs by these indices. On a width of 1920 the columns lie at 192, 960 and 1728.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            PointPair p;
            // Touches start exactly on their targets, so the identity leaves no residual until a
            // test moves a touch.
            p.targetX = p.touchX = w * (0.1 + 0.4 * i);
            p.targetY = p.touchY = h * (0.1 + 0.4 * j);
            pairs.push_back(p);
        }
    return pairs;
}

ReportInput input(double w, double h, std::vector<PointPair> pairs, const Coefficients &c)
{
    ReportInput in;
    // This time and the controller text below are looked up word for word in the formatted report
    // by perspectiveBeatsAffineOnKeystone().
    in.time = "2024-05-01 14:03:07 +0000";
    in.controller = "type 3, master + 4 slaves";
    in.screenW = w;
    in.screenH = h;
    in.pairs = std::move(pairs);
    in.coefficients = c;
    return in;
}

// A keystoned, offset panel: where a touch at each target is reported.
ReportInput keystonePanel()
{
    const panelgen::Perspective panel{1.02, 0.01, 25, 0.02, 0.97, -18, 1.5e-4, 0.5e-4};
    ReportInput in = input(1920, 1080, gridTargets(1920, 1080), kIdentity);
    // Only the touches are bent; the targets stay on the grid. The coefficients are still the
    // identity, so a caller that wants a good fit has to store solve()'s result in the input
    // first.
    for (PointPair &p : in.pairs) {
        p.touchX = panel.x(p.targetX, p.targetY);
        p.touchY = panel.y(p.targetX, p.targetY);
    }
    return in;
}

// The coefficients calsolve fits for the input's pairs.
Coefficients solve(const ReportInput &in)
{
    std::vector<double> tx, ty, ux, uy;
    for (const PointPair &p : in.pairs) {
        tx.push_back(p.targetX);
        ty.push_back(p.targetY);
        ux.push_back(p.touchX);
        uy.push_back(p.touchY);
    }
    double screen[2] = {in.screenW, in.screenH};
    // The struct holds bare pointers into the local vectors and the screen array, so these must
    // stay alive and unresized until CoordCali() has returned.
    s_InputData data{std::int32_t(in.pairs.size()), screen, tx.data(), ty.data(), ux.data(), uy.data()};
    s_OutputData out{};
    // QVERIFY returns without a value and so cannot be used in a function that returns
    // coefficients; qFatal ends the run instead.
    if (!CoordCali(&data, &out, kModelPerspective))
        qFatal("the fit failed");
    return {out.Ax, out.Bx, out.Dx, out.Ay, out.By, out.Dy, out.R1, out.R2};
}

// True only if the file opened and the whole text was accepted; an existing file is emptied first.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A file that cannot be opened reads as empty, so callers compare with text that is not empty.
QByteArray readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The exchange files as tapfit writes them: integers, each followed by a space.
void writePattern(const QDir &dir, const ReportInput &in)
{
    QByteArray lists[4];
    for (const PointPair &p : in.pairs) {
        // The order must match the file names below, since the index alone ties a list to its
        // file.
        const double v[4] = {p.targetX, p.targetY, p.touchX, p.touchY};
        for (int i = 0; i < 4; ++i)
            lists[i] += QByteArray::number(qint64(std::trunc(v[i]))) + ' ';
    }
    // A failed QVERIFY here records the failure and leaves this helper only; the calling test goes
    // on.
    QVERIFY(dir.mkpath(QStringLiteral("pattern")));
    const char *names[4] = {"trainTargetX", "trainTargetY", "trainTouchX", "trainTouchY"};
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeText(dir.filePath(QStringLiteral("pattern/%1.txt").arg(names[i])), lists[i]));
    // Width and height share one line, such as "1920 1080".
    QVERIFY(writeText(dir.filePath(QStringLiteral("pattern/OSscreen_DEF.txt")),
                      QByteArray::number(in.screenW) + ' ' + QByteArray::number(in.screenH) + '\n'));
}

// Hidden entries are listed too, so a temporary file left beside the report would show up. A
// folder that does not exist gives an empty list.
QStringList filesIn(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row. Most tests build an input, refit it with solve() if its touches were moved, and check
// both the numbers of the fit and the text of the report. The file tests work in a temporary
// folder of their own.
class TestCalibrationReport : public QObject
{
    Q_OBJECT

private slots:
    // Residuals in pixels: touches and targets scaled by the screen's own
    // width for X and height for Y, as the controller's mapping sees them.
    void residualsInPixels_data()
    {
        QTest::addColumn<ReportInput>("in");
        QTest::addColumn<std::vector<double>>("expected");

        QTest::newRow("touch on target, identity") << input(1920, 1080, gridTargets(1920, 1080), kIdentity)
                                                   << std::vector<double>(9, 0.0);

        std::vector<PointPair> shifted = gridTargets(1024, 768);
        for (PointPair &p : shifted) {
            p.touchX += 10;
        }
        Coefficients corrected = kIdentity;
        // Offsets are in 0..4095 units, not pixels: 10 px of 1024 are 10 * 4095 / 1024 = 39.99
        // units, taken off again by the minus sign.
        corrected[2] = -10 * 4095.0 / 1024;
        QTest::newRow("10 px right, offset corrected on 1024x768")
            << input(1024, 768, shifted, corrected) << std::vector<double>(9, 0.0);

        // Moving each touch by 3 and 4 px along the axes makes every distance hypot(3, 4) = 5 px,
        // so a residual that took one axis alone or summed the two would fail.
        std::vector<PointPair> off = gridTargets(1024, 768);
        for (PointPair &p : off) {
            p.touchX += 3;
            p.touchY -= 4;
        }
        QTest::newRow("3 right 4 up, not corrected") << input(1024, 768, off, kIdentity)
                                                     << std::vector<double>(9, 5.0);

        // Dy in 0..4095 space is scaled back by the height: 4095 units = H px.
        Coefficients down = kIdentity;
        // 12 px of 768 are 63.98 units. Scaled back by the width of 1024 instead, they would come
        // out as 16 px, so this row tells the two axes' scales apart.
        down[5] = 4095.0 / 768 * 12;
        QTest::newRow("Dy of 12 px on 768 rows") << input(1024, 768, gridTargets(1024, 768), down)
                                                 << std::vector<double>(9, 12.0);
    }

    void residualsInPixels()
    {
        QFETCH(ReportInput, in);
        QFETCH(std::vector<double>, expected);
        const Fit fit = perspectiveFit(in);
        QVERIFY(fit.valid);
        // A wrong count ends the test here, before the loop indexes residualPx by the expected
        // size.
        QCOMPARE(fit.residualPx.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            QVERIFY2(std::abs(fit.residualPx[k] - expected[k]) < 1e-6,
                     qPrintable(QStringLiteral("pair %1: %2").arg(k + 1).arg(fit.residualPx[k])));
        // Every row expects the same distance for all nine pairs, so the first one is also the
        // worst.
        QVERIFY(std::abs(fit.worstPx - expected[0]) < 1e-6);
    }

    // The point of the report: on a keystoned panel the sent perspective fit
    // leaves nothing, while the best affine fit is pixels off.
    void perspectiveBeatsAffineOnKeystone()
    {
        ReportInput in = keystonePanel();
        // This has to come before perspectiveFit(), which measures the coefficients stored in the
        // input; they are the identity until now.
        in.coefficients = solve(in);
        const Fit persp = perspectiveFit(in);
        const Fit affine = affineFit(in);
        QVERIFY(persp.valid && affine.valid);
        QVERIFY2(persp.worstPx < 1e-6, qPrintable(QString::number(persp.worstPx)));
        QVERIFY2(affine.rmsPx > 3, qPrintable(QString::number(affine.rmsPx)));

        const QString text = QString::fromStdString(formatReport(in));
        QVERIFY(text.contains(QStringLiteral("Time:        2024-05-01 14:03:07 +0000")));
        QVERIFY(text.contains(QStringLiteral("Controller:  type 3, master + 4 slaves")));
        QVERIFY(text.contains(QStringLiteral("Screen:      1920 x 1080 pixels")));
        QVERIFY(text.contains(QStringLiteral("perspective fit (8 coefficients, as sent): RMS 0.00 px")));
        // The expected text is built from affineFit()'s own RMS at two decimals, so the report and
        // the function must agree.
        QVERIFY(text.contains(QStringLiteral("affine fit (6 coefficients, same points):  RMS %1 px")
                                  .arg(affine.rmsPx, 0, 'f', 2)));
        for (const char *name : {"Ax", "Bx", "Dx", "Ay", "By", "Dy", "R1", "R2"})
            QVERIFY(text.contains(QStringLiteral("  %1 = ").arg(QLatin1String(name))));
        // Counts table rows: pair number, two whole-number targets, two touches that may have a
        // sign or decimals, then both distances as 0.00. The panel is exactly perspective, so a
        // fit of eight pairs also places the ninth. Multiline mode lets ^ and $ match at each row.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("^ +\\d+ +\\d+ +\\d+ +[-\\d.]+ +[-\\d.]+ +0\\.00 +0\\.00$"),
                                               QRegularExpression::MultilineOption)),
                 9);
    }

    // A badly touched point is named, and the fit that absorbed it shows it.
    // Checks shifted by one (each touch at the next cross's place) are not
    // a summary to keep; touches near their own crosses are, however far.
    void checksAligned_data()
    {
        QTest::addColumn<int>("shift");   // touches taken from the cross this many on
        QTest::addColumn<double>("off");  // px added to each touch
        QTest::addColumn<bool>("aligned");
        QTest::newRow("on their crosses") << 0 << 2.0 << true;
        // The closest two crosses are about 469 px apart, so a touch 60 px off is still much
        // nearer to its own cross than to another.
        QTest::newRow("60 px off, still their own") << 0 << 60.0 << true;
        QTest::newRow("shifted by one") << 1 << 0.0 << false;
    }

    void checksAligned()
    {
        QFETCH(int, shift);
        QFETCH(double, off);
        QFETCH(bool, aligned);
        const double crosses[5][2] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
        Verification v;
        // The 60 px row is far beyond this limit and still has to count as aligned: alignment is a
        // separate question from accuracy.
        v.limitPx = 4;
        for (int k = 0; k < 5; ++k) {
            VerificationCheck c;
            c.crossX = crosses[k][0];
            c.crossY = crosses[k][1];
            // The index wraps round, so with a shift of 1 the last check takes the first cross's
            // place. The first check, at 576, then has its touch at 1344, which is 768 px away.
            c.touchX = crosses[(k + shift) % 5][0] + off;
            c.touchY = crosses[(k + shift) % 5][1];
            v.checks.push_back(c);
        }
        summarize(v);
        std::string why;
        // The namespace is needed: inside the class the plain name finds this slot, which takes no
        // arguments.
        QCOMPARE(calreport::checksAligned(v, &why), aligned);
        // A reason is given exactly when the checks are refused, and it counts checks from 1.
        QCOMPARE(why.empty(), aligned);
        if (!aligned)
            QVERIFY2(why.find("check 1") != std::string::npos, why.c_str());
    }

    void badTouchIsNamed()
    {
        ReportInput in = input(1920, 1080, gridTargets(1920, 1080), kIdentity);
        in.pairs[6].touchX += 40;
        // The fit is made after the touch was moved, so the stray pair pulls the coefficients
        // towards itself and part of its 40 px spreads over the other pairs.
        in.coefficients = solve(in);
        const Fit fit = perspectiveFit(in);
        // worstPair is an index from 0, while the report counts from 1: index 6 is printed as pair
        // 7.
        QCOMPARE(fit.worstPair, std::size_t(6));
        QVERIFY(fit.worstPx > 5);
        QVERIFY(QString::fromStdString(formatReport(in)).contains(QStringLiteral("(pair 7)")));
    }

    // The table's two distances carry their own names: a pair the fit bends
    // towards has a small fit residual and a large leave-one-out error.
    void residualAndLeaveOneOutAreNamedApart()
    {
        ReportInput in = input(1920, 1080, gridTargets(1920, 1080), kIdentity);
        in.pairs[6].touchX += 40;
        in.coefficients = solve(in);
        const QString text = QString::fromStdString(formatReport(in));
        QVERIFY(text.contains(QStringLiteral("pair     target X  target Y    touch X   touch Y  fit residual  leave-one-out\n")));
        QVERIFY(text.contains(QStringLiteral("  fit residual:  ")));
        QVERIFY(text.contains(QStringLiteral("  leave-one-out: ")));
        QVERIFY(text.contains(QStringLiteral("Fit residuals over the collected points\n")));
        QVERIFY(text.contains(QStringLiteral("Leave-one-out errors (each pair against a fit of the others)\n")));
        // Finds the row of pair 7, skips its four coordinates and captures the last two columns,
        // the fit residual and the leave-one-out error.
        const QRegularExpressionMatch row =
            QRegularExpression(QStringLiteral("^ +7 +\\S+ +\\S+ +\\S+ +\\S+ +([\\d.]+) +([\\d.]+)$"),
                               QRegularExpression::MultilineOption)
                .match(text);
        QVERIFY2(row.hasMatch(), qPrintable(text));
        const double residual = row.captured(1).toDouble();
        const double leftOut = row.captured(2).toDouble();
        // The other eight touches lie on their targets, so a fit without pair 7 leaves it nearly
        // the full 40 px off, while the fit that includes it hides a good part of that.
        QVERIFY2(leftOut > 2 * residual && leftOut > 20, qPrintable(row.captured(0)));
    }

    void runLines_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QList<int>>("retaken");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QStringList>("lines");
        // With known false no line may appear, even though the other columns hold usable values.
        QTest::newRow("not recorded") << false << QList<int>{} << 20 << 1 << "x" << QStringList();
        // The option is an index from 0 and is printed from 1: 1 becomes "Option 2".
        QTest::newRow("nothing retaken")
            << true << QList<int>{} << 20 << 1 << "the calibration of 2026-12-15T09:30:00Z (not verified)"
            << QStringList{"Retaken:     none", "Threshold:   20, noise rejection Option 2",
                           "Replaces:    the calibration of 2026-12-15T09:30:00Z (not verified)"};
        // A point retaken twice is listed twice, and more than one entry makes the word plural.
        QTest::newRow("one point, twice another")
            << true << QList<int>{4, 7, 7} << 6 << 0 << "the neutral calibration (sent 2026-12-15T09:30:00Z)"
            << QStringList{"Retaken:     points 4, 7, 7", "Threshold:   6, noise rejection Option 1",
                           "Replaces:    the neutral calibration (sent 2026-12-15T09:30:00Z)"};
        // An option of -1 stands for settings that match none of the options, and an empty
        // replaced text is printed as "unknown".
        QTest::newRow("one point") << true << QList<int>{9} << 30 << -1 << ""
                                   << QStringList{"Retaken:     point 9",
                                                  "Threshold:   30, a noise rejection set that is none of the options",
                                                  "Replaces:    unknown"};
        // A threshold of -1 means the block was not read; the line then says nothing about noise
        // rejection.
        QTest::newRow("block not read") << true << QList<int>{} << -1 << -1 << "r"
                                        << QStringList{"Retaken:     none",
                                                       "Threshold:   unknown (the parameter block was not read)",
                                                       "Replaces:    r"};
    }

    // What the run did beside its points, under the monitor's lines.
    void runLines()
    {
        QFETCH(bool, known);
        QFETCH(QList<int>, retaken);
        QFETCH(int, threshold);
        QFETCH(int, option);
        QFETCH(QString, replaced);
        QFETCH(QStringList, lines);
        ReportInput in = keystonePanel();
        in.coefficients = solve(in);
        // A fixed line to search from, so the test can see what follows it directly.
        in.display = {"Monitor:     TOUCH 1920x1080+0+0"};
        in.run.known = known;
        in.run.retaken.assign(retaken.begin(), retaken.end());
        in.run.threshold = threshold;
        in.run.option = option;
        in.run.replaced = replaced.toStdString();
        QStringList got;
        // Qualified for the same reason as checksAligned(): this slot hides the library function
        // of that name.
        for (const std::string &l : calreport::runLines(in.run))
            got << QString::fromStdString(l);
        QCOMPARE(got, lines);
        const QString text = QString::fromStdString(formatReport(in));
        // The closing blank line is part of the search. In the row that is not recorded it must
        // follow the monitor line at once, which proves that nothing was added.
        const QString block = QStringList(QStringList{"Monitor:     TOUCH 1920x1080+0+0"} + lines).join('\n') + "\n\n";
        QVERIFY2(text.contains(block), qPrintable(text));
    }

    // Inputs no fit can use are said so, never printed as numbers.
    void unusableInputs()
    {
        // With every touch at the same height the touches lie on one line, which leaves the affine
        // fit's Y terms undetermined.
        ReportInput line = input(1920, 1080, gridTargets(1920, 1080), kIdentity);
        for (PointPair &p : line.pairs)
            p.touchY = 500;
        QVERIFY(!affineFit(line).valid);
        QVERIFY(QString::fromStdString(formatReport(line)).contains(QStringLiteral("affine fit (6 coefficients, same points):  no fit")));

        // R1 = -1/x puts one touch on the line where the mapping divides by zero.
        ReportInput pole = input(1000, 1000, gridTargets(1000, 1000), kIdentity);
        // The first touch is at 100 of 1000 px, or 409.5 units, so R1 = -1 / 409.5 makes the
        // divisor 1 + R1 * x equal to 0. Pairs 0, 3 and 6 share that x, hence the three unmapped
        // pairs below.
        pole.coefficients[6] = -1.0 / (pole.pairs[0].touchX * 4095.0 / 1000);
        const Fit fit = perspectiveFit(pole);
        QVERIFY(std::isnan(fit.residualPx[0]));
        QCOMPARE(fit.unmapped, std::size_t(3)); // the whole first column
        // The RMS stays finite because the unmapped pairs' NaN is kept out of it.
        QVERIFY(std::isfinite(fit.rmsPx));
        QVERIFY(QString::fromStdString(formatReport(pole)).contains(QStringLiteral("n/a")));

        // The points are good here; only the width of 0 leaves nothing to scale X by.
        ReportInput noScreen = input(0, 1080, gridTargets(1920, 1080), kIdentity);
        QVERIFY(!perspectiveFit(noScreen).valid);
        QVERIFY(!affineFit(noScreen).valid);
    }

    // The whole flow from the exchange files to output/report.txt.
    void writesReportFromExchangeFiles()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir dir(tmp.path());
        // The folder has to be there beforehand: the "no output folder" row below expects a
        // refusal without it.
        QVERIFY(dir.mkpath(QStringLiteral("output")));
        ReportInput in = keystonePanel();
        writePattern(dir, in);
        const QString report = dir.filePath(QStringLiteral("output/report.txt"));
        QVERIFY(writeText(report, QByteArray(20000, 'x'))); // an older, longer report

        std::string error;
        // The call gets no pairs, only the folder, so the points in the report can come from
        // nowhere but the exchange files written above.
        QVERIFY2(writeCalibrationReport(tmp.path().toStdString(), {"now", "the controller", {}}, solve(in), &error),
                 error.c_str());
        const QByteArray text = readText(report);
        QVERIFY(text.startsWith("Calibration report\n"));
        // Looks for eleven x in a row, a remnant of the old content; a single x is normal in a
        // report, as in "1920 x 1080".
        QVERIFY(!text.contains('x' + QByteArray(10, 'x')));
        // Read back truncated to whole pixels: the fit is still within a pixel.
        ReportInput back;
        QVERIFY(readExchangePoints(tmp.path().toStdString(), back, &error));
        QCOMPARE(back.pairs.size(), std::size_t(9));
        QCOMPARE(back.screenW, 1920.0);
        QCOMPARE(back.pairs[4].touchX, std::trunc(in.pairs[4].touchX));
        // The report must be alone in the folder, with no temporary file left beside it.
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("output"))), QStringList{QStringLiteral("report.txt")});
    }

    // A report that cannot be written says why and leaves what was there.
    void failureLeavesWhatWasThere_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("no output folder") << "no-output";
        QTest::newRow("report.txt is a folder") << "report-is-dir";
        QTest::newRow("no point files") << "no-pattern";
        QTest::newRow("no screen size") << "no-screen";
    }

    void failureLeavesWhatWasThere()
    {
        QFETCH(QString, setup);
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        // Each setup spoils one thing and leaves the rest usable, so the refusal can be traced to
        // that one cause.
        if (setup != QLatin1String("no-pattern"))
            writePattern(dir, keystonePanel());
        if (setup == QLatin1String("no-screen"))
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("pattern/OSscreen_DEF.txt"))));
        if (setup != QLatin1String("no-output"))
            QVERIFY(dir.mkpath(QStringLiteral("output")));
        if (setup == QLatin1String("report-is-dir"))
            QVERIFY(dir.mkpath(QStringLiteral("output/report.txt")));
        else if (setup != QLatin1String("no-output"))
            QVERIFY(writeText(dir.filePath(QStringLiteral("output/report.txt")), "old report"));
        // Taken after the setup and before the call, so any entry that is added or lost counts as
        // a difference.
        const QStringList before = filesIn(dir.filePath(QStringLiteral("output")));

        std::string error;
        QVERIFY(!writeCalibrationReport(tmp.path().toStdString(), {"now", "c", {}}, kIdentity, &error));
        QVERIFY(!error.empty());
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("output"))), before);
        // In the two setups left out there is no old report file whose text could be compared.
        if (setup != QLatin1String("no-output") && setup != QLatin1String("report-is-dir"))
            QCOMPARE(readText(dir.filePath(QStringLiteral("output/report.txt"))), QByteArray("old report"));
    }
};

// These tests need no application object or event loop. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestCalibrationReport)
#include "tst_calibrationreport.moc"
