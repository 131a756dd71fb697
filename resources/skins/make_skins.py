#!/usr/bin/env python3
"""Writes the looks of the "皮肤" menu as Qt style sheets, one per stored value (skinN.qss).

Every look fills the same template, so that each styles the same widgets and a dialog's own sheet
always wins over its owner's; the palettes below make them differ. The script refuses a palette
whose text and background pairs fall under a contrast ratio of 4.5:1.
Run it after changing a palette and commit the sheets it writes.
"""
import os
import sys

TEMPLATE = """/* KaleonDAT look: {title} ({value}). Written by make_skins.py; change the palette there. */
QMainWindow, QDialog {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {win_top}, stop:1 {win_bg});
    color: {win_fg};
}}
QWidget {{
    color: {win_fg};
    selection-background-color: {sel_bg};
    selection-color: {sel_fg};
}}
QWidget:disabled {{
    color: {dis_fg};
}}
QLabel[link="true"] {{
    color: {link_fg};
}}
QLabel[link="true"]:focus {{
    border: 1px dotted {link_fg};
}}
QToolTip {{
    background-color: {base_bg};
    color: {base_fg};
    border: 1px solid {accent};
}}
QPushButton, QToolButton {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, {btn_stops});
    color: {btn_fg};
    border: 1px solid {btn_border};
    border-radius: {radius}px;
    padding: 4px 12px;
    min-height: 18px;
}}
QToolButton {{
    padding: 3px 6px;
}}
QPushButton:hover, QToolButton:hover {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, {hover_stops});
    color: {btn_fg};
    border: 1px solid {accent};
}}
QPushButton:pressed, QToolButton:pressed, QToolButton:checked {{
    background-color: {press_bg};
    color: {btn_fg};
}}
QPushButton:default, QPushButton:focus {{
    border: 2px solid {accent};
}}
QPushButton:disabled, QToolButton:disabled {{
    background-color: {dis_bg};
    color: {dis_fg};
    border: 1px solid {dis_border};
}}
QToolBar {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {bar_top}, stop:1 {bar_bg});
    color: {bar_fg};
    border: none;
    border-bottom: 2px solid {accent};
    spacing: 4px;
    padding: 2px;
}}
QToolBar::separator {{
    background: {accent};
    width: 1px;
    margin: 4px 3px;
}}
QToolBar QToolButton {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {bar_top}, stop:1 {bar_bg});
    color: {bar_fg};
    border: 1px solid {bar_bg};
}}
QToolBar QToolButton:hover, QToolBar QToolButton:pressed {{
    background-color: {sel_bg};
    color: {sel_fg};
    border: 1px solid {accent};
}}
QToolBar QToolButton:disabled {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {bar_top}, stop:1 {bar_bg});
    color: {bar_dis_fg};
}}
QMenuBar, QStatusBar {{
    background-color: {bar_bg};
    color: {bar_fg};
}}
QMenuBar::item:selected {{
    background-color: {sel_bg};
    color: {sel_fg};
}}
QMenu {{
    background-color: {base_bg};
    color: {base_fg};
    border: 1px solid {accent};
}}
QMenu::item {{
    padding: 4px 24px;
}}
QMenu::item:selected {{
    background-color: {sel_bg};
    color: {sel_fg};
}}
QMenu::item:disabled {{
    background-color: {base_bg};
    color: {base_dis_fg};
}}
QMenu::separator {{
    height: 1px;
    background: {accent};
    margin: 3px 6px;
}}
QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {{
    background-color: {base_bg};
    color: {base_fg};
    border: 1px solid {btn_border};
    border-radius: {small_radius}px;
    padding: 2px 4px;
}}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {{
    border: 1px solid {accent};
}}
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {{
    background-color: {dis_bg};
    color: {dis_fg};
}}
QComboBox QAbstractItemView {{
    background-color: {base_bg};
    color: {base_fg};
    selection-background-color: {sel_bg};
    selection-color: {sel_fg};
}}
QAbstractItemView {{
    background-color: {base_bg};
    alternate-background-color: {alt_bg};
    color: {base_fg};
    gridline-color: {grid};
    border: 1px solid {btn_border};
}}
QAbstractItemView::item:selected {{
    background-color: {sel_bg};
    color: {sel_fg};
}}
QHeaderView::section {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {head_top}, stop:1 {head_bg});
    color: {head_fg};
    border: none;
    border-right: 1px solid {grid};
    border-bottom: 1px solid {grid};
    padding: 3px 6px;
}}
QTableCornerButton::section {{
    background-color: {head_bg};
    border: none;
}}
QTabWidget::pane {{
    background-color: {panel_bg};
    border: 1px solid {btn_border};
    top: -1px;
}}
QTabBar::tab {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, {btn_stops});
    color: {btn_fg};
    border: 1px solid {btn_border};
    border-top-left-radius: {small_radius}px;
    border-top-right-radius: {small_radius}px;
    padding: 5px 12px;
}}
QTabBar::tab:selected {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {head_top}, stop:1 {head_bg});
    color: {head_fg};
}}
QTabBar::tab:hover {{
    background-color: {sel_bg};
    color: {sel_fg};
}}
QGroupBox {{
    border: 1px solid {accent};
    border-radius: {radius}px;
    margin-top: 1.2em;
    padding-top: 4px;
}}
QGroupBox::title {{
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 4px;
    color: {title_fg};
}}
QProgressBar {{
    background-color: {groove};
    color: {pbar_fg};
    border: 1px solid {btn_border};
    border-radius: {small_radius}px;
    text-align: center;
}}
QProgressBar::chunk {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {chunk_top}, stop:1 {chunk_bg});
    border-radius: {small_radius}px;
}}
QSlider::groove:horizontal {{
    height: 6px;
    background: {groove};
    border: 1px solid {btn_border};
    border-radius: 3px;
}}
QSlider::sub-page:horizontal {{
    background: {chunk_bg};
    border-radius: 3px;
}}
QSlider::handle:horizontal {{
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, {btn_stops});
    border: 1px solid {accent};
    width: 14px;
    margin: -5px 0;
    border-radius: 7px;
}}
QScrollBar:vertical {{
    background: {groove};
    width: 14px;
    margin: 0;
}}
QScrollBar:horizontal {{
    background: {groove};
    height: 14px;
    margin: 0;
}}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {{
    background: {handle};
    border: 1px solid {btn_border};
    border-radius: {small_radius}px;
    min-height: 24px;
    min-width: 24px;
}}
QScrollBar::add-line, QScrollBar::sub-line {{
    width: 0;
    height: 0;
}}
QScrollBar::add-page, QScrollBar::sub-page {{
    background: none;
}}
QSplitter::handle {{
    background: {accent};
}}
"""

