// Files by bare name, matched without regard to case, and the number formats
// of the settings file.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "file_system.h"
#include "text.h"

namespace brixfall::console {

namespace fs = std::filesystem;
using detail::pathOf;
using detail::textOf;

namespace {

// The entry of `directory` named `name` in any case: the exact spelling when
// it exists, else the first in name order, so the choice never varies.
std::optional<fs::path> findEntry(const fs::path& directory, std::string_view name) {
    std::error_code error;
    fs::path exact = directory / pathOf(name);
    fs::directory_iterator entries(directory.empty() ? fs::path(".") : directory, error);
    if (error) {
        // A directory we may enter but not list: only the exact name can be found.
        if (fs::exists(exact, error)) return exact;
        return std::nullopt;
    }
    std::vector<std::string> matches;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string entryName = textOf(it->path().filename());
        if (entryName == name) return exact;
        if (sameLetters(entryName, name)) matches.push_back(entryName);
    }
    if (matches.empty()) return std::nullopt;
    return directory / *std::min_element(matches.begin(), matches.end());
}

bool hasSeparator(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

// The name a new file gets: an existing one in another case, else upper case.
fs::path nameForWriting(std::string_view name) {
    if (hasSeparator(name)) return resolvePath(name).value_or(pathOf(name));
    return findEntry({}, name).value_or(pathOf(upperCase(name)));
}

// The error a test injects into this call, else 0.
int injected(const fs::path& path, ReadCall call) { return readFault ? readFault(path, call) : 0; }

}  // namespace

std::optional<InputFile> openReadPath(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    if (int fault = injected(path, ReadCall::Open)) {
        errno = fault;
        return std::nullopt;
    }
    // Without waiting: a FIFO put in the file's place since the test above
    // would hold the opening until something wrote to it.
    std::FILE* file = detail::openRegularFile(path);
    if (!file) return std::nullopt;
    return InputFile{FileHandle(file), path};
}

namespace {

// False, and the file marked as failed, when a test injects an error here.
bool readAllowed(InputFile& file) {
    if (int fault = injected(file.path, ReadCall::Read)) {
        errno = fault;
        file.failed = true;
    }
    return !file.failed;
}

bool isSeparator(int c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == 26; }

// A decimal number: sign, digits with at most one point, optional exponent.
std::optional<double> parseNumber(std::string_view item) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < item.size() && (item[pos] == '+' || item[pos] == '-')) negative = item[pos++] == '-';
    std::string_view body = item.substr(pos);
    std::size_t digits = 0, points = 0, i = 0;
    for (; i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == '.'); ++i)
        (body[i] == '.' ? points : digits)++;
    if (digits == 0 || points > 1) return std::nullopt;
    if (i < body.size()) {
        if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
        std::size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        if (j == body.size()) return std::nullopt;
        for (; j < body.size(); ++j)
            if (body[j] < '0' || body[j] > '9') return std::nullopt;
    }
    double value = 0;
#if __cpp_lib_to_chars >= 201611L
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
#else
    // A library without from_chars for doubles (the browser's): strtod reads
    // the already checked digits the same way.
    const std::string text(body);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end != text.c_str() + text.size()) return std::nullopt;
#endif
    return negative ? -value : value;
}

std::string numberText(long long number) {
    unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    std::string text(1, number < 0 ? '-' : ' ');
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

}  // namespace

int (*readFault)(const fs::path& path, ReadCall call) = nullptr;

fs::path pathFromText(std::string_view text) { return pathOf(text); }
std::string textOfPath(const fs::path& path) { return textOf(path); }

fs::path resolveName(std::string_view name) {
    if (hasSeparator(name)) return resolvePath(name).value_or(pathOf(name));
    return findEntry({}, name).value_or(pathOf(name));
}

std::optional<fs::path> resolvePath(std::string_view path) {
    fs::path result;
    std::size_t pos = 0;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) result = "/";
#ifdef _WIN32
    // A drive (C:\X) or a share (\\SERVER\SHARE\X) is taken as it is.
    if (path.size() >= 2 && path[1] == ':') {
        result = pathOf(path.substr(0, 2)) / "";
        pos = 2;
    } else if (path.starts_with("\\\\") || path.starts_with("//")) {
        const std::size_t server = path.find_first_of("/\\", 2);
        const std::size_t share =
            server == std::string_view::npos ? server : path.find_first_of("/\\", server + 1);
        result = pathOf(path.substr(0, share)) / "";
        pos = std::min(share, path.size());
    }
