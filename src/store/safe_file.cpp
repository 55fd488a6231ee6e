#include "store/safe_file.h"

#include <filesystem>
#include <optional>
#include <string>

#include "console/files.h"

namespace brixfall {

void (*saveStepHook)(SaveStep step) = nullptr;

namespace {

void reached(SaveStep step) {
    if (saveStepHook != nullptr) {
        saveStepHook(step);
    }
}

bool writeAndClose(console::OutputFile& file, std::string_view bytes) {
    if (!console::writeText(file, bytes)) {
        return false;
    }
    reached(SaveStep::Written);
    if (!console::syncFile(file)) {
        return false;
    }
    reached(SaveStep::Synced);
    if (!console::closeFile(file)) {
        return false;
    }
    reached(SaveStep::Closed);
    return true;
}

}  // namespace

bool replaceFile(std::string_view target, std::string_view temporary, std::string_view bytes) {
    // Through a link the file it leads to is replaced, from beside it, and the link stays.
    const std::optional<std::filesystem::path> file = console::saveTarget(target);
    if (!file) {
        return false;
    }
    const std::filesystem::path scratch = file->parent_path() / std::string(temporary);
    std::optional<console::OutputFile> out = console::createFresh(scratch, *file);
    if (!out) {
        return false;  // nothing of ours there to remove
    }
    reached(SaveStep::Created);
    if (!writeAndClose(*out, bytes) || !console::renamePath(scratch, *file)) {
        console::removeEntry(scratch);  // made anew above, so ours
        return false;
    }
    reached(SaveStep::Renamed);
    return true;
}

}  // namespace brixfall
