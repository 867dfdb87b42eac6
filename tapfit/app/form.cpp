#include "form.h"

form::form(bool startClock)
    : QObject(nullptr)
    , m_mainWindow(nullptr, startClock)
{
    connect(&m_dialog, &dialog::functionChoice, this, &form::functionChoiced);
    connect(&m_mainWindow, &MainWindow::backMenu, this, &form::backMenu);
    connect(&m_mainWindow, &MainWindow::autoUpdate, this, &form::autoUpdate);
    connect(&m_setting, &setting::backMenu, this, &form::backMenu);
    connect(&m_savebin, &Savebin::backMenu, this, &form::backMenu);
}

form::~form() = default;

void form::start()
{
    m_dialog.InitialP();
    m_mainWindow.setMode(13);
    m_mainWindow.show();
}

void form::backMenu()
{
    m_setting.hide();
    m_mainWindow.hide();
    m_savebin.hide();
    m_dialog.show();
}

void form::autoUpdate()
{
    m_setting.hide();
    m_mainWindow.hide();
    m_savebin.hide();
    m_dialog.show();
    m_dialog.on_RomWrite_clicked();
    m_dialog.disableStartButtons();
}

void form::functionChoiced(int id)
{
    switch (id) {
    case 101:
        m_dialog.hide();
        m_setting.show();
        break;
    case 102:
        m_dialog.hide();
        m_savebin.show();
        break;
    default:
        m_mainWindow.setMode(id);
        m_dialog.hide();
        m_mainWindow.show();
        break;
    }
}
