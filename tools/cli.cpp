#include "tablekit.h"

#include "tavo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo {
namespace tools {
namespace {

constexpr const char* usageText =
    "usage: tavo-table build [--compact] UNICODEDATA OUT\n"
    "       tavo-table check FILE\n"
    "       tavo-table dump FILE\n"
    "       tavo-table lookup FILE CODEPOINT...\n"
    "       tavo-table --help\n"
    "\n"
    "Writes, checks and inspects tavo property tables (props.bin).\n"
    "\n"
    "  build   write OUT from a UnicodeData.txt of the Unicode Character Database: bit 0x01\n"
    "          alphanumeric (General_Category Lu Ll Lt Lm Lo Nd), bit 0x02 whitespace (Zs Zl\n"
    "          Zp, U+0009..U+000D, U+001C..U+001F, U+0085). Entries have one fixed size, so\n"
    "          that readers reach any entry directly; --compact writes minimal varints.\n"
    "          OUT is replaced atomically and left as it was on any error.\n"
    "  check   validate FILE as tavo's library does, and print its statistics\n"
    "  dump    print one line per entry of FILE\n"
    "  lookup  print the property byte of each CODEPOINT (U+0041, 0x41 or 65) in FILE\n"
    "\n"
    "Exit status: 0 success, 1 bad data or a file that cannot be read or written, 2 bad usage.\n";

constexpr const char* prefix = "tavo-table: ";

int usage(std::ostream& err, const std::string& problem) {
    err << prefix << problem << "\n" << usageText;
    return 2;
}

// readFile reads the regular file at path whole into bytes, refusing one longer than limit
// without reading it, and one that reads fewer bytes than its length. On failure it returns
// false with the reason in error.
bool readFile(const char* path, std::uint64_t limit, std::vector<unsigned char>& bytes,
              std::string& error, bool& tooLarge, std::uint64_t& length) {
    tooLarge = false;
    // Opened without waiting, so that a FIFO no one writes to is refused instead of hanging.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (f == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        error = "not a regular file";
        return false;
    }
    length = static_cast<std::uint64_t>(st.st_size);
    if (length > limit) {
        std::fclose(f);
        tooLarge = true;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read the file";
        return false;
    }
    if (got != bytes.size()) {
        // The library refuses a file that does not read whole, and so does the tool.
        error = "the file reads " + std::to_string(got) + " bytes, fewer than its length of " +
                std::to_string(length);
        return false;
    }
    return true;
}

// writeFileAtomically replaces path with bytes: it writes a temporary file beside it and renames
// it over path only once everything is written, so path is either as it was or wholly new.
bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         std::string& error) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            done += static_cast<std::size_t>(n);
        }
    }
    ok = ok && fsync(fd) == 0;
    if (!ok) {
        error = std::string("cannot write: ") + std::strerror(errno);
    }
    if (::close(fd) != 0 && ok) {
        error = std::string("cannot write: ") + std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::string("cannot replace it: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        std::remove(temp.c_str());
    }
    return ok;
}

// loadTable reads and checks a table file, reporting any problem on err. It returns false when
// the file is unreadable or malformed.
bool loadTable(const char* path, std::vector<unsigned char>& image, format::TableShape& shape,
               std::ostream& err) {
    std::string error;
    bool tooLarge = false;
    std::uint64_t length = 0;
    if (!readFile(path, format::maxFileSize, image, error, tooLarge, length)) {
        if (tooLarge) {
            shape = {};
            shape.fault = format::Fault::tooLarge;
            err << prefix << path << ": "
                << describeFault(nullptr, static_cast<std::size_t>(length), shape) << "\n";
        } else {
            err << prefix << path << ": " << error << "\n";
        }
        return false;
    }
    shape = format::checkTable(image.data(), image.size());
    if (!shape.ok()) {
        err << prefix << path << ": offset " << shape.offset << ": "
            << describeFault(image.data(), image.size(), shape) << "\n";
        return false;
    }
    return true;
}

bool parseCodepoint(const std::string& s, std::uint32_t& cp) {
    std::size_t i = 0;
    unsigned base = 10;
    const bool unicodeForm = s.size() > 2 && (s[0] == 'U' || s[0] == 'u') && s[1] == '+';
    const bool hexForm = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (unicodeForm || hexForm) {
        i = 2;
        base = 16;
    }
    if (i == s.size()) {
        return false;
    }
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int digit = digitValue(s[i], base);
        if (digit < 0) {
            return false;
        }
        v = v * base + static_cast<unsigned>(digit);
        if (v > 0xFFFFFFFFu) {
            return false;
        }
    }
    cp = static_cast<std::uint32_t>(v);
    return true;
}

