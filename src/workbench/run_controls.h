#pragma once

// The states of the main window's run machine and the enabled state of the controls on entry.
enum class TRunState { rsEmpty, rsReady, rsRunning, rsPaused, rsStopping };

const char* RunStateName(TRunState state);

// Toolbar buttons are enabled or disabled; the list group's buttons are available or not.
struct TWorkbenchControls {
    bool Add = true;
    bool Remove = false;
    bool Clear = false;
    bool Start = false;
    bool Pause = false;
    bool Stop = false;
    bool ListRemove = false;
    bool ListMoveUp = true;
    bool ListMoveDown = true;
    bool ListClear = false;
    bool Browse = true;     // "浏览..." and the run combos
    bool Completion = true; // "全部文件转换完毕后：" stays enabled in every state

    bool operator==(const TWorkbenchControls&) const = default;
};

// The controls on entering `state`; `previous` supplies "转换" and "暂停" for the stopping state,
// which keeps them as they were.
TWorkbenchControls ControlsFor(TRunState state, const TWorkbenchControls& previous);
