#pragma once

#include "window_harness.h"

#include <memory>

class TForm1;

// A shown main window with three rows in the middle of a run, one at a time: the first file (a
// short one) "完成" at 100, the second (30 s) converting with its time and bar, the third
// "准备". With `pause` the run is paused there (the second row "暂停"), so that the window stays
// as it is while it is photographed. Null (with a test failure printed) when the run did not
// reach that point in time. The caller stops the run by closing the window.
std::unique_ptr<TForm1> MakeThreeRowWindow(TWindowHarness& harness, bool pause);
