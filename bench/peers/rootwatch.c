// Watches the X server's root image and prints "<epoch ms> <hash> <width>x<height>" each time it
// changes (and once at start), with the size of the box around the changed pixels, so that a
// blinking caret can be told from the program drawing. It reads nothing but the root window's pixels, so every program measured is
// seen the same way, with no hook inside any of them. Ends when standard input closes.
// With a folder as its argument it also writes each changed image there as <epoch ms>.ppm, to
// look at the first frames of a start.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The box around the pixels that differ between two images of the same size.
static void changed_box(const XImage* image, const uint32_t* before, int* w, int* h) {
  int x0 = image->width, y0 = image->height, x1 = -1, y1 = -1;
  for (int y = 0; y < image->height; ++y) {
    const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * image->bytes_per_line);
    const uint32_t* old = before + (size_t)y * image->bytes_per_line / 4;
    if (memcmp(row, old, (size_t)image->width * 4) == 0) continue;
    for (int x = 0; x < image->width; ++x) {
      if (row[x] == old[x]) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
    }
    if (y < y0) y0 = y;
    y1 = y;
  }
  *w = x1 < 0 ? 0 : x1 - x0 + 1;
  *h = y1 < 0 ? 0 : y1 - y0 + 1;
}

static uint64_t hash_image(const XImage* image) {
  uint64_t h = 1469598103934665603ull;
  const size_t words = (size_t)image->bytes_per_line * image->height / 8;
  const uint64_t* p = (const uint64_t*)image->data;
  for (size_t i = 0; i < words; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The image as a binary PPM (24-bit colour from a 32-bit ZPixmap).
static void write_frame(const char* folder, double t, const XImage* image) {
  char name[4096];
  snprintf(name, sizeof name, "%s/%.1f.ppm", folder, t);
  FILE* f = fopen(name, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", image->width, image->height);
  unsigned char* line = malloc((size_t)image->width * 3);
  for (int y = 0; y < image->height; ++y) {
    const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) {
      line[x * 3] = (unsigned char)(row[x] >> 16);
      line[x * 3 + 1] = (unsigned char)(row[x] >> 8);
      line[x * 3 + 2] = (unsigned char)row[x];
    }
    fwrite(line, 3, (size_t)image->width, f);
  }
  free(line);
  fclose(f);
}

int main(int argc, char** argv) {
  const char* frames = argc > 1 ? argv[1] : NULL;
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "rootwatch: cannot open display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  XGetWindowAttributes(display, root, &attrs);
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  uint64_t last = 0;
  int first = 1;
  uint32_t* before = NULL;
  for (;;) {
    char buf[64];
    if (read(0, buf, sizeof buf) == 0) break;
    XImage* image = XGetImage(display, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (image) {
      uint64_t h = hash_image(image);
      const size_t bytes = (size_t)image->bytes_per_line * image->height;
      if (first || h != last) {
        int w = image->width, hh = image->height;
        if (!first && image->bits_per_pixel == 32) changed_box(image, before, &w, &hh);
        const double t = now_ms();
        printf("%.1f %016llx %dx%d\n", t, (unsigned long long)h, w, hh);
        fflush(stdout);
        if (frames && image->bits_per_pixel == 32) write_frame(frames, t, image);
        if (!before) before = malloc(bytes);
        memcpy(before, image->data, bytes);
        last = h;
        first = 0;
      }
      XDestroyImage(image);
    }
    usleep(5000);
  }
  XCloseDisplay(display);
  return 0;
}
