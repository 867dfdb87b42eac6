// Helpers for the settings dialog's tests: a hot-plug source the test fires,
// a clock it sets, a catcher that answers message boxes, and a tool folder
// whose programs leave a trace.
#pragma once

#include "touchtune_discovery/HotplugMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>

class FakeHotplugMonitor : public HotplugMonitor
{
    Q_OBJECT
public:
    using HotplugMonitor::HotplugMonitor;
    bool start() override
    {
        active = true;
        return true;
    }
    bool isActive() const override { return active; }
    void fireArrival() { Q_EMIT arrival(); }
    void fireRemoval() { Q_EMIT removal(); }

private:
    bool active = false;
};

// The tick the dialog reads; the test moves it.
struct FakeClock
{
    std::uint32_t now = 0;
    std::function<std::uint32_t()> function()
    {
        return [this] { return now; };
    }
};

struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool hasParent = false;
};

// Answers every message box that opens with its default button (or the one
// the test chose) and keeps what it saw. Works inside the box's own modal loop.
class BoxCatcher : public QObject
{
    Q_OBJECT
public:
    BoxCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxCatcher::look);
        m_timer.start(20);
    }
    QList<SeenBox> seen;
    // The button to press where a box has it; NoButton: the default one.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;

private:
    void look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            m_answered.append(box);
            SeenBox s;
            s.title = box->windowTitle();
            s.text = box->text();
            s.buttons = box->standardButtons();
            s.defaultButton = box->standardButton(box->defaultButton());
            s.hasParent = box->parentWidget() != nullptr;
            seen.append(s);
            if (QAbstractButton *chosen = answer != QMessageBox::NoButton ? box->button(answer) : nullptr)
                chosen->click();
            else if (QAbstractButton *b = box->defaultButton())
                b->click();
            else
                box->close();
        }
    }
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
};

// A folder standing beside touchtune. With the real tools: the real romgrab,
// a romwrite and a padctl that note each run, then run the real one. Without: chips in
// the folder `chips/` of the current directory stand in for the controller:
// romgrab copies chips/<name> to <name> (exit 255 when it is missing),
// romwrite notes its run, copies each image into chips/ and exits with the
// status in romwrite.exit of the tool folder (default 0). tapfit notes its
// arguments. Every run is also noted in order.txt of the tool folder.
class ToolFolder
{
public:
    ToolFolder(const QString &binDir, bool realTools)
    {
        const QString order = dir.filePath("order.txt");
        if (realTools) {
            script("romgrab", QStringLiteral("echo romgrab >> '%1'\nexec '%2/romgrab' \"$@\"\n").arg(order, binDir));
            script("romwrite", QStringLiteral("echo \"$*\" >> '%1'\necho romwrite >> '%2'\nexec '%3/romwrite' \"$@\"\n")
                                   .arg(dir.filePath("romwrite.runs"), order, binDir));
            script("padctl", QStringLiteral("echo \"$*\" >> '%1'\necho padctl >> '%2'\nexec '%3/padctl' \"$@\"\n")
                                 .arg(dir.filePath("padctl.runs"), order, binDir));
        } else {
            script("romgrab", QStringLiteral("echo romgrab >> '%1'\nfor a in \"$@\"; do out=\"$a\"; done\n"
                                             "[ -f \"chips/$out\" ] || exit 255\ncp \"chips/$out\" \"$out\"\n")
                                  .arg(order));
            script("romwrite", QStringLiteral("echo \"$*\" >> '%1'\necho romwrite >> '%2'\n"
                                              "for a in \"$@\"; do case \"$a\" in /*) ;; *) cp \"$a\" \"chips/$a\";; esac; done\n"
                                              "[ -f '%3' ] && exit \"$(cat '%3')\"\nexit 0\n")
                                   .arg(dir.filePath("romwrite.runs"), order, dir.filePath("romwrite.exit")));
        }
        script("tapfit", QStringLiteral("echo \"args:$*\" > '%1'\necho tapfit >> '%2'\n")
                             .arg(dir.filePath("tapfit.args"), order));
    }
    QString path() const { return dir.path(); }
    int romwriteRuns() const { return lines("romwrite.runs").size(); }
    QStringList romwriteArguments() const { return lines("romwrite.runs"); }
    QStringList padctlArguments() const { return lines("padctl.runs"); }
    QStringList tapfitArguments() const { return lines("tapfit.args"); }
    // The tools in the order they ran.
    QStringList order() const { return lines("order.txt"); }
    // The stand-in romwrite ends with this status.
    void failRomwrite(int status)
    {
        QFile f(dir.filePath("romwrite.exit"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(status));
    }

private:
    void script(const QString &name, const QString &body)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(("#!/bin/sh\n" + body).toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QStringList lines(const QString &name) const
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
};
