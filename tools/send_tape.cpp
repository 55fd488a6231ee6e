/*
 * Turns a command line into a request to send one tape, posts the tape's bytes over HTTP and
 * prints the outcome. sendArgument recognises the option and fills a SendRequest; sendTape settles
 * the address, reads the file, posts it and has answerLine word the JSON reply. Failures before
 * the post go to stderr with status 2, later outcomes to stdout with 0 or 1.
 */
#include "send_tape.h"

#include <httplib.h>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "console/files.h"
#include "console/tape.h"
#include "console/text.h"

namespace brixfall {
namespace {

constexpr std::size_t largestSent = 64 * 1024;  // what a world table takes
const char* const modeLabels[] = {"Classic", "Hard", "Bastard!"};

// Throws a JSON exception when a field is missing or has the wrong type; sendTape catches it.
// Status 200 with mode "hard" gives, say, "World rank 12, Hard rank 3 (sent before): ANN, 4500".
std::string answerLine(int status, const nlohmann::json& body) {
    if (status == 200 || status == 201) {
        const auto& entry = body.at("entry");
        const std::string mode = entry.at("mode").get<std::string>();
        // Any mode other than "classic" or "hard" takes the last label.
        const int index = mode == "classic" ? 0 : mode == "hard" ? 1 : 2;
        return "World rank " + std::to_string(body.at("ranks").at("all").get<long long>()) + ", " +
               modeLabels[index] + " rank " + std::to_string(body.at("ranks").at(mode).get<long long>()) +
               (status == 200 ? " (sent before)" : "") + ": " +
               console::terminalText(entry.at("name").get<std::string>()) + ", " +
               std::to_string(entry.at("score").get<long long>());
    }
    return "The world table refused it: " +
           console::terminalText(body.value("message", "status " + std::to_string(status)));
}

}  // namespace

std::optional<SendRequest> sendArgument(const std::vector<std::string>& arguments) {
    // The option itself counts, so two arguments leave url empty and sendTape falls back to
    // worldUrl.
    if (arguments.size() < 2 || arguments.size() > 3) return std::nullopt;
    const std::string option = console::upperCase(arguments[0]);
    if (option != "/SEND" && option != "--SEND") return std::nullopt;
    return SendRequest{arguments[1], arguments.size() == 3 ? arguments[2] : std::string()};
}

int sendTape(const SendRequest& request, const std::string& worldUrl) {
    std::string url = request.url.empty() ? worldUrl : request.url;
    if (url.empty()) {
        std::fprintf(stderr,
                     "brixfall: no world table to send to: give its address (brixfall /send TAPE URL)"
                     " or set world_url in desktop.ini\n");
        return 2;
    }
    while (url.ends_with('/')) url.pop_back();
    // One byte over the limit is asked for, so that 65537 bytes can be told from 65536, which
    // still passes.
    const console::FileContents file = console::readFile(request.tape, largestSent + 1);
    if (file.outcome != console::ReadOutcome::Read || file.bytes.size() > largestSent) {
        std::fprintf(stderr, "brixfall: cannot read the tape %s (at most 64 KiB)\n", request.tape.c_str());
        return 2;
    }
    httplib::Client client(url);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    const auto answer = client.Post("/api/games", file.bytes, std::string(console::tapeMimeType).c_str());
    // False only when no HTTP response came; a refusal status still counts as an answer.
    if (!answer) {
        std::printf("The world table at %s cannot be reached: %s\n", console::terminalText(url).c_str(),
                    httplib::to_string(answer.error()).c_str());
        return 1;
    }
    nlohmann::json body;
    try {
        body = nlohmann::json::parse(answer->body);
        std::printf("%s\n", answerLine(answer->status, body).c_str());
    } catch (const nlohmann::json::exception&) {
        std::printf("The world table at %s gave no answer it could read (status %d)\n",
                    console::terminalText(url).c_str(), answer->status);
        return 1;
    }
    return answer->status == 200 || answer->status == 201 ? 0 : 1;
}

}  // namespace brixfall
