// The image export: writes the calibration result's block into a firmware
// image file chosen by the user.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

namespace Ui {
class Savebin;
}

class Savebin : public QDialog
{
    Q_OBJECT

public:
    explicit Savebin(QWidget *parent = nullptr);
    ~Savebin() override;

    enum class Status { Written, ImageUnreadable, ImageTooShort, NoResult, WriteFailed };

    // The export of the SAVE button, without the signal.
    Status exportTo(const QString &imagePath);
    Status lastStatus() const { return m_lastStatus; }

    // Where a refusal is told; empty: a message box (the default).
    using MessageSink = std::function<void(const QString &text)>;
    void setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }

signals:
    void backMenu();

public slots:
    void on_pushButton_search_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();

private:
    void tell(const QString &text);

    Ui::Savebin *ui;
    QString m_path;
    // Ax, Bx, Dx, Ay, By, Dy of the last result read.
    std::array<double, 6> m_coefficients{};
    bool m_haveCoefficients = false;
    Status m_lastStatus = Status::Written;
    MessageSink m_messageSink;
};
