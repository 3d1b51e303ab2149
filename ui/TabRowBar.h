#pragma once
// A tab row that also says when a mouse button went down on it (after the
// row has switched tabs) and when one was released, so the window can mark
// a tab read on a click but not on a wheel or arrow-key switch.

#include <QTabBar>

namespace kelvo {

class TabRowBar : public QTabBar {
    Q_OBJECT

public:
    explicit TabRowBar(QWidget* parent = nullptr);

signals:
    void MousePressed(Qt::MouseButton button);
    void MouseReleased(Qt::MouseButton button, const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace kelvo
