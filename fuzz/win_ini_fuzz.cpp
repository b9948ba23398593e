// Fuzz target: WIN.INI. The input is a WIN.INI text and a request on it: the platform's profile
// functions read it, in memory and through the file, the program reads its two card settings
// from it, one update is made to it in memory, and the Hardware settings dialog's two writes are
// made to the file.
//
// Input: byte 0 holds options (bit 0: no key, which lists a section's keys or removes a section;
// bit 1: no value, which removes an entry; bits 2 and 3 choose the line and port the dialog
// writes among its choices, bits 4 to 6 the port), byte 1 the size of the reader's buffer; then
// a section name, a key and a value, each ended by a 0 byte; the rest is the text.
//
// What must hold, judged against an independent reader (ini_text.h):
// - A lookup gives the value of the first entry of the key in the first section of the name, a
//   list of the section's keys, or the default when either is missing; through the file, cut to
//   the buffer with its terminator, never writing past it, the count of what was stored
//   returned.
// - The program's card settings are the first character of "IRQ" and the first three of
//   "IOAddr" in section "Parvane" read as decimal numbers, "3" and "544" when missing.
// - An update is refused exactly for names and values that would break the file (a line break
//   in any of them, an empty section or key, a ']' in the section, a '=' in the key, a key starting
//   with
//   '[' or ';'). Setting an entry makes a lookup give the value without blanks around it and
//   leaves every other lookup as it was, keeps every other line, and is the same done twice;
//   removing an entry or a section takes out exactly its lines.
// - After the dialog's two writes the program reads back the line and the port it wrote, and
//   every other lookup in the file is as it was.
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "ini_text.h"
#include "platform/win/profile.h"
#include "program/sound_system.h"
#include "short_decimal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fuzz {

namespace {

constexpr size_t kMaxInput = 4096;
constexpr char kDefault[] = "(default)";
constexpr std::array<uint8_t, 4> kDialogLines = {2, 3, 5, 7};
constexpr uint16_t kDialogFirstPort = 0x210;
constexpr unsigned kDialogPorts = 6;

enum : uint8_t { kNoKey = 1, kNoValue = 2 };

struct Request {
    uint8_t options = 0;
    int bufferSize = 0;
    std::string section, key, value;
    std::string_view text;
};

Request requestOf(std::span<const uint8_t> input) {
    Request r;
    r.options = input.size() > 0 ? input[0] : 0;
    r.bufferSize = input.size() > 1 ? input[1] : 0;
    std::string_view rest(reinterpret_cast<const char*>(input.data()), input.size());
    rest.remove_prefix(std::min<size_t>(2, rest.size()));
    for (std::string* part : {&r.section, &r.key, &r.value}) {
        const size_t end = rest.find('\0');
        *part = std::string(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    r.text = rest;
    return r;
}

// WIN.INI in a folder of its own for the process, on a memory file system where there is one.
class ProfileFile {
public:
    ProfileFile() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string folder = std::string(base) + "/parvane-fuzz-ini-XXXXXX";
        require(::mkdtemp(folder.data()) != nullptr, "a folder for WIN.INI");
        folder_ = folder;
        path_ = folder + "/win.ini";
        ::setenv("PARVANE_WIN_INI", path_.c_str(), 1);
    }
    ~ProfileFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void write(std::string_view text) const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        require(fd >= 0, "WIN.INI can be written");
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            require(n > 0, "WIN.INI can be written");
            done += size_t(n);
        }
        ::close(fd);
    }
    std::string read() const {
        std::string text;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        require(fd >= 0, "WIN.INI can be read");
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
        ::close(fd);
        return text;
    }

private:
    std::string folder_, path_;
};

ProfileFile& profileFile() {
    static ProfileFile file;
    return file;
}

app::CardSettings expectedSettings(const IniText& ini) {
    const auto first = [&](const char* key, const char* fallback, size_t n) {
        std::string v = iniValue(ini, app::kProfileSection, key).value_or(fallback);
        v = v.substr(0, std::min(n, v.find('\0'))); // the reader's buffer, as a C text
        return shortDecimal(v);
    };
    return {uint8_t(first(app::kIrqKey, app::kDefaultIrq, 1)),
            uint16_t(first(app::kPortKey, app::kDefaultPort, 3))};
}

