// Whether a game's result is still on its way into the hall of fame: from
// the start of a game until its name is entered, or until it ends without a
// place. Something that would end the run then (an import in the browser)
// waits for it, so the game is never thrown away.
#pragma once

namespace brixfall::console {

void setResultPending(bool pending);
bool resultPending();

}  // namespace brixfall::console
