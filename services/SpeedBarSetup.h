#pragma once
// The speed bar's customisation window: the bar's sections on the left, the
// buttons of the selected section on the right. Buttons are dragged from the
// list onto the bar; while the window is open the bar's own buttons can be
// moved or dragged off the bar.
#include "SpeedBar.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace vv {

class TSpeedbarSetupWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int ListHeight = 186;

    // A top-level window of its own (owned by the application); it deletes
    // itself when closed.
    TSpeedbarSetupWindow();
    ~TSpeedbarSetupWindow() override;

    // Puts the bar in customisation mode and fills the lists.
    void AttachBar(TSpeedBar* bar);
    TSpeedBar* Bar() const { return FBar; }
    void SetHelpContext(int context);
    int HelpContext() const { return FHelpContext; }
    // What the bar reports; reports about other bars are ignored.
    void SpeedBarChanged(TSpeedBar* bar, TSpeedbarChange change);

    // The lists' items.
    TSpeedbarSection* SelectedSection() const;
    TSpeedItem* ButtonAt(int row) const;
    // Client-area row height of the buttons list.
    int ButtonRowHeight() const;

    QLabel* CategoriesLabel;
    QListWidget* SectionList;
    QLabel* ButtonsLabel;
    QListWidget* ButtonsList;
    QLabel* HintLabel;
    QPushButton* CloseBtn;
    QPushButton* HelpBtn;
    QFrame* Bevel1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateLists();
    void FillButtons();
    void SizeLists();
    void DetachBar();
    bool ButtonsListMouse(QEvent* event);
    // The bar under a screen point (the window there or one of its parents).
    bool PointOnBar(const QPoint& globalPos) const;

    QPointer<TSpeedBar> FBar;
    int FHelpContext = 0;
    TSpeedItem* FDragItem = nullptr;
    bool FDragging = false;
    std::unique_ptr<TBtnControl> FDragImage;
};

} // namespace vv
