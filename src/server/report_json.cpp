/*
 * Turns a CheckReport into JSON text and back. The two functions share the key names and
 * verdictNames, so a field added to one has to be added to the other. Writing replaces bytes that
 * aren't UTF-8, and reading answers bad input with a Busy report instead of an exception.
 */
#include <nlohmann/json.hpp>

#include "server/checker.h"

namespace brixfall::server {
namespace {

// Indexed by the value of CheckVerdict, so the order has to follow the enum's, and a new verdict
// needs its name here.
constexpr std::array verdictNames{"matches", "differs", "unreadable", "too-long", "busy"};

}  // namespace

std::string reportToJson(const CheckReport& report) {
    const nlohmann::json json = {
        {"verdict", verdictNames[static_cast<std::size_t>(report.verdict)]},
        // The name is code page 437 bytes, not UTF-8: carried as numbers.
        {"name", std::vector<unsigned char>(report.name.begin(), report.name.end())},
        {"message", report.message},
        {"reading", report.reading},
        {"tick", report.tick},
        {"gameMode", report.gameMode},
        {"score", report.score},
        {"rows", report.rows},
        {"seconds", report.seconds},
        {"recordedAt", report.recordedAt},
    };
    // A byte in message that isn't UTF-8 would make the default dump() throw; replace writes
    // U+FFFD for it.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CheckReport reportFromJson(std::string_view text) {
    CheckReport report;
    try {
        const nlohmann::json json = nlohmann::json::parse(text);
        const std::string verdict = json.at("verdict").get<std::string>();
        const auto found = std::find(verdictNames.begin(), verdictNames.end(), verdict);
        if (found == verdictNames.end()) {
            throw std::invalid_argument("verdict");
        }
        report.verdict = static_cast<CheckVerdict>(found - verdictNames.begin());
        const auto name = json.at("name").get<std::vector<unsigned char>>();
        report.name.assign(name.begin(), name.end());
        report.message = json.at("message").get<std::string>();
        report.reading = json.at("reading").get<long long>();
        report.tick = json.at("tick").get<long long>();
        report.gameMode = json.at("gameMode").get<int>();
        report.score = json.at("score").get<int>();
        report.rows = json.at("rows").get<int>();
        report.seconds = json.at("seconds").get<double>();
        report.recordedAt = json.at("recordedAt").get<std::int64_t>();
    } catch (const std::exception&) {
        // A missing key, a wrong type and an unknown verdict all land here. Fields read before the
        // failure are dropped, so no half-filled report gets out.
        report = CheckReport{};
        report.verdict = CheckVerdict::Busy;
        report.message = "the checker answered something unreadable";
    }
    return report;
}

}  // namespace brixfall::server
