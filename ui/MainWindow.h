#pragma once
// The main window: the form (MainWindow.ui) and the wiring of its controls
// to the parts the start-up makes. The work is done by the parts; this
// class only connects them.

#include <QWidget>

#include <memory>

#include "ui/WindowParts.h"

namespace Ui {
class MainWindow;
}

namespace kelvo {

class WindowStartup;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(WindowOutside outside, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; false when its guarded part failed, and the
    // process is to end at once without saving.
    bool Create();
    bool StartHidden() const;
    WindowParts& Parts() { return *parts_; }

    // Gives the composer the keyboard focus while the window is shown.
    void FocusComposer();

signals:
    // The window was closed (and its settings saved); the program ends.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Wire();
    void Destroy();

    std::unique_ptr<Ui::MainWindow> ui_;
    std::unique_ptr<WindowParts> parts_;
    std::unique_ptr<WindowStartup> startup_;
    bool created_ = false;
    bool closed_ = false;
    bool destroyed_ = false;
};

} // namespace kelvo