int runBuild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Layout layout = Layout::fixed;
    std::vector<std::string> paths;
    for (const std::string& a : args) {
        if (a == "--compact") {
            layout = Layout::compact;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(err, "build: unknown option '" + a + "'");
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) {
        return usage(err, "build needs a UnicodeData.txt and an output file");
    }
    const std::string& source = paths[0];
    const std::string& target = paths[1];

    std::vector<unsigned char> text;
    std::string error;
    bool tooLarge = false;
    std::uint64_t length = 0;
    // UnicodeData.txt is about 2 MB; a file of more than 256 MiB is not one.
    if (!readFile(source.c_str(), std::uint64_t{1} << 28, text, error, tooLarge, length)) {
        err << prefix << source << ": " << (tooLarge ? "too large for a UnicodeData.txt" : error)
            << "\n";
        return 1;
    }
    std::vector<std::uint8_t> props;
    ParseError perr;
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    if (!parseUnicodeData(view, props, perr)) {
        err << prefix << source;
        if (perr.line != 0) {
            err << ":" << perr.line;
        }
        err << ": " << perr.message << "\n";
        return 1;
    }
    const std::vector<Range> ranges = collectRanges(props);
    const std::vector<unsigned char> image = encodeTable(ranges, layout);
    if (!writeFileAtomically(target, image, error)) {
        err << prefix << target << ": " << error << "\n";
        return 1;
    }
    const format::TableShape shape = format::checkTable(image.data(), image.size());
    out << "wrote " << target << ": " << shape.count << " entries, " << image.size() << " bytes, "
        << (shape.startWidth != 0 ? "fixed-size entries" : "variable-size entries") << "\n";
    return 0;
}

int runCheck(const std::string& path, std::ostream& out, std::ostream& err) {
    std::vector<unsigned char> image;
    format::TableShape shape;
    if (!loadTable(path.c_str(), image, shape, err)) {
        return 1;
    }
    out << path << ": a well-formed tavo table\n";
    writeSummary(out, image.data(), image.size(), shape);
    return 0;
}

int runDump(const std::string& path, std::ostream& out, std::ostream& err) {
    std::vector<unsigned char> image;
    format::TableShape shape;
    if (!loadTable(path.c_str(), image, shape, err)) {
        return 1;
    }
    format::EntryReader reader(image.data(), shape);
    format::Entry e;
    while (reader.next(e)) {
        out << rangeText(e) << " " << byteText(e.props) << " " << propsNames(e.props) << "\n";
    }
    return 0;
}

int runLookup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        return usage(err, "lookup needs a table file and at least one code point");
    }
    std::vector<std::uint32_t> codepoints;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::uint32_t cp = 0;
        if (!parseCodepoint(args[i], cp)) {
            return usage(err, "lookup: '" + args[i] +
                                  "' is not a code point (write U+0041, 0x41 or 65)");
        }
        codepoints.push_back(cp);
    }
    std::vector<unsigned char> image;
    format::TableShape shape;
    if (!loadTable(args[0].c_str(), image, shape, err)) {
        return 1;
    }
    // The answers come from the library itself, as a program using it would get them.
    const PropTable table(args[0].c_str());
    for (std::uint32_t cp : codepoints) {
        const unsigned char b = table.getProps(cp);
        out << codepointText(cp) << " " << byteText(b) << " " << propsNames(b) << "\n";
    }
    return 0;
}

} // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    if (args.empty()) {
        return usage(err, "no command given");
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        out << usageText;
        return 0;
    }
    if (command == "build") {
        return runBuild(args, out, err);
    }
    if (command == "check" || command == "dump") {
        if (args.size() != 1) {
            return usage(err, command + " needs exactly one table file");
        }
        return command == "check" ? runCheck(args[0], out, err) : runDump(args[0], out, err);
    }
    if (command == "lookup") {
        return runLookup(args, out, err);
    }
    return usage(err, "unknown command '" + command + "'");
}

} // namespace tools
} // namespace tavo
