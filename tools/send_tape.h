// brixfall /send TAPE [URL]: one kept game sent to a world hall of fame,
// only when the player asks for it; never part of playing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brixfall {

// The tape's path and the address given, when the arguments are "/send TAPE [URL]".
struct SendRequest {
    std::string tape;
    std::string url;  // empty: desktop.ini's world_url
};
std::optional<SendRequest> sendArgument(const std::vector<std::string>& arguments);

// Sends the tape, prints the world's answer on one line, gives the exit status:
// 0 stored (or stored before), 1 refused or no answer, 2 no tape or no address.
int sendTape(const SendRequest& request, const std::string& worldUrl);

}  // namespace brixfall
