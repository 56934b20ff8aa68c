// The shell seam of the desktop tools. Files, folders and URLs are opened with
// the desktop's opener (xdg-open) as one argument each; programs are started
// detached with an argument list. Nothing goes through a command shell, so no
// character of a path or URL can change what runs.
//
// The opener program is xdg-open unless the environment variable VEK_OPENER
// names another one (a recording program in the tests, or a desktop's own).
#pragma once

#include <QString>
#include <QStringList>

namespace vek::desktop {

// Opens a file or folder with its default application; false when the opener
// could not be started (a missing file is left to the opener to report).
bool OpenDocument(const QString& path);
// Opens a URL in the default browser.
bool OpenUrl(const QString& url);
// Starts program detached (not awaited) with args; false when it could not start.
bool StartProgram(const QString& program, const QStringList& args = {});

}  // namespace vek::desktop
