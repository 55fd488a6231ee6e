// Where the screen goes in the window: 4:3, centred, black around it.
#pragma once

namespace brixfall::console {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

// Every mode is shown at 4:3 (a CRT's shape). The picture's width is scaled
// by a whole factor when one fits, so that its columns stay even; otherwise
// it fills the largest 4:3 area.
PictureRect pictureRect(int outputWidth, int outputHeight, int pictureWidth);

// A window size for leaving full screen: the largest whole multiple of
// 640 by 480 that leaves room on the desktop.
PictureRect windowedSize(int desktopWidth, int desktopHeight);

}  // namespace brixfall::console
