#pragma once

#include "apply_skin.h"
#include "format_catalog.h"

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QTabWidget;
class TCatalogList;

// "选择转换格式": the catalogue of output formats on four tabs, a view over TFormatCatalog. It
// ends its modal run with kNext when the user goes on to the option window ("下一步", or a
// double-click on an entry) and with Rejected on "取消" or a close through the window frame,
// which count alike. The option window is opened by whoever runs the pair (format_windows.cpp),
// so that the catalogue is hidden, not owning, while it is shown.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNext = QDialog::Accepted;

    explicit TForm7(QWidget* parent = nullptr, TApplySkin applySkin = {});

    TFormatCatalog& Catalog() { return catalog_; }
    const TFormatCatalog& Catalog() const { return catalog_; }

    // The list of `page` (for tests and for the screenshots).
    TCatalogList* List(int page) const { return lists_[static_cast<std::size_t>(page)]; }

public slots:
    void reject() override; // "取消" and the frame's close

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillLists();
    // Shows the model's page and selections in the widgets.
    void SyncView();
    void TabClicked(int page);
    void EntryClicked(int page, int index);
    void EntryDoubleClicked(int page, int index);
    void SelectionChanged(int page);
    void NextClick();

    TApplySkin applySkin_;
    TFormatCatalog catalog_;
    bool syncing_ = false;
    QLabel* Label1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    std::array<TCatalogList*, kCatalogTabCount> lists_{};
    QPushButton* Button1 = nullptr; // "下一步"
    QPushButton* Button2 = nullptr; // "取消"
};