#endif
    while (pos <= path.size()) {
        std::size_t end = path.find_first_of("/\\", pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") {
            result /= std::string(part);
            continue;
        }
        auto found = findEntry(result, part);
        if (!found) return std::nullopt;
        result = *found;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

bool fileExists(std::string_view name) {
    std::error_code error;
    return fs::is_regular_file(resolveName(name), error);
}

void FileCloser::operator()(std::FILE* file) const {
    if (file) std::fclose(file);
}

FileContents readFile(const fs::path& path, std::size_t limit) {
    std::error_code error;
    if (fs::status(path, error).type() == fs::file_type::not_found) return {};
    std::optional<InputFile> file = openReadPath(path);
    if (!file) return {ReadOutcome::Unreadable, {}};
    const std::vector<std::uint8_t> bytes = readBytes(*file, limit);
    if (readFailed(*file)) return {ReadOutcome::Unreadable, {}};
    return {ReadOutcome::Read, std::string(bytes.begin(), bytes.end())};
}

std::optional<InputFile> openRead(std::string_view name) { return openReadPath(resolveName(name)); }

std::vector<std::uint8_t> readBytes(InputFile& file, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    if (!file.handle || !readAllowed(file)) return bytes;
    bytes.resize(count);
    bytes.resize(std::fread(bytes.data(), 1, count, file.handle.get()));
    if (std::ferror(file.handle.get())) file.failed = true;
    return bytes;
}

bool readFailed(const InputFile& file) { return file.failed; }

std::uint64_t fileLength(InputFile& file) {
    return file.handle ? detail::openFileLength(file.handle.get()) : 0;
}

bool seekTo(InputFile& file, std::uint64_t position) {
    return file.handle && detail::seekFile(file.handle.get(), position);
}

std::optional<InputFile> openTextRead(std::string_view name) { return openRead(name); }

NumberRead readNumber(InputFile& file) {
    // Items longer than any number are read to their end but not kept.
    constexpr std::size_t longestItem = 64;
    NumberRead result;
    if (!file.handle || !readAllowed(file)) {
        result.atEnd = true;
        return result;
    }
    std::FILE* in = file.handle.get();
    int c = std::getc(in);
    while (c != EOF && isSeparator(c)) c = std::getc(in);
    if (c == EOF) {
        file.failed = file.failed || std::ferror(in) != 0;
        result.atEnd = true;
        return result;
    }
    std::string item;
    bool tooLong = false;
    for (; c != EOF && !isSeparator(c); c = std::getc(in)) {
        if (item.size() < longestItem)
            item += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (std::ferror(in)) file.failed = true;
    if (!tooLong) result.value = parseNumber(item);
    return result;
}

std::optional<OutputFile> createWrite(std::string_view name) {
    fs::path path = nameForWriting(name);
    std::FILE* file = detail::openForWriting(path);
    if (!file) return std::nullopt;
    return OutputFile{FileHandle(file), path};
}

bool writeText(OutputFile& file, std::string_view bytes) {
    if (!file.handle) return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), file.handle.get()) == bytes.size();
}

std::string numbersLine(std::span<const long long> numbers) {
    constexpr std::size_t zone = 14;
    std::string line;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        line += numberText(numbers[i]);
        if (i + 1 < numbers.size()) line.resize((line.size() + zone - 1) / zone * zone, ' ');
    }
    return line + "\r\n";
}

bool writeNumbersLine(OutputFile& file, std::span<const long long> numbers) {
    return writeText(file, numbersLine(numbers));
}

bool syncFile(OutputFile& file) {
    if (!file.handle) return false;
    return std::fflush(file.handle.get()) == 0 && syncToDisk(::fileno(file.handle.get())) == 0;
}

bool closeFile(OutputFile& file) {
    if (!file.handle) return false;
    return std::fclose(file.handle.release()) == 0;
}

std::optional<fs::path> saveTarget(std::string_view name) { return followLinks(nameForWriting(name)); }

