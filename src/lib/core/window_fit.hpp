#pragma once
// A window's default and smallest sizes, shrunk where needed to fit the screen's work area (the
// screen less panels and docks), so that a small screen shows the whole window.

namespace tovrin {

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowFit {
  WindowSize size;
  WindowSize min;
};

// An area of zero or less in a dimension (unknown) leaves that dimension as wanted.
WindowFit fit_to_work_area(WindowSize wanted, WindowSize min, WindowSize area);

}  // namespace tovrin
