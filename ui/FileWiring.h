#pragma once
// Files in the window: the transfers and their offers made, the strip of
// file cards placed above the toolbar and kept on the shown message page,
// and the ways to offer files: dropping them onto a user of the list or
// onto a message page, and "Send a file..." in the user list's menu. Alt+F
// takes the keyboard to the newest card; Esc there goes back to the
// composer.

#include <QKeySequence>
#include <QStringList>

#include <string>

class QWidget;

namespace Ui {
class MainWindow;
}

namespace kelvo {

struct WindowParts;

inline const QKeySequence kFilesKey{Qt::ALT | Qt::Key_F};

void WireFiles(Ui::MainWindow& ui, QWidget& window, WindowParts& parts);
// Frees what WireFiles made (open offers close), before the session goes.
void UnwireFiles(WindowParts& parts);

// Offers the files to one peer. The cards go to the newest message page
// that talks to that address alone, which is shown; without one a message
// page to the peer is opened as the message button opens one.
void OfferFilesTo(WindowParts& parts, const std::string& nick, const std::string& address,
                  const QStringList& paths);
// Offers the files to the recipients of the shown message page; false
// (nothing offered) when it is no message page or one to all.
bool OfferFilesOnShownPage(WindowParts& parts, const QStringList& paths);

} // namespace kelvo
