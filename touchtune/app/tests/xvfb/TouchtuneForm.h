// Where touchtune's widgets lie inside its settings dialog, as touchtune lays
// it out, for clicking them under Xvfb; and its screenshots. Shared by the
// end-to-end test and the window benchmark.
#pragma once

#include "XvfbDriver.h"
#include "ui_MainDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTabBar>

namespace xvfb {

struct FormMap
{
    FormMap()
    {
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        ui.setupUi(&dialog);
        dialog.show();
        QCoreApplication::processEvents();
    }
    QRect rect(QWidget *w) const { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); }
    QPoint aboutTab() const
    {
        QTabBar *bar = ui.tabWidget->tabBar();
        return bar->mapTo(&dialog, bar->tabRect(1).center());
    }
    QPoint settingsTab() const
    {
        QTabBar *bar = ui.tabWidget->tabBar();
        return bar->mapTo(&dialog, bar->tabRect(0).center());
    }
    QDialog dialog;
    Ui::MainDialog ui;
};

// Into TOUCHTUNE_SHOTS when set.
inline void screenshot(const QString &name)
{
    screenshot(qEnvironmentVariable("TOUCHTUNE_SHOTS"), name);
}

// touchtune's desktop: the dialog is centred on it.
inline const QSize kDesktop(1280, 800);

} // namespace xvfb
