#pragma once
// Connects the composer, its menus, the user list and the own-nick box to
// the window's parts, once the start-up has made them.

class QWidget;

namespace Ui {
class MainWindow;
}

namespace kelvo {

struct WindowParts;

void WireComposer(Ui::MainWindow& ui, QWidget& window, WindowParts& parts);
// Frees what WireComposer made, before the parts it refers to go.
void UnwireComposer(WindowParts& parts);

} // namespace kelvo