# One palette per stored value. "btn" lists the stops of the button gradient (glass looks have
# more than two); "hover" those of a button under the mouse.
SKINS = {
    "skin1": dict(title="Mac苹果皮肤", radius=10, small_radius=5,
        win_top="#f4f4f4", win_bg="#dcdcdc", win_fg="#1d1d1f", dis_fg="#5f5f63",
        link_fg="#0b57b8", base_bg="#ffffff", base_fg="#1d1d1f", base_dis_fg="#6b6b70", alt_bg="#f2f5fa",
        btn=["#ffffff", "#f0f0f0", "#d9d9d9"], hover=["#e8f1fd", "#b9d6fb"], btn_fg="#1d1d1f",
        btn_border="#9a9a9a", press_bg="#9cc3f5", dis_bg="#ececec", dis_border="#c4c4c4",
        bar_top="#ececec", bar_bg="#c8c8c8", bar_fg="#1d1d1f", bar_dis_fg="#4d4d51",
        sel_bg="#2f6fd0", sel_fg="#ffffff", accent="#5a8fd8", grid="#c9c9c9",
        head_top="#fafafa", head_bg="#dedede", head_fg="#1d1d1f", panel_bg="#ececec",
        title_fg="#1d1d1f", groove="#f7f7f7", pbar_fg="#1d1d1f", chunk_top="#cfe3ff",
        chunk_bg="#8fbaf3", handle="#c4c4c4"),
    "skin2": dict(title="微软MSN皮肤", radius=4, small_radius=3,
        win_top="#f3f8fe", win_bg="#dbe8f7", win_fg="#0e2a47", dis_fg="#4a5f78",
        link_fg="#0b5394", base_bg="#ffffff", base_fg="#0e2a47", base_dis_fg="#5b6e84", alt_bg="#eef5fd",
        btn=["#ffffff", "#cfe1f5"], hover=["#f1fbe9", "#c9ecb0"], btn_fg="#0e2a47",
        btn_border="#7c9cc2", press_bg="#a9d58a", dis_bg="#e6edf5", dis_border="#b3c4d8",
        bar_top="#305884", bar_bg="#1a4a80", bar_fg="#ffffff", bar_dis_fg="#dce7f4",
        sel_bg="#3d7c1e", sel_fg="#ffffff", accent="#5ba832", grid="#bcd0e6",
        head_top="#416d9e", head_bg="#2765ad", head_fg="#ffffff", panel_bg="#eef5fd",
        title_fg="#1f5fa8", groove="#ffffff", pbar_fg="#0e2a47", chunk_top="#d8f2c4",
        chunk_bg="#9fd77a", handle="#a9c3e3"),
    "skin3": dict(title="WMP10皮肤", radius=6, small_radius=4,
        win_top="#2c3a52", win_bg="#141b28", win_fg="#e8eef8", dis_fg="#9aa7bc",
        link_fg="#8cc8ff", base_bg="#0d121c", base_fg="#e8eef8", base_dis_fg="#8f9bb0", alt_bg="#161e2d",
        btn=["#5a6f93", "#34435f", "#1f2a3d"], hover=["#596d92", "#2f4a78"], btn_fg="#f2f6fc",
        btn_border="#7489ad", press_bg="#1a2435", dis_bg="#222b3a", dis_border="#3a4558",
        bar_top="#3e4f6e", bar_bg="#1b2434", bar_fg="#f2f6fc", bar_dis_fg="#c0c9d8",
        sel_bg="#346bb4", sel_fg="#ffffff", accent="#6fa8ff", grid="#2c3850",
        head_top="#4a5d80", head_bg="#26324a", head_fg="#f2f6fc", panel_bg="#1a2232",
        title_fg="#9cc9ff", groove="#0d121c", pbar_fg="#ffffff", chunk_top="#366db2",
        chunk_bg="#1f4f94", handle="#4a5d80"),
    "skin4": dict(title="WinXP标准皮肤", radius=3, small_radius=2,
        win_top="#f3f1e6", win_bg="#ece9d8", win_fg="#000000", dis_fg="#5c5a50",
        link_fg="#0033aa", base_bg="#ffffff", base_fg="#000000", base_dis_fg="#6a6a6a", alt_bg="#f6f5ee",
        btn=["#ffffff", "#f1efe6", "#d8d4c4"], hover=["#fff8e8", "#f5d99a"], btn_fg="#000000",
        btn_border="#003c74", press_bg="#e3dfcf", dis_bg="#f2f0e8", dis_border="#c9c7ba",
        bar_top="#f9f8f3", bar_bg="#e3dfcf", bar_fg="#000000", bar_dis_fg="#5c5a50",
        sel_bg="#316ac5", sel_fg="#ffffff", accent="#316ac5", grid="#d4d0c8",
        head_top="#0a5fd8", head_bg="#0041b0", head_fg="#ffffff", panel_bg="#fbfbf9",
        title_fg="#0046d5", groove="#ffffff", pbar_fg="#000000", chunk_top="#c9f0c0",
        chunk_bg="#8fd67f", handle="#c1d3fb"),
    "skin5": dict(title="Protein样式皮肤", radius=6, small_radius=4,
        win_top="#f1eff7", win_bg="#dedaea", win_fg="#24183a", dis_fg="#5e566e",
        link_fg="#5b2c9c", base_bg="#fbfaff", base_fg="#24183a", base_dis_fg="#6a6279", alt_bg="#f1edf9",
        btn=["#f7f3ff", "#d9cdf0"], hover=["#ece3ff", "#c8b4ef"], btn_fg="#24183a",
        btn_border="#8d7ab3", press_bg="#bba6e6", dis_bg="#ebe8f2", dis_border="#c7c0d6",
        bar_top="#624c89", bar_bg="#4b3374", bar_fg="#ffffff", bar_dis_fg="#e0d8ee",
        sel_bg="#6a44a8", sel_fg="#ffffff", accent="#8a6bc4", grid="#d3cbe4",
        head_top="#76609e", head_bg="#5b3f8c", head_fg="#ffffff", panel_bg="#f6f3fc",
        title_fg="#5b3f8c", groove="#fbfaff", pbar_fg="#24183a", chunk_top="#e4d8fb",
        chunk_bg="#bda5ec", handle="#c9bce2"),
    "skin6": dict(title="RealOne风格皮肤", radius=2, small_radius=2,
        win_top="#3a3f4c", win_bg="#23262e", win_fg="#eef0f4", dis_fg="#b0b5bf",
        link_fg="#ffbf5e", base_bg="#17191f", base_fg="#eef0f4", base_dis_fg="#9a9fab", alt_bg="#1f2229",
        btn=["#4b5160", "#2c3039"], hover=["#6a5535", "#3d2f1c"], btn_fg="#f6f7f9",
        btn_border="#5f6675", press_bg="#1a1c22", dis_bg="#2a2d35", dis_border="#3b3f49",
        bar_top="#454a58", bar_bg="#2a2e37", bar_fg="#f6f7f9", bar_dis_fg="#c3c8d2",
        sel_bg="#9e5b00", sel_fg="#ffffff", accent="#f0a030", grid="#343844",
        head_top="#515767", head_bg="#30343e", head_fg="#ffd28a", panel_bg="#282b33",
        title_fg="#f3b04a", groove="#17191f", pbar_fg="#ffffff", chunk_top="#9a5a00",
        chunk_bg="#7a4700", handle="#4b5160"),
    "skin7": dict(title="深蓝色皮肤", radius=3, small_radius=3,
        win_top="#1b3d6e", win_bg="#0f2a4f", win_fg="#e6eefb", dis_fg="#9fb2cf",
        link_fg="#9fd0ff", base_bg="#0a1f3b", base_fg="#e6eefb", base_dis_fg="#93a7c6", alt_bg="#0e2645",
        btn=["#2d5a95", "#173a6a"], hover=["#3b72bb", "#1f4c88"], btn_fg="#f3f7fd",
        btn_border="#4a7cc0", press_bg="#0c2446", dis_bg="#173256", dis_border="#284a78",
        bar_top="#24497f", bar_bg="#12305a", bar_fg="#f3f7fd", bar_dis_fg="#a6b9d6",
        sel_bg="#286bc1", sel_fg="#ffffff", accent="#4aa3ff", grid="#1f4170",
        head_top="#2a5794", head_bg="#163866", head_fg="#f3f7fd", panel_bg="#12305a",
        title_fg="#8cc6ff", groove="#0a1f3b", pbar_fg="#ffffff", chunk_top="#2563b8",
        chunk_bg="#184a8f", handle="#2d5a95"),
    "skin8": dict(title="蓝色玻璃皮肤", radius=8, small_radius=5,
        win_top="#f6faff", win_bg="#cfe2fb", win_fg="#0d2240", dis_fg="#3f5676",
        link_fg="#0a4fa8", base_bg="#fbfdff", base_fg="#0d2240", base_dis_fg="#50657f", alt_bg="#eaf3ff",
        btn=["#ffffff", "#e3efff", "#b7d3f7", "#d3e6ff"], hover=["#ffffff", "#cfe4ff", "#9cc4f5", "#c2dcff"],
        btn_fg="#0d2240", btn_border="#6f9bd4", press_bg="#9cc0ee", dis_bg="#e4edf8", dis_border="#b0c6e2",
        bar_top="#e9f3ff", bar_bg="#b3cff3", bar_fg="#0d2240", bar_dis_fg="#3c5474",
        sel_bg="#1f63c6", sel_fg="#ffffff", accent="#5c96e0", grid="#bcd3ef",
        head_top="#f2f8ff", head_bg="#bdd6f6", head_fg="#0d2240", panel_bg="#f0f6ff",
        title_fg="#0f4a9e", groove="#fbfdff", pbar_fg="#0d2240", chunk_top="#d6e8ff",
        chunk_bg="#9cc3f3", handle="#b7d3f7"),
    "skin9": dict(title="Vista风格皮肤", radius=4, small_radius=3,
        win_top="#fbfdff", win_bg="#e3ebf3", win_fg="#111b26", dis_fg="#505b66",
        link_fg="#0a58a8", base_bg="#ffffff", base_fg="#111b26", base_dis_fg="#5f6a75", alt_bg="#f1f6fb",
        btn=["#f9fbfd", "#eaf0f6", "#d4dfea", "#e2ebf4"], hover=["#eef8ff", "#cfeaff", "#a9d7fb", "#c7e7ff"],
        btn_fg="#111b26", btn_border="#7a8a9b", press_bg="#a9d3f5", dis_bg="#eef2f6", dis_border="#c3ccd6",
        bar_top="#3d5570", bar_bg="#0f1d2c", bar_fg="#ffffff", bar_dis_fg="#c9d3dd",
        sel_bg="#1e6fb8", sel_fg="#ffffff", accent="#3fa9f5", grid="#cdd8e3",
        head_top="#42586f", head_bg="#16263a", head_fg="#ffffff", panel_bg="#f7fafd",
        title_fg="#1e5f9e", groove="#ffffff", pbar_fg="#111b26", chunk_top="#c8f2c8",
        chunk_bg="#7fd67f", handle="#c9d6e3"),
    "skin10": dict(title="深绿色皮肤", radius=3, small_radius=3,
        win_top="#1f4a30", win_bg="#12331f", win_fg="#e7f5ea", dis_fg="#a3c2ac",
        link_fg="#9de8b6", base_bg="#0c2416", base_fg="#e7f5ea", base_dis_fg="#97b6a0", alt_bg="#112c1c",
        btn=["#2f6b45", "#1a4429"], hover=["#35794e", "#225634"], btn_fg="#f1faf3",
        btn_border="#4f9a6a", press_bg="#0e2717", dis_bg="#1a3d27", dis_border="#2c5a3c",
        bar_top="#285c3b", bar_bg="#163d25", bar_fg="#f1faf3", bar_dis_fg="#bfd8c6",
        sel_bg="#287a4c", sel_fg="#ffffff", accent="#4fc47a", grid="#1f4a30",
        head_top="#2f6b45", head_bg="#1a4429", head_fg="#f1faf3", panel_bg="#163d25",
        title_fg="#86e0a6", groove="#0c2416", pbar_fg="#ffffff", chunk_top="#2a7a4a",
        chunk_bg="#1d5c36", handle="#2f6b45"),
    "skin11": dict(title="桔红色皮肤", radius=5, small_radius=3,
        win_top="#fff8f2", win_bg="#ffe6d4", win_fg="#3b1a08", dis_fg="#6e4a36",
        link_fg="#a33a06", base_bg="#fffdfb", base_fg="#3b1a08", base_dis_fg="#75533f", alt_bg="#fff1e6",
        btn=["#fff1e6", "#ffc9a6"], hover=["#ffe2cc", "#ffab78"], btn_fg="#3b1a08",
        btn_border="#d9753c", press_bg="#ff9f66", dis_bg="#f6ebe3", dis_border="#e0c5b3",
        bar_top="#993912", bar_bg="#7d2c0a", bar_fg="#ffffff", bar_dis_fg="#f8dccc",
        sel_bg="#c2410c", sel_fg="#ffffff", accent="#f07a36", grid="#f1cdb5",
        head_top="#ba4818", head_bg="#9a3412", head_fg="#ffffff", panel_bg="#fff6ef",
        title_fg="#a33a06", groove="#fffdfb", pbar_fg="#3b1a08", chunk_top="#ffd9bf",
        chunk_bg="#ffad7a", handle="#ffc9a6"),
    "skin12": dict(title="绿色玻璃皮肤", radius=8, small_radius=5,
        win_top="#f6fdf7", win_bg="#cdeed6", win_fg="#0f3019", dis_fg="#3f5f47",
        link_fg="#0b6b2e", base_bg="#fbfffc", base_fg="#0f3019", base_dis_fg="#4e6c56", alt_bg="#ecf9ef",
        btn=["#ffffff", "#e2f7e7", "#b3e5c0", "#d2f1da"], hover=["#ffffff", "#d3f5db", "#94dba7", "#c0ecca"],
        btn_fg="#0f3019", btn_border="#62b17a", press_bg="#96d6a8", dis_bg="#e5f3e8", dis_border="#b2d7bc",
        bar_top="#eafaee", bar_bg="#a9e0b8", bar_fg="#0f3019", bar_dis_fg="#3b5a43",
        sel_bg="#1d7a3d", sel_fg="#ffffff", accent="#4caf6d", grid="#bfe3c9",
        head_top="#f0fbf3", head_bg="#b5e5c2", head_fg="#0f3019", panel_bg="#f1fbf3",
        title_fg="#13642f", groove="#fbfffc", pbar_fg="#0f3019", chunk_top="#d9f5e0",
        chunk_bg="#97dba9", handle="#b3e5c0"),
    "skin13": dict(title="时尚蓝色blue皮肤", radius=9, small_radius=6,
        win_top="#ffffff", win_bg="#eef3fb", win_fg="#14233b", dis_fg="#56627a",
        link_fg="#1a56c9", base_bg="#ffffff", base_fg="#14233b", base_dis_fg="#626d82", alt_bg="#f3f7fe",
        btn=["#2f6fe4", "#1e5bd8"], hover=["#3968bb", "#2457c4"], btn_fg="#ffffff",
        btn_border="#1849ad", press_bg="#16449f", dis_bg="#e6ebf3", dis_border="#c7d0de",
        bar_top="#ffffff", bar_bg="#e3ebf8", bar_fg="#14233b", bar_dis_fg="#566278",
        sel_bg="#1e5bd8", sel_fg="#ffffff", accent="#1e5bd8", grid="#dbe4f2",
        head_top="#f7f9fd", head_bg="#e0e8f6", head_fg="#14233b", panel_bg="#ffffff",
        title_fg="#1a4fb8", groove="#e8eef8", pbar_fg="#14233b", chunk_top="#bcd2fa",
        chunk_bg="#93b5f4", handle="#b9c9e6"),
    "skin14": dict(title="时尚的Cyan皮肤", radius=9, small_radius=6,
        win_top="#f7feff", win_bg="#e0f6f8", win_fg="#062a2e", dis_fg="#3f5d61",
        link_fg="#04646c", base_bg="#ffffff", base_fg="#062a2e", base_dis_fg="#4c676b", alt_bg="#effbfc",
        btn=["#0f7881", "#0c6a72"], hover=["#0d7781", "#0a5f66"], btn_fg="#ffffff",
        btn_border="#0a5f66", press_bg="#084f55", dis_bg="#e3eff0", dis_border="#bcd5d8",
        bar_top="#0b5f66", bar_bg="#084c52", bar_fg="#ffffff", bar_dis_fg="#d0eef0",
        sel_bg="#0b6f78", sel_fg="#ffffff", accent="#12a3ae", grid="#c6e9ec",
        head_top="#e9fafb", head_bg="#bfeaee", head_fg="#062a2e", panel_bg="#f7fdfe",
        title_fg="#04646c", groove="#ffffff", pbar_fg="#062a2e", chunk_top="#c5f0f3",
        chunk_bg="#86dde4", handle="#a9dfe3"),
    "skin15": dict(title="运动黑色皮肤", radius=2, small_radius=2,
        win_top="#262626", win_bg="#0f0f0f", win_fg="#f2f2f2", dis_fg="#a0a0a0",
        link_fg="#ff8a80", base_bg="#080808", base_fg="#f2f2f2", base_dis_fg="#9a9a9a", alt_bg="#151515",
        btn=["#3a3a3a", "#1a1a1a"], hover=["#5a1f1f", "#2e0f0f"], btn_fg="#ffffff",
        btn_border="#5a5a5a", press_bg="#000000", dis_bg="#1c1c1c", dis_border="#333333",
        bar_top="#2e2e2e", bar_bg="#0a0a0a", bar_fg="#ffffff", bar_dis_fg="#a8a8a8",
        sel_bg="#c62828", sel_fg="#ffffff", accent="#e53935", grid="#2a2a2a",
        head_top="#333333", head_bg="#141414", head_fg="#ffffff", panel_bg="#161616",
        title_fg="#ff6e62", groove="#080808", pbar_fg="#ffffff", chunk_top="#b71c1c",
        chunk_bg="#7f1010", handle="#3a3a3a"),
    "skin16": dict(title="XP绿色皮肤", radius=3, small_radius=2,
        win_top="#f8f7ee", win_bg="#eceadb", win_fg="#1d2410", dis_fg="#585c48",
        link_fg="#3f5a12", base_bg="#ffffff", base_fg="#1d2410", base_dis_fg="#63674f", alt_bg="#f5f6ea",
        btn=["#ffffff", "#f1f2e3", "#d6dabb"], hover=["#fbfde9", "#dde8b0"], btn_fg="#1d2410",
        btn_border="#6b7d3a", press_bg="#cfd8a4", dis_bg="#f1f0e6", dis_border="#cfcdbd",
        bar_top="#4d5b32", bar_bg="#3b4722", bar_fg="#ffffff", bar_dis_fg="#dde5cb",
        sel_bg="#55702a", sel_fg="#ffffff", accent="#8aa35a", grid="#dcdcc6",
        head_top="#5d7138", head_bg="#4c6524", head_fg="#ffffff", panel_bg="#fbfbf5",
        title_fg="#4c6524", groove="#ffffff", pbar_fg="#1d2410", chunk_top="#dbe9b8",
        chunk_bg="#b2cd77", handle="#d6dabb"),
    "skin17": dict(title="Royale", radius=4, small_radius=3,
        win_top="#fafafc", win_bg="#e9eaf1", win_fg="#121826", dis_fg="#545a68",
        link_fg="#1c4f9c", base_bg="#ffffff", base_fg="#121826", base_dis_fg="#5f6573", alt_bg="#f3f5fa",
        btn=["#ffffff", "#f3f5fa", "#dde2ee", "#eef1f8"], hover=["#fdfdff", "#e3ecfb", "#bcd0f2", "#d6e3f8"],
        btn_fg="#121826", btn_border="#7b87a6", press_bg="#bccbea", dis_bg="#eef0f5", dis_border="#c8ccd8",
        bar_top="#2b5695", bar_bg="#1a4280", bar_fg="#ffffff", bar_dis_fg="#dce6f5",
        sel_bg="#2458b3", sel_fg="#ffffff", accent="#3a6ea5", grid="#d3d8e6",
        head_top="#3c6aaf", head_bg="#2458b3", head_fg="#ffffff", panel_bg="#fbfbfd",
        title_fg="#1f4f9e", groove="#ffffff", pbar_fg="#121826", chunk_top="#cfe0fb",
        chunk_bg="#98bdf1", handle="#c8cfe0"),
    "skin18": dict(title="冬天的色彩皮肤", radius=6, small_radius=4,
        win_top="#fbfdff", win_bg="#e4f0f8", win_fg="#0b2740", dis_fg="#46607a",
        link_fg="#1b5e98", base_bg="#ffffff", base_fg="#0b2740", base_dis_fg="#55697f", alt_bg="#f0f7fc",
        btn=["#ffffff", "#eaf4fb", "#cfe4f3"], hover=["#ffffff", "#d9ecf9", "#b7d8f0"], btn_fg="#0b2740",
        btn_border="#8fb5d6", press_bg="#b7d5ec", dis_bg="#edf3f8", dis_border="#c8d8e6",
        bar_top="#eef6fc", bar_bg="#c4ddf0", bar_fg="#0b2740", bar_dis_fg="#42607c",
        sel_bg="#2e6a9e", sel_fg="#ffffff", accent="#7fb2d9", grid="#d3e4f1",
        head_top="#f3f9fd", head_bg="#cfe3f3", head_fg="#0b2740", panel_bg="#f7fbfe",
        title_fg="#1d5a8f", groove="#ffffff", pbar_fg="#0b2740", chunk_top="#dcecf8",
        chunk_bg="#a9cfec", handle="#cfe4f3"),
}


