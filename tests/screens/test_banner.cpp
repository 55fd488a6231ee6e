/*
 * Checks the title banner through its two text pages: page 0 is shown and page 1 keeps a copy. The
 * first drawTitleBanner paints both and sets bannerDrawn; while that flag holds, later calls copy
 * page 1 back. forgetBanner clears the flag and so forces a full redraw.
 */
#include "screen_test.h"

#include "screens/credits.h"

namespace brixfall {
namespace {

using testing::ScreenTest;

class TitleBanner : public ScreenTest {
protected:
    void SetUp() override {
        // The base set-up resets the screen, so text mode can only be opened after it.
        ScreenTest::SetUp();
        openTextScreen();
    }

    static void expectBareBanner(int page) {
        const std::string title = "              Brixfall v" + std::string(versionText) +
                                  std::string(titleCredit) + std::string(13, ' ');
        // Version and credit together must take 43 columns, as 24 stand before them and 13 blanks
        // after; a version text of another length fails here.
        ASSERT_EQ(title.size(), 80u);
        EXPECT_EQ(rowText(1, page), title);
        for (int column = 1; column <= 80; ++column) {
            const auto& c = cell(1, column, page);
            ASSERT_EQ(c.foreground, 14) << column;
            ASSERT_EQ(c.background, 1) << column;
        }
        for (int row = 2; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const auto& c = cell(row, column, page);
                // Background 8 is shown as black.
                ASSERT_EQ(c, (console::TextCell{177, 1, 0})) << "row " << row << " column " << column;
            }
        }
    }
};

TEST_F(TitleBanner, FirstCallDrawsTitleAndShadeAndKeepsACopy) {
    drawTitleBanner();
    expectBareBanner(0);
    expectBareBanner(1);
    EXPECT_TRUE(bannerDrawn);
}

TEST_F(TitleBanner, LeavesLightGreyOnBlack) {
    drawTitleBanner();
    console::locate(10, 10);
    console::printText("x");
    EXPECT_EQ(cell(10, 10), (console::TextCell{'x', 7, 0}));
    // The same after a restore from the copy.
    drawTitleBanner();
    console::locate(10, 10);
    console::printText("y");
    EXPECT_EQ(cell(10, 10), (console::TextCell{'y', 7, 0}));
}

TEST_F(TitleBanner, LaterCallsRestoreFromTheSavedPageOnly) {
    drawTitleBanner();
    console::locate(12, 30);
    console::printText("a screen shown in between");
    drawTitleBanner();
    expectBareBanner(0);

    // Whatever page 1 holds comes back, proving no redraw happened.
    console::locate(3, 3);
    console::printText("marker");
    // The marker is moved to page 1 and then wiped from page 0, so only a restore can bring it
    // back.
    console::copyTextPage(0, 1);
    console::clearScreen();
    drawTitleBanner();
    EXPECT_EQ(textAt(3, 3, 6), "marker");
}

TEST_F(TitleBanner, DrawnAfreshAfterAGraphicsMode) {
    drawTitleBanner();
    console::setMode(console::Mode::ColourGraphics);
    // With the flag still set, the next call would copy page 1 instead of drawing.
    forgetBanner();  // as every switch to a graphics mode leaves it
    console::setMode(console::Mode::TextMode);
    drawTitleBanner();
    expectBareBanner(0);
    expectBareBanner(1);
    EXPECT_TRUE(bannerDrawn);
}

}  // namespace
}  // namespace brixfall
