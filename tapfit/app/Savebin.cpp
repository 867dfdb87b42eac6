/*
 * Puts the six calibration numbers of the result file into a firmware image the user picks. Search
 * only fills in the path; Save passes the text of the line edit to exportTo, which rereads the
 * numbers, checks the path, then the numbers, and only then has fwimage rewrite the file. Numbers
 * once read stay in the object, so a later export can use them when the result file no longer
 * gives six. Each way out of exportTo records its status, and both Save and Cancel end by emitting
 * backMenu.
 */
#include "tapfit_app/Savebin.h"

#include "tapfit_base/TapfitLog.h"
#include "ui_Savebin.h"

#include "calib/ExchangeFiles.h"
#include "fwimage/ImageFile.h"
#include "fwimage/ImageLayout.h"
#include "padlink_console/Console.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <vector>

namespace {

// The first six numbers of the result file; false, `out` untouched, when it
// has fewer.
bool readSix(std::array<double, 6> &out)
{
    const std::vector<double> values = calib::exchange::readResultNumbers(calib::exchange::kResult, out.size());
    if (values.size() != out.size())
        return false;
    std::copy(values.begin(), values.end(), out.begin());
    return true;
}

} // namespace

Savebin::Savebin(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Savebin)
{
    ui->setupUi(this);
}

Savebin::~Savebin()
{
    delete ui;
}

// Without a sink the box is modal: exportTo does not return until the user has closed it.
void Savebin::tell(const QString &text)
{
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

void Savebin::on_pushButton_search_clicked()
{
    // A cancelled file dialog returns an empty string, which also clears the line edit; saving
    // then ends as ImageUnreadable.
    m_path = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), QDir::currentPath(),
                                          QStringLiteral("All C++ files(*.bin)"));
    ui->lineEdit->setText(m_path);
}

void Savebin::on_pushButton_save_clicked()
{
    // The line edit counts, not m_path, so a path typed by hand works too. backMenu follows
    // whatever the outcome was.
    exportTo(ui->lineEdit->text());
    emit backMenu();
}

void Savebin::on_pushButton_cancel_clicked()
{
    emit backMenu();
}

Savebin::Status Savebin::exportTo(const QString &imagePath)
{
    m_path = imagePath;
    qCDebug(lcTapfit).noquote() << "output :" << m_path;

    // Read into a local first: a failed read leaves the numbers of an earlier export, and their
    // flag, as they were.
    std::array<double, 6> read{};
    if (readSix(read)) {
        m_coefficients = read;
        m_haveCoefficients = true;
    }
    QString line = QStringLiteral("result :");
    for (int i = 0; i < 6; ++i)
        line += (i ? QStringLiteral(",") : QString()) + QString::number(m_coefficients[i], 'g', 10);
    qCDebug(lcTapfit).noquote() << line;

    // isFile() turns away folders and names that do not exist, before the numbers are looked at.
    const QFileInfo image(m_path);
    if (m_path.isEmpty() || !image.isFile()) {
        padconsole::out("Bin file not found\n\n");
        return m_lastStatus = Status::ImageUnreadable;
    }
    if (!m_haveCoefficients) {
        tell(QStringLiteral("No calibration result to export: %1 is missing or incomplete.")
                 .arg(QLatin1String(calib::exchange::kResult)));
        return m_lastStatus = Status::NoResult;
    }

    fwimage::CalibrationCoefficients c;
    for (int i = 0; i < 6; ++i)
        c[i] = m_coefficients[i];
    // The file is read whole and replaced whole, through a scratch copy, or
    // left as it was.
    switch (fwimage::writeCalibrationBlockFile(QFile::encodeName(m_path).toStdString(), c)) {
    case fwimage::FileUpdateStatus::Ok:
        return m_lastStatus = Status::Written;
    case fwimage::FileUpdateStatus::OpenFailed:
    case fwimage::FileUpdateStatus::ReadFailed:
        padconsole::out("Bin file not found\n\n");
        return m_lastStatus = Status::ImageUnreadable;
    case fwimage::FileUpdateStatus::TooShort:
        // The block has to fit whole, so the smallest length is its start plus its size.
        tell(QStringLiteral("%1 is too short for a firmware image: it has %2 bytes, the calibration block "
                            "needs at least %3. Nothing was written.")
                 .arg(m_path)
                 .arg(image.size())
                 .arg(fwimage::kCalibrationBlock + fwimage::kCalibrationBlockSize));
        return m_lastStatus = Status::ImageTooShort;
    case fwimage::FileUpdateStatus::WriteFailed:
    case fwimage::FileUpdateStatus::ReplaceFailed:
        // Both failures go on to the shared ending below the switch.
        break;
    }
    padconsole::out("Bin file not found\n\n");
    tell(QStringLiteral("%1 could not be written; it was left as it was.").arg(m_path));
    return m_lastStatus = Status::WriteFailed;
}
