#include "store/safe_file.h"

#include "console/files.h"

namespace brixfall {

void (*saveStepHook)(SaveStep step) = nullptr;

namespace {

void reached(SaveStep step) {
    if (saveStepHook != nullptr) {
        saveStepHook(step);
    }
}

bool writeTemporary(std::string_view temporary, std::string_view bytes) {
    std::optional<console::OutputFile> file = console::createWrite(temporary);
    if (!file) {
        return false;
    }
    reached(SaveStep::Created);
    if (!console::writeText(*file, bytes)) {
        return false;
    }
    reached(SaveStep::Written);
    if (!console::syncFile(*file)) {
        return false;
    }
    reached(SaveStep::Synced);
    if (!console::closeFile(*file)) {
        return false;
    }
    reached(SaveStep::Closed);
    return true;
}

}  // namespace

bool replaceFile(std::string_view target, std::string_view temporary, std::string_view bytes) {
    if (!writeTemporary(temporary, bytes)) {
        console::deleteFile(temporary);  // best effort; the next save overwrites it anyway
        return false;
    }
    if (!console::renameFile(temporary, target)) {
        console::deleteFile(temporary);
        return false;
    }
    reached(SaveStep::Renamed);
    return true;
}

}  // namespace brixfall