// GetProfileString into a buffer of exactly `size` bytes, against what the reader expects.
void checkFileRead(const Request& r, const IniText& ini) {
    const bool listKeys = (r.options & kNoKey) != 0;
    std::optional<std::string> found =
        listKeys ? iniKeys(ini, r.section) : iniValue(ini, r.section, r.key);
    const std::string expected = found.value_or(kDefault);
    const bool cutAsList = listKeys && found.has_value();

    const int size = r.bufferSize;
    constexpr char kUntouched = '\x5A';
    std::vector<char> buffer(size_t(std::max(size, 1)), kUntouched);
    const int got = win::GetProfileString(r.section.c_str(), listKeys ? nullptr : r.key.c_str(),
                                          kDefault, buffer.data(), size);
    if (size == 0) {
        require(got == 0 && buffer[0] == kUntouched, "a read into no buffer stores nothing");
        return;
    }
    size_t stored = std::min(expected.size(), size_t(size) - 1);
    if (cutAsList && expected.size() + 1 > size_t(size)) {
        // A cut list still ends with two terminators.
        stored = size >= 2 ? size_t(size) - 2 : 0;
        require(size < 2 || (buffer[size_t(size) - 2] == '\0' && buffer[size_t(size) - 1] == '\0'),
                "a cut list of keys ends with two terminators");
    }
    require(got == int(stored), "a read returns the count of what it stored");
    require(std::equal(buffer.begin(), buffer.begin() + ptrdiff_t(stored), expected.begin()),
            "a read gives the first entry of the key in the first section of the name");
    require(buffer[stored] == '\0', "a read ends what it stored with a terminator");
}

// Whether an update may be made: no line break in any name or value given, a section that is not
// empty and has no ']', a key (when there is one) that is not empty, has no '=' and does not
// start with '[' or ';'.
bool updateAllowed(const Request& r) {
    const auto breaks = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    const std::string section = iniTrim(r.section), key = iniTrim(r.key);
    if (section.empty() || breaks(section) || section.find(']') != std::string::npos) return false;
    if (!(r.options & kNoKey) &&
        (key.empty() || breaks(key) || key.find('=') != std::string::npos || key[0] == '[' ||
         key[0] == ';'))
        return false;
    // A value with a line break is refused even where it would not be written (no key).
    return (r.options & kNoValue) || !breaks(iniTrim(r.value));
}

std::vector<std::string> without(std::vector<std::string> lines, size_t from, size_t to) {
    lines.erase(lines.begin() + ptrdiff_t(from), lines.begin() + ptrdiff_t(to));
    return lines;
}

bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& line : whole)
        if (at < part.size() && line == part[at]) ++at;
    return at == part.size();
}

void checkUpdate(const Request& r, const IniText& ini) {
    const bool noKey = (r.options & kNoKey) != 0, noValue = (r.options & kNoValue) != 0;
    const std::optional<std::string> updated = win::profileUpdate(
        r.text, r.section, noKey ? nullptr : r.key.c_str(), noValue ? nullptr : r.value.c_str());
    require(updated.has_value() == updateAllowed(r),
            "an update is refused exactly for names and values that would break the file");
    if (!updated) return;
    const IniText after = readIni(*updated);
    const IniSection* section = iniSection(ini, r.section);

    if (noKey) { // the section goes, from its header to the next one
        if (!section) {
            require(*updated == r.text, "removing a section that is not there changes nothing");
            return;
        }
        size_t end = ini.lines.size();
        for (const IniSection& s : ini.sections)
            if (s.header > section->header) {
                end = s.header;
                break;
            }
        require(after.lines == without(ini.lines, section->header, end),
                "removing a section takes out its lines and no others");
        return;
    }
    const std::string wanted = iniFold(r.key);
    const IniEntry* entry = nullptr;
    if (section)
        for (const IniEntry& e : section->entries)
            if (iniFold(e.key) == wanted) {
                entry = &e;
                break;
            }
    if (noValue) {
        if (!entry) {
            require(*updated == r.text, "removing an entry that is not there changes nothing");
            return;
        }
        require(after.lines == without(ini.lines, entry->line, entry->line + 1),
                "removing an entry takes out its line and no other");
        return;
    }
    IniView view = iniView(ini);
    view[{iniFold(r.section), wanted}] = iniTrim(r.value);
    require(iniView(after) == view,
            "setting an entry gives its value and leaves every other lookup as it was");
    if (entry) {
        std::vector<std::string> lines = ini.lines;
        lines[entry->line] = iniTrim(r.key) + "=" + iniTrim(r.value);
        require(after.lines == lines, "setting an entry rewrites its line and no other");
    } else {
        require(isSubsequence(ini.lines, after.lines) && after.lines.size() <= ini.lines.size() + 3,
                "adding an entry keeps every other line");
    }
    require(win::profileUpdate(*updated, r.section, r.key.c_str(), r.value.c_str()) == *updated,
            "setting an entry twice is setting it once");
}

