// Writes COUNT copies of a tape, each with another recorded score: each is
// another game to the server, checked to its end and refused. For floods.
//   server-forge-scores TAPE FOLDER COUNT
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <variant>

#include "console/tape.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: server-forge-scores TAPE FOLDER COUNT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto decoded = brixfall::console::decodeTape(bytes);
    if (std::holds_alternative<brixfall::console::TapeError>(decoded)) {
        std::cerr << argv[1] << ": " << std::get<brixfall::console::TapeError>(decoded).message << '\n';
        return 2;
    }
    brixfall::console::Tape tape = std::get<brixfall::console::Tape>(decoded);
    const int count = std::atoi(argv[3]);
    std::filesystem::create_directories(argv[2]);
    for (int i = 1; i <= count; ++i) {
        tape.outcome.score += 1;
        std::ofstream out(std::filesystem::path(argv[2]) / (std::to_string(i) + ".bxr"), std::ios::binary);
        const std::string forged = brixfall::console::encodeTape(tape);
        out.write(forged.data(), static_cast<std::streamsize>(forged.size()));
    }
    return 0;
}
