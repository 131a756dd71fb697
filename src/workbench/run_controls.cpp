/*
 * Maps each run state to a display name and to the set of enabled toolbar and list buttons.
 * ControlsFor builds the set from scratch for each state except stopping, which carries Start and
 * Pause over from the set passed in, so callers must pass the controls currently shown.
 */
#include "run_controls.h"

const char* RunStateName(TRunState state) {
    switch (state) {
    case TRunState::rsEmpty:
        return "Empty";
    case TRunState::rsReady:
        return "Ready";
    case TRunState::rsRunning:
        return "Running";
    case TRunState::rsPaused:
        return "Paused";
    case TRunState::rsStopping:
        return "Stopping";
    }
    // Reached only for a value outside the five enumerators.
    return "";
}

TWorkbenchControls ControlsFor(TRunState state, const TWorkbenchControls& previous) {
    TWorkbenchControls c;
    switch (state) {
    case TRunState::rsEmpty:
        // Starts from the struct's defaults, where only Add, the move buttons and Browse are on,
        // then turns the move buttons off too since there is no row to move.
        c = TWorkbenchControls{};
        c.ListMoveUp = c.ListMoveDown = false;
        break;
    case TRunState::rsReady:
        c.Add = c.Remove = c.Clear = c.Start = true;
        c.Pause = c.Stop = false;
        c.ListRemove = c.ListMoveUp = c.ListMoveDown = c.ListClear = true;
        c.Browse = true;
        break;
    case TRunState::rsRunning:
        c.Add = c.Remove = c.Clear = c.Start = false;
        c.Pause = c.Stop = true;
        c.ListRemove = c.ListMoveUp = c.ListMoveDown = c.ListClear = false;
        c.Browse = false;
        break;
    case TRunState::rsPaused:
        c.Add = c.Remove = c.Clear = false;
        c.Start = true; // resumes
        c.Pause = false;
        c.Stop = true;
        c.ListRemove = c.ListMoveUp = c.ListMoveDown = c.ListClear = false;
        c.Browse = false;
        break;
    case TRunState::rsStopping:
        c.Add = c.Remove = c.Clear = false;
        c.Start = previous.Start;
        c.Pause = previous.Pause;
        c.Stop = false;
        c.ListRemove = c.ListMoveUp = c.ListMoveDown = c.ListClear = false;
        c.Browse = false;
        break;
    }
    // Set after the switch so that every state, stopping included, leaves it on.
    c.Completion = true;
    return c;
}