// The Hardware settings dialog's save: the line with "%i", the port with "%u".
void checkDialogWrites(const Request& r, const IniText& ini) {
    const uint8_t line = kDialogLines[(r.options >> 2) & 3];
    const uint16_t port =
        uint16_t(kDialogFirstPort + 0x10 * (((r.options >> 4) & 7) % kDialogPorts));
    require(app::writeCardSettings({line, port}), "the dialog's settings can be written");
    require(app::readCardSettings() == app::CardSettings{line, port},
            "the program reads back the settings the dialog wrote");
    IniView view = iniView(ini);
    const std::string section = iniFold(app::kProfileSection);
    view[{section, iniFold(app::kIrqKey)}] = std::to_string(line);
    view[{section, iniFold(app::kPortKey)}] = std::to_string(port);
    require(iniView(readIni(profileFile().read())) == view,
            "the dialog's writes leave every other lookup as it was");
}

std::vector<uint8_t> asInput(uint8_t options, uint8_t size, std::string_view section,
                             std::string_view key, std::string_view value, std::string_view text) {
    std::vector<uint8_t> bytes{options, size};
    for (std::string_view part : {section, key, value}) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

std::vector<SeedCase> iniSeeds() {
    constexpr std::string_view kWindows =
        "[windows]\r\nload=\r\nrun=\r\nBeep=yes\r\n\r\n[Desktop]\r\nPattern=(None)\r\n\r\n"
        "[Parvane]\r\nIRQ=5\r\nIOAddr=544\r\n";
    return {
        {"empty", asInput(0, 16, "Parvane", "IRQ", "7", "")},
        {"windows", asInput(0x14, 8, "Parvane", "IOAddr", "560", kWindows)},
        {"list-keys", asInput(kNoKey, 12, "windows", "", "", kWindows)},
        {"remove-entry", asInput(kNoValue, 4, "Desktop", "pattern", "", kWindows)},
        {"remove-section", asInput(kNoKey | kNoValue, 2, "DESKTOP", "", "", kWindows)},
        {"new-section", asInput(0, 32, "Sound", "Volume", " 7 ", "[a]\nb=c")},
        {"blanks-and-case", asInput(0x28, 3, " parvane ", " irq ", "3",
                                    "  [ PARVANE ]  \n\t Irq \t=\t 10 \n ioaddr= 0x220\n")},
        {"comments-and-others", asInput(0, 20, "Parvane", "IRQ", "2",
                                        "; [Parvane]\n;IRQ=9\n[Parvane\nnot an entry\nIRQ\n=7\n"
                                        "IRQ=5=6\n")},
        {"duplicates", asInput(0x3C, 5, "Parvane", "IOAddr", "608",
                               "[Parvane]\nIOAddr=528\nIOAddr=544\n[parvane]\nIRQ=7\n")},
        {"no-break-at-the-end", asInput(0, 9, "Parvane", "New", "x", "[Parvane]\nIRQ=3")},
        {"carriage-return-at-the-end",
         asInput(0, 9, "Parvane", "New", "x", "[Parvane]\r\nIRQ=3\r")},
        {"carriage-return-at-the-end-new-section",
         asInput(0, 9, "Parvane", "IRQ", "5", "[Other]\r\nx=1\r")},
        {"blank-lines-before-the-next",
         asInput(0, 9, "Parvane", "IOAddr", "576", "[Parvane]\nIRQ=3\n\n\n[Next]\nx=y\n")},
        {"refused-names", asInput(0, 9, "a]b", "k=", "v\r\n", "[a]b]\n")},
        {"nul-in-the-text", asInput(0, 9, "Parvane", "IRQ", "5",
                                    std::string_view("[Parvane]\nIRQ=\0"
                                                     "7\nIOAddr=5\0"
                                                     "44\n",
                                                     30))},
    };
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"win_ini", iniSeeds, nullptr, kMaxInput, 20000};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kMaxInput) return 0;
    const Request r = requestOf({data, size});
    const IniText ini = readIni(r.text);

    if (!(r.options & kNoKey)) {
        require(win::profileValue(r.text, r.section, r.key) == iniValue(ini, r.section, r.key),
                "a lookup in memory gives the first entry of the key in the first section");
    }
    require(win::profileKeys(r.text, r.section) == iniKeys(ini, r.section),
            "a section's keys are its entries' keys in file order");

    const ProfileFile& file = profileFile();
    file.write(r.text);
    checkFileRead(r, ini);
    require(app::readCardSettings() == expectedSettings(ini),
            "the program reads its line and port as the first 1 and 3 characters, in decimal");
    checkUpdate(r, ini);
    checkDialogWrites(r, ini);
    return 0;
}
