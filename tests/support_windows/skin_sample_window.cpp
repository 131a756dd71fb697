/*
 * Builds a static look-alike of the main window from stock Qt widgets, so a look can be judged on
 * toolbar actions, a popup tool button, a table with embedded progress bars, line edits, buttons,
 * a combo box, a check box, tabs, a text pane and a slider. No action or button is connected to
 * anything. The only handle given out is the skin menu, left empty for the caller to fill through
 * SkinMenu(). Enabled and disabled controls are mixed so style sheets show both states.
 */
#include "skin_sample_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TSkinSampleWindow::TSkinSampleWindow(QWidget* parent) : QMainWindow(parent) {
    // Object names give style-sheet selectors and findChild a fixed handle on these widgets.
    setObjectName("SkinSampleWindow");
    setWindowTitle(QString::fromUtf8("KaleonDAT格式转换器"));
    resize(900, 600);

    auto* bar = addToolBar(QString::fromUtf8("工具栏"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QString::fromUtf8("添加"));
    // Disabled actions sit beside enabled ones so a sheet's greyed state appears in the same shot.
    bar->addAction(QString::fromUtf8("移除"))->setEnabled(false);
    bar->addAction(QString::fromUtf8("清空"))->setEnabled(false);
    bar->addSeparator();
    bar->addAction(QString::fromUtf8("转换"));
    bar->addAction(QString::fromUtf8("暂停"))->setEnabled(false);
    bar->addAction(QString::fromUtf8("停止"))->setEnabled(false);
    bar->addSeparator();
    auto* skinButton = new QToolButton(bar);
    skinButton->setObjectName("SkinButton");
    skinButton->setText(QString::fromUtf8("皮肤"));
    // InstantPopup opens the menu on any click of the button, not only through a separate arrow.
    skinButton->setPopupMode(QToolButton::InstantPopup);
    skinMenu_ = new QMenu(skinButton);
    skinMenu_->setObjectName("SkinMenu");
    skinButton->setMenu(skinMenu_);
    bar->addWidget(skinButton);
    bar->addAction(QString::fromUtf8("帮助"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* table = new QTableWidget(3, 7, central);
    table->setObjectName("ListView1");
    table->setHorizontalHeaderLabels({QString::fromUtf8("序号"), QString::fromUtf8("文件名"),
                                      QString::fromUtf8("时长"), QString::fromUtf8("已转换"),
                                      QString::fromUtf8("格式"), QString::fromUtf8("进度"),
                                      QString::fromUtf8("状态")});
    table->setAlternatingRowColors(true);
    // The three rows pair by index: finished at 100, running at 42, waiting at 0.
    const char* states[] = {"完成", "转换中...", "准备"};
    const int percents[] = {100, 42, 0};
    for (int r = 0; r < 3; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        table->setItem(r, 1, new QTableWidgetItem(QString("AVSEQ0%1.DAT").arg(r + 1)));
        table->setItem(r, 2, new QTableWidgetItem("00:01:02"));
        // The converted column is a share of the 62-second duration 00:01:02, using integer
        // division. For row 2: 42 * 62 / 100 = 26.
        table->setItem(r, 3, new QTableWidgetItem(QString::number(percents[r] * 62 / 100)));
        table->setItem(r, 4, new QTableWidgetItem("AVI"));
        // The bars are cell widgets, so they are painted by the sheet's QProgressBar rules, not as
        // item text.
        auto* progress = new QProgressBar(table);
        progress->setValue(percents[r]);
        table->setCellWidget(r, 5, progress);
        table->setItem(r, 6, new QTableWidgetItem(QString::fromUtf8(states[r])));
    }
    // Selecting the middle row puts the selection colours on screen.
    table->selectRow(1);
    table->horizontalHeader()->setStretchLastSection(true);
    // Stretch factors 2 here and 1 for the tabs give the table twice the spare height.
    layout->addWidget(table, 2);

    auto* settings = new QGroupBox(QString::fromUtf8("设置"), central);
    auto* grid = new QHBoxLayout(settings);
    grid->addWidget(new QLabel(QString::fromUtf8("输出文件存放目录："), settings));
    auto* folder = new QLineEdit("/home/user/Video_Directory", settings);
    folder->setReadOnly(true);
    grid->addWidget(folder, 1);
    grid->addWidget(new QPushButton(QString::fromUtf8("浏览..."), settings));
    auto* open = new QPushButton(QString::fromUtf8("打开"), settings);
    open->setEnabled(false);
    grid->addWidget(open);
    auto* after = new QComboBox(settings);
    after->addItems({QString::fromUtf8("什么也不做"), QString::fromUtf8("关闭计算机"),
                     QString::fromUtf8("打开输出文件夹")});
    grid->addWidget(after);
    grid->addWidget(new QCheckBox(QString::fromUtf8("覆盖"), settings));
    layout->addWidget(settings);

    auto* tabs = new QTabWidget(central);
    auto* logPage = new QWidget(tabs);
    auto* logLayout = new QVBoxLayout(logPage);
    auto* log = new QPlainTextEdit(logPage);
    log->setPlainText("#1234.5: Input #0, mpeg, from 'AVSEQ01.DAT'\n#1234.5: Stream #0:0: Video");
    logLayout->addWidget(log);
    auto* seek = new QSlider(Qt::Horizontal, logPage);
    seek->setValue(30);
    logLayout->addWidget(seek);
    tabs->addTab(logPage, QString::fromUtf8("日志"));
    // An empty second tab gives the tab bar an unselected tab to style.
    tabs->addTab(new QWidget(tabs), QString::fromUtf8("预览"));
    layout->addWidget(tabs, 1);

    setCentralWidget(central);
    statusBar()->showMessage(QString::fromUtf8("更换软件外观皮肤"));
}