def luminance(hex_colour):
    channels = [int(hex_colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]
    lin = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def stops(colours):
    last = len(colours) - 1
    return ", ".join(f"stop:{i / last:.2f} {c}" for i, c in enumerate(colours))


# Text colour, then the backgrounds it is drawn on.
PAIRS = [
    ("win_fg", ["win_top", "win_bg", "panel_bg"]), ("dis_fg", ["win_top", "win_bg"]),
    ("link_fg", ["win_top", "win_bg"]), ("title_fg", ["win_top", "win_bg"]),
    ("base_fg", ["base_bg", "alt_bg"]), ("base_dis_fg", ["base_bg"]),
    ("btn_fg", ["btn", "hover", "press_bg"]), ("dis_fg", ["dis_bg"]),
    ("bar_fg", ["bar_top", "bar_bg"]), ("bar_dis_fg", ["bar_top", "bar_bg"]),
    ("sel_fg", ["sel_bg"]), ("head_fg", ["head_top", "head_bg"]),
    ("pbar_fg", ["groove", "chunk_top", "chunk_bg"]),
]


def check(value, p):
    bad = []
    for fg, backgrounds in PAIRS:
        for bg in backgrounds:
            colours = p[bg] if isinstance(p[bg], list) else [p[bg]]
            for c in colours:
                r = contrast(p[fg], c)
                if r < 4.5:
                    bad.append(f"{value}: {fg} {p[fg]} on {bg} {c}: {r:.2f}")
    return bad


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    problems = []
    for value, p in SKINS.items():
        problems += check(value, p)
        text = TEMPLATE.format(value=value, btn_stops=stops(p["btn"]),
                               hover_stops=stops(p["hover"]), **p)
        with open(os.path.join(folder, value + ".qss"), "w", encoding="utf-8") as f:
            f.write(text)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
