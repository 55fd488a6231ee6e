// The desktop backend: an SDL2 window, audio, keyboard and game controllers.
// This header is free of SDL so that the program's entry can include it.
#pragma once

namespace brixfall::console {

void useDesktopBackend();

}  // namespace brixfall::console
