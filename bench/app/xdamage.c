// Prints every rectangle of the X screen that is drawn again, one a line: wall-clock time in ms,
// then x y width height. profile-typing.mjs builds and runs it beside the application.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "no X display\n");
    return 1;
  }
  int event_base, error_base;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    fprintf(stderr, "no DAMAGE extension\n");
    return 1;
  }
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  setvbuf(stdout, NULL, _IOLBF, 0);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != event_base + XDamageNotify) continue;
    XDamageNotifyEvent* damage = (XDamageNotifyEvent*)&event;
    printf("%.1f %d %d %d %d\n", now_ms(), damage->area.x, damage->area.y, damage->area.width, damage->area.height);
  }
}
