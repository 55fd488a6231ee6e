#include "store/safe_file.h"

#include <filesystem>
#include <optional>

namespace brixfall {

void (*saveStepHook)(SaveStep step) = nullptr;

bool replaceFile(std::string_view target, std::string_view temporary, std::string_view bytes) {
    // Through a link the file it leads to is replaced, from beside it, and the link stays.
    const std::optional<std::filesystem::path> file = console::saveTarget(target);
    return file && console::replaceFileContents(*file, temporary, bytes, saveStepHook);
}

}  // namespace brixfall
