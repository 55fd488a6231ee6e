// BRIXFALL.HOF as any file may hold it: verified and read as start-up and the
// merge read it.
#include <algorithm>
#include <optional>

#include "fuzz_support.h"
#include "store/hall_of_fame.h"
#include "store/merge.h"

namespace brixfall::fuzz {

namespace {

// The names are all distinct and padded to 20 characters (11 + 1 + 8), so an entry can be
// recognised after a merge. The scores fall from 900 to -5, which puts zero and a negative score
// into play.
HallOfFame ownTable() {
    HallOfFame table{};
    const std::array<std::int16_t, 12> scores{900, 800, 700, 600, 500, 400, 300, 200, 100, 50, 0, -5};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i].name = "Own player " + std::string(1, static_cast<char>('A' + i)) + std::string(8, ' ');
        table[i].mode = "Classic ";
        table[i].score = scores[i];
    }
    return table;
}

// Equal neighbours pass, since only a rise breaks the order: 900, 900, 800 is accepted and 800,
// 900 is not.
bool descending(const HallOfFame& table) {
    return std::is_sorted(table.begin(), table.end(), [](const HallOfFameEntry& a, const HallOfFameEntry& b) {
        return a.score > b.score;
    });
}

void checkMergeOf(const HallOfFame& other) {
    const HallOfFame before = ownTable();
    // mergeTables changes its first argument in place, so the untouched copy is kept for the
    // comparisons below.
    HallOfFame own = before;
    const int taken = mergeTables(own, other);
    check(taken >= 0 && taken <= 12, "a merge takes 0 to 12 entries");
    check(descending(own), "a merge keeps the table in descending order");
    // Entries are compared whole, so one whose name, mode or score was altered on the way would
    // match neither table.
    for (const HallOfFameEntry& entry : own) {
        const bool kept = std::find(before.begin(), before.end(), entry) != before.end();
        const bool brought = std::find(other.begin(), other.end(), entry) != other.end();
        check(kept || brought, "every merged entry is an own or an other entry");
    }
    check(taken > 0 || own == before, "a merge that takes nothing changes nothing");
}

}  // namespace

int hallOfFameInput(Input data) {
    // The folder is made for the first input and reused for later ones. Each input overwrites the
    // same file, and writeBytes truncates it, so a short input never keeps the tail of a longer
    // one.
    static const ScratchFolder folder("hall-of-fame");
    const std::filesystem::path file = folder.path() / hallOfFameFileName;
    writeBytes(file, data);

    const bool verified = verifyHallOfFameFile(file);
    const std::optional<HallOfFame> table = readHallOfFameFile(file);
    const bool whole = data.size() >= hallOfFameFileLength;
    check(table.has_value() == whole, "a table is read exactly from files of at least 481 bytes");
    if (!whole) {
        check(!verified, "a file shorter than 481 bytes fails verification");
        return 0;
    }
    // The length check above must come first: this view covers 480 bytes and the next check reads
    // the byte at index 480, so the input needs at least 481.
    const std::string_view stored(reinterpret_cast<const char*>(data.data()), hallOfFameStoredLength);
    // This holds in one direction only: passing requires a matching checksum, but a match is not
    // required to pass.
    check(!verified || data[hallOfFameStoredLength] == hallOfFameChecksum(stored),
          "a file that passes has byte 481 equal to the checksum of the 480 before it");
    const HallOfFameFileRead once = readVerifiedHallOfFame(file);
    check(verified == (once.state == HallOfFameFileState::Sound), "one read verifies as verification does");
    check(verified || once.state == HallOfFameFileState::Damaged, "a whole file that fails is a damaged one");
    // The table of the single read is compared only when the file verified; for a damaged one
    // nothing is asked of it.
    check(!verified || once.table == *table, "one read decodes what reading decodes");

    for (const HallOfFameEntry& entry : *table) {
        check(entry.name.size() == entryNameLength, "every name read is 20 bytes");
        check(entry.mode.size() == entryModeLength, "every mode read is 8 bytes");
    }
    // What was read is what a save writes back: nothing of a sound file is lost.
    const std::string saved = hallOfFameFileBytes(*table);
    check(saved.size() == hallOfFameFileLength, "a saved file is 481 bytes");
    check(tableFromStoredBytes(saved) == *table, "a table read and saved reads back the same");
    writeBytes(file, saved);
    check(!verified || verifyHallOfFameFile(file), "a sound file saved again still passes verification");
    // Names and modes keep every byte, whatever it is; only score texts are normalised.
    check(saved.compare(0, 12 * entryNameLength, stored.substr(0, 12 * entryNameLength)) == 0,
          "names are saved byte for byte as read");
    // The names fill the first 12 × 20 = 240 bytes, so record 0 starts at 240. The mode opens each
    // record, and only it is compared, because the score text may come back in another form.
    for (std::size_t i = 0; i < 12; ++i) {
        const std::size_t at = 12 * entryNameLength + i * entryRecordLength;
        check(saved.compare(at, entryModeLength, stored.substr(at, entryModeLength)) == 0,
              "modes are saved byte for byte as read");
    }
    // Files that failed verification get here too, so the merge must cope with a table whose
    // scores are in any order.
    checkMergeOf(*table);
    return 0;
}

}  // namespace brixfall::fuzz
