// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The tonplot developers
/* The yardstick for the first window frame: the least an SDL2 program does to
   show one 640x480 frame, filled with the viewer's light grey: its window's
   own surface in plain memory (without the hint, SDL backs it with an OpenGL
   renderer, which alone takes longer than the rest), no renderer. It waits for the end (SIGTERM
   reads as quit). */

#include <SDL.h>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : NULL;
  if (surface == NULL) return 1;
  SDL_Event event;
  for (;;) {
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0xAA, 0xAA, 0xAA));
    SDL_UpdateWindowSurface(window);
    if (!SDL_WaitEvent(&event) || event.type == SDL_QUIT) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