std::optional<fs::path> followLinks(const fs::path& start) {
    constexpr int mostLinks = 40;  // as many as the system itself follows
    fs::path path = start;
    for (int link = 0; link < mostLinks; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path next = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

namespace {

// A new file at `path`, made only where nothing is and never through a link,
// with the permission bits of `modeOf` if that exists.
std::optional<OutputFile> createExclusive(const fs::path& path, const fs::path& modeOf) {
    std::FILE* file = detail::createNewFile(path, modeOf);
    if (!file) return std::nullopt;
    return OutputFile{FileHandle(file), path};
}

}  // namespace

std::optional<OutputFile> createFresh(const fs::path& path, const fs::path& modeOf) {
    detail::removeName(path);  // a folder stays, and the creation below fails on it
    return createExclusive(path, modeOf);
}

bool renamePath(const fs::path& from, const fs::path& to) { return detail::renameOver(from, to); }

bool removeEntry(const fs::path& path) { return detail::removeName(path); }

namespace {

bool writeAndClose(OutputFile& out, std::string_view bytes, void (*reached)(SaveStep)) {
    auto step = [reached](SaveStep s) {
        if (reached != nullptr) reached(s);
    };
    if (!writeText(out, bytes)) return false;
    step(SaveStep::Written);
    if (!syncFile(out)) return false;
    step(SaveStep::Synced);
    if (!closeFile(out)) return false;
    step(SaveStep::Closed);
    return true;
}

}  // namespace

bool isTemporaryOf(std::string_view entryName, std::string_view temporary) {
    if (!entryName.starts_with(temporary) || entryName.size() <= temporary.size() + 1 ||
        entryName[temporary.size()] != '.') {
        return false;
    }
    const std::string_view suffix = entryName.substr(temporary.size() + 1);
    const std::size_t dot = suffix.find('.');
    const auto digits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string_view::npos && digits(suffix.substr(0, dot)) && digits(suffix.substr(dot + 1));
}

namespace {

// Whether the process that made a new file of ours is gone: the id in its
// name names no process here. (Another machine's writer on a shared folder
// looks gone too; it then fails its save and reports it, losing nothing.)
bool writerGone(std::string_view entryName, std::string_view temporary) {
    const std::string_view suffix = entryName.substr(temporary.size() + 1);
    const std::optional<int> pid = wholeNumber(suffix.substr(0, suffix.find('.')), 1, INT32_MAX);
    return pid && detail::processGone(*pid);
}

// A save's new file lives a few milliseconds; one whose writer is gone, or
// an hour old, was left by a copy killed mid-save and is nobody's.
void removeLeftovers(const fs::path& folder, std::string_view temporary) {
    detail::removeName(folder / pathOf(temporary));  // the name older versions used
    constexpr auto oldEnough = std::chrono::hours(1);
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (auto it = fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path entry = it->path();
        const std::string name = textOf(entry.filename());
        if (!isTemporaryOf(name, temporary)) continue;
        std::error_code unknown;
        const auto age = now - fs::last_write_time(entry, unknown);
        if (writerGone(name, temporary) || (!unknown && age > oldEnough)) detail::removeName(entry);
    }
}

// A name no other writer uses: this process's id and a count, created
// exclusively, the next count tried while the name is taken.
std::optional<OutputFile> createUnique(const fs::path& folder, std::string_view temporary,
                                       const fs::path& modeOf, fs::path& made) {
    static unsigned long count = 0;
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        made = folder / pathOf(std::string(temporary) + "." + std::to_string(detail::processId()) + "." +
                               std::to_string(count++));
        std::optional<OutputFile> out = createExclusive(made, modeOf);
        if (out || errno != EEXIST) return out;
    }
    return std::nullopt;
}

}  // namespace

bool replaceFileContents(const fs::path& file, std::string_view temporary, std::string_view bytes,
                         void (*reached)(SaveStep)) {
    removeLeftovers(file.parent_path(), temporary);
    fs::path scratch;
    std::optional<OutputFile> out = createUnique(file.parent_path(), temporary, file, scratch);
    if (!out) return false;  // nothing of ours there to remove
    if (reached != nullptr) reached(SaveStep::Created);
    if (!writeAndClose(*out, bytes, reached) || !renamePath(scratch, file)) {
        out.reset();
        removeEntry(scratch);  // made exclusively above, so ours
        return false;
    }
    if (reached != nullptr) reached(SaveStep::Renamed);
    return true;
}

bool deleteFile(std::string_view name) {
    std::error_code error;
    fs::path path = resolveName(name);
    if (!fs::is_regular_file(path, error)) return false;
    return fs::remove(path, error) && !error;
}

bool renameFile(std::string_view oldName, std::string_view newName) {
    std::error_code error;
    fs::path from = resolveName(oldName);
    if (!fs::is_regular_file(from, error)) return false;
    fs::path to = nameForWriting(newName);
    // The rename replaces an existing target in one step: never a moment without the file.
    return detail::renameOver(from, to);
}

// Every file is closed by its owner (FileHandle); nothing is left to close here.
void closeAllFiles() {}

}  // namespace brixfall::console
