#include "TapfitProgram.h"

#include "KorvelBaseException.h"
#include "TapfitOptions.h"
#include "form.h"
#include "padlink.h"
#include "parameter.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace TapfitProgram {

bool prepare(const TapfitOptions &options)
{
    if (options.help) {
        std::fputs(options.helpText().toLocal8Bit().constData(), stdout);
        return false;
    }
    if (options.mouseTouch)
        QApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents);
    // Diagnostic lines print as they are, without a category in front.
    qSetMessagePattern(QStringLiteral("%{message}"));
    return true;
}

bool start(form &windows)
{
    try {
        windows.start();
        return true;
    } catch (const KorvelBaseException &e) {
        windows.window().hide();
        QMessageBox box;
        box.setIcon(QMessageBox::Critical);
        box.setText(QString::fromLocal8Bit(e.what()));
        box.exec();
        return false;
    }
}

int run(QApplication &app)
{
    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        QMessageBox box;
        box.setText(QStringLiteral("No KORVEL device detected!"));
        box.exec();
        return 0;
    }
    IO_CloseDevice(handle);

    parameter::instance()->initial();
    // Lives until the program ends.
    std::unique_ptr<form> windows(new form);
    if (!start(*windows))
        return kStartFailed;
    return app.exec();
}

} // namespace TapfitProgram
