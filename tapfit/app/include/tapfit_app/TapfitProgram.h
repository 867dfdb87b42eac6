// tapfit from start to end, apart from building the application object.
#pragma once

class IDisplayQuery;
class QApplication;
class QString;
class form;
struct TapfitOptions;

namespace TapfitProgram {

// Before the application object exists: the switches that must be set
// first. Returns false when the program should end now (--help printed).
bool prepare(const TapfitOptions &options);

// Checks for a controller, builds the windows, prepares the controller and
// runs the event loop. Returns the exit status: 0 without a controller (after
// the message), non-zero when preparing the controller failed.
int run(QApplication &app, const TapfitOptions &options);

// The start-up step with its failure shown to the user: true when the
// calibration window is up; false after a message box with the failure.
bool start(form &windows);

// Chooses the touch monitor and hands it to the parameter store; false
// (after the message) when none could be chosen, with `cancelled` set when
// the user declined.
bool setUpMonitor(const IDisplayQuery &query, const TapfitOptions &options, bool *cancelled);

// Exit status after a failed start-up.
constexpr int kStartFailed = 1;
// Left on a signal: this plus the signal's number, as a shell reports it.
constexpr int kSignalExitBase = 128;


// Creates pattern/ and output/ in the working directory when missing. False
// with the folder and the reason in `error` when one cannot be made.
bool makeExchangeFolders(QString *error);

} // namespace TapfitProgram
