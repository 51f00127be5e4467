// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
/* Times a program's first frame on the X display: from the moment it is asked
   for the window (Enter written at its prompt, or its start when there is no
   prompt) to the moment the pixel at the given spot of the root window shows
   the given colour, found by polling the server, which is what a person would
   see. Prints the milliseconds; then ends the program with SIGTERM.

   Usage: first_frame X Y RRGGBB PROMPT COMMAND [ARG...]   (PROMPT "" for none) */

#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static unsigned long PixelAt(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == NULL) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: first_frame X Y RRGGBB PROMPT COMMAND [ARG...]\n");
    return 2;
  }
  const int x = atoi(argv[1]);
  const int y = atoi(argv[2]);
  const unsigned long colour = strtoul(argv[3], NULL, 16);
  const char* prompt = argv[4];
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "first_frame: cannot open the display\n");
    return 2;
  }
  if (PixelAt(display, x, y) == colour) {
    fprintf(stderr, "first_frame: the spot shows the colour before the program runs\n");
    return 2;
  }

  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return 2;
  double start = Now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);

  if (*prompt != '\0') {
    char seen[4096];
    size_t length = 0;
    seen[0] = '\0';
    while (strstr(seen, prompt) == NULL) {
      const ssize_t n = read(fromChild[0], seen + length, sizeof seen - 1 - length);
      if (n <= 0) {
        fprintf(stderr, "first_frame: %s ended before its prompt\n", argv[5]);
        return 2;
      }
      length += (size_t)n;
      seen[length] = '\0';
    }
    start = Now();
    if (write(toChild[1], "\r", 1) != 1) return 2;
  }

  int status = 0;
  while (PixelAt(display, x, y) != colour) {
    if (Now() - start > 20 || waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "first_frame: no frame from %s\n", argv[5]);
      return 1;
    }
  }
  printf("%.2f\n", (Now() - start) * 1e3);
  kill(child, SIGTERM);
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  return 0;
}
