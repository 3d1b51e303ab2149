#pragma once
// The tab row that belongs to a chat view store: tab i shows page i. The
// store selects and removes tabs; doing so is not a user's tab change, so
// it raises no change events.

class QTabBar;

namespace kelvo {

class TabRow {
public:
    virtual ~TabRow() = default;
    virtual void SelectTab(int index) = 0;
    virtual void DeleteTab(int index) = 0;
};

// A QTabBar as the store's tab row.
class TabBarRow : public TabRow {
public:
    explicit TabBarRow(QTabBar* bar) : bar_(bar) {}
    void SelectTab(int index) override;
    void DeleteTab(int index) override;

private:
    QTabBar* bar_;
};

} // namespace kelvo
