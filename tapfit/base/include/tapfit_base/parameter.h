#pragma once

#include "tapfit_display/TouchMonitor.h"

#include <QString>
#include <QStringList>

// tapfit's one store of settings: the desktop size, the layout constants of
// the screens and the values read from PJT_Setting.ini. One per process.
class parameter
{
public:
    static parameter *instance();

    // Takes W and H from the monitor the calibration runs on; called once
    // by the program entry. Every screen size tapfit uses comes from here.
    // W and H are the monitor's device pixels: at a scale factor of 2 a
    // 1920 x 1080 screen is 1920 x 1080 for the targets, the touches, the
    // point files and the fit, while Qt paints it as 960 x 540.
    void initial(const TouchMonitor &monitor);
    // A plain one-monitor desktop of Qt's virtual desktop size (tests).
    void initial();
    const TouchMonitor &touchMonitor() const { return m_monitor; }

    // floor(v * (logicalW / scaleBase)): a design value (a pen width)
    // scaled to the screen as painted. Static so it reads the same through
    // the class or an instance pointer.
    static double scaled(int v);

    // Device pixels.
    double screenH() const { return m_screenH; }
    double screenW() const { return m_screenW; }
    // Device pixels per painted (logical) pixel; 1 without a scale factor.
    double pixelRatio() const { return m_pixelRatio; }
    // The screen as painted and laid out, in Qt's logical pixels.
    double logicalW() const { return m_screenW / m_pixelRatio; }
    double logicalH() const { return m_screenH / m_pixelRatio; }
    int scaleBase() const { return m_layout.scaleBase; }
    int targetPenWidth() const { return m_layout.targetPenWidth; }
    int targetMargin() const { return m_layout.targetMargin; }
    int linePenWidth() const { return m_layout.linePenWidth; }
    int lineMargin() const { return m_layout.lineMargin; }
    int lineStep() const { return m_layout.lineStep; }
    bool invx() const { return m_file.invx; }
    bool invy() const { return m_file.invy; }
    bool swap() const { return m_file.swap; }
    int targetCount() const { return m_layout.targetCount; }
    int targetXMultiple() const { return m_layout.targetXMultiple; }
    int targetXDivision() const { return m_file.targetXDivision; }
    int targetYMultiple() const { return m_layout.targetYMultiple; }
    int targetYDivision() const { return m_file.targetYDivision; }

    // A point whose leave-one-out error is above this many pixels is drawn
    // red and keeps EXIT from sending; above half of it, amber. From
    // TargetItem/OUTLIER_PX (0 turns the check off); without it the target
    // ring's radius, so a touch inside the ring is never red.
    double outlierPx() const;
    // The verification passes when its worst touch is within this many
    // pixels (TargetItem/VERIFY_MAX_PX).
    double verifyMaxPx() const { return m_file.verifyMaxPx; }
    static constexpr double kDefaultVerifyMaxPx = 4;

    // The target position divides by TARGET_X and TARGET_Y: with either 0
    // (missing file, missing key, not a number) there is no target.
    bool targetSet() const { return m_missingTargetKeys.isEmpty(); }
    // "TARGET_X" and/or "TARGET_Y" when they read as 0.
    QStringList missingTargetKeys() const { return m_missingTargetKeys; }
    // One line for the calibration screen saying why no target appears
    // (or, with a target, why no orientation flag was written); empty when
    // all is well.
    QString targetProblem() const;
    // The smallest usable TARGET_X / TARGET_Y.
    static constexpr int kMinTargetDivision = 3;
    // The orientation flags in the order the start-up step writes them.
    enum Flag { SwapFlag, InvxFlag, InvyFlag, kFlagCount };
    // False when that COAItem value is present but not a whole number: the
    // start-up step then leaves that flag as the controller has it.
    bool flagUsable(Flag flag) const { return m_flagUsable[flag]; }
    // All three usable.
    bool flagsUsable() const { return m_flagUsable[SwapFlag] && m_flagUsable[InvxFlag] && m_flagUsable[InvyFlag]; }
    QString flagProblem() const;

    // Display/screen: the monitor to calibrate on when --screen is not
    // given (a name, an index or WxH+X+Y); empty for none.
    QString screenSetting() const { return m_file.screen; }

    static QString settingsFileName() { return QStringLiteral("PJT_Setting.ini"); }
    // The file read: the first PJT_Setting.ini found beside the executable,
    // in $XDG_CONFIG_HOME/padsuite or in /etc/padsuite (SettingsSearch),
    // unless a test pointed the store elsewhere.
    QString settingsPath() const { return m_settingsPath; }
    bool settingsFileFound() const { return m_settingsFileFound; }

    // Test hooks: start over from the built-in values and read the given
    // file (read afresh even when rewritten in place); set the screen size
    // (logical pixels, at a pixel ratio) without a desktop.
    void reload(const QString &iniPath);
    void setScreenSize(double width, double height, double pixelRatio = 1);

private:
    parameter();
    parameter(const parameter &) = delete;
    parameter &operator=(const parameter &) = delete;

    void readSettings(const QString &iniPath, const QString &readPath);

    // The built-in values: never taken from the file.
    struct Layout
    {
        int scaleBase = 478;
        int targetPenWidth = 3;
        int targetMargin = 0;
        int linePenWidth = 0;
        int lineMargin = 0;
        int lineStep = 100;
        int targetCount = 10;
        int targetXMultiple = 1;
        int targetYMultiple = 1;
    };
    // What the settings file gives, as it stands before the file is read.
    struct FileValues
    {
        bool invx = false;
        bool invy = false;
        // Always replaced by the file's value (0 when the key is missing).
        bool swap = true;
        int targetXDivision = 0;
        int targetYDivision = 0;
        // Negative: not given, the ring's radius.
        double outlierPx = -1;
        double verifyMaxPx = kDefaultVerifyMaxPx;
        QString screen;
    };

    double m_screenH = 0;
    double m_screenW = 0;
    double m_pixelRatio = 1;
    TouchMonitor m_monitor;
    Layout m_layout;
    FileValues m_file;

    QString m_settingsPath;
    bool m_settingsFileFound = false;
    QStringList m_missingTargetKeys;
    // "KEY=value" of each value present but unusable.
    QStringList m_badValues;
    // "key=value" of each unusable COAItem value.
    QStringList m_badFlags;
    // Where the settings file was looked for, named when none was found.
    QStringList m_searchedFolders;
    bool m_flagUsable[kFlagCount] = {true, true, true};
};
