#pragma once

#include <QString>
#include <functional>

class QDialog;

// Pictures of the screen for reviewing the layout by eye (the review programs run under Xvfb).
namespace KeysteadTest {

// Lets the event loop run for the time given, so that what was shown is drawn.
void settle(int ms);

// The whole screen as the X server shows it (ImageMagick's import): how a box looks there depends
// on how the server composes its window (without a compositor a transparent background is black),
// which no grab of the widget shows. Prints what it wrote.
bool saveScreen(const QString& path);

// For a modal runner's handler: shows the dialog it was asked to run, lets it draw for `settleMs`,
// takes the screen, runs `afterPicture` and hides the dialog again unless that (or the work a wait
// dialog waits for) has closed and deleted it. The handler then ends the dialog as if dismissed.
bool shootModal(QDialog& dialog, const QString& path, int settleMs, const std::function<void()>& afterPicture = {});

// Runs one modal box the way the program does and takes the screen while it is up; the box then
// ends as if dismissed. Every modal dialog the box's action runs is taken in turn under the same
// name, so a wait dialog and the box that follows it leave the picture of the box.
bool shootBox(const QString& path, const std::function<void()>& showBox);

// Shows a dialog without running it, lets the caller fill it in, takes the screen and hides the
// dialog again.
bool shootShown(QDialog& dialog, const QString& path, const std::function<void()>& fillIn = {});

} // namespace KeysteadTest
