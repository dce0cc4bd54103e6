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

// readError describes why readFile refused path, or returns "" when it did not.
std::string readError(const image::ReadResult& r) {
    switch (r.status) {
    case image::ReadStatus::ok:
        return "";
    case image::ReadStatus::cannotOpen:
        return std::string("cannot open: ") + std::strerror(r.error);
    case image::ReadStatus::notRegularFile:
        return "not a regular file";
    case image::ReadStatus::tooShort:
        return "the file is empty";
    case image::ReadStatus::tooLarge:
        return "the file is " + std::to_string(r.length) + " bytes long, too large";
    case image::ReadStatus::unknownLength:
        return "the file reports a length of 0 but is not empty, so it cannot be read whole";
    case image::ReadStatus::shortRead:
        // The library refuses a file that does not read whole, and so does the tool.
        return "the file reads " + std::to_string(r.got) + " bytes, fewer than its length of " +
               std::to_string(r.length);
    case image::ReadStatus::readError:
        return std::string("cannot read the file: ") + std::strerror(r.error);
    }
    return "cannot read the file";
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
bool loadTable(const char* path, image::FileImage& file, image::TableShape& shape,
               std::ostream& err) {
    const image::ReadResult read = image::readFile(path, 0, image::maxFileSize, file);
    if (read.status == image::ReadStatus::tooLarge) {
        shape = {};
        shape.fault = image::Fault::tooLarge;
        err << prefix << path << ": "
            << describeFault(nullptr, static_cast<std::size_t>(read.length), shape) << "\n";
        return false;
    }
    if (read.status != image::ReadStatus::ok) {
        err << prefix << path << ": " << readError(read) << "\n";
        return false;
    }
    shape = image::checkTable(file.bytes.get(), file.size);
    if (!shape.ok()) {
        err << prefix << path << ": offset " << shape.offset << ": "
            << describeFault(file.bytes.get(), file.size, shape) << "\n";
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
    image::Encoding encoding = image::Encoding::fixed;
    std::vector<std::string> paths;
    for (const std::string& a : args) {
        if (a == "--compact") {
            encoding = image::Encoding::compact;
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

    image::FileImage text;
    // UnicodeData.txt is about 2 MB; a file of more than 256 MiB is not one.
    const image::ReadResult read = image::readFile(source.c_str(), 0, std::uint64_t{1} << 28, text);
    if (read.status != image::ReadStatus::ok) {
        err << prefix << source << ": "
            << (read.status == image::ReadStatus::tooLarge ? "too large for a UnicodeData.txt"
                                                           : readError(read))
            << "\n";
        return 1;
    }
    std::vector<std::uint8_t> props;
    ParseError perr;
    const std::string_view view(reinterpret_cast<const char*>(text.bytes.get()), text.size);
    if (!parseUnicodeData(view, props, perr)) {
        err << prefix << source;
        if (perr.line != 0) {
            err << ":" << perr.line;
        }
        err << ": " << perr.message << "\n";
        return 1;
    }
    const std::vector<unsigned char> table = image::encodeTable(collectRanges(props), encoding);
    std::string error;
    if (!writeFileAtomically(target, table, error)) {
        err << prefix << target << ": " << error << "\n";
        return 1;
    }
    const image::TableShape shape = image::checkTable(table.data(), table.size());
    out << "wrote " << target << ": " << shape.count << " entries, " << table.size() << " bytes, "
        << (shape.layout.startWidth != 0 ? "fixed-size entries" : "variable-size entries") << "\n";
    return 0;
}

int runCheck(const std::string& path, std::ostream& out, std::ostream& err) {
    image::FileImage file;
    image::TableShape shape;
    if (!loadTable(path.c_str(), file, shape, err)) {
        return 1;
    }
    out << path << ": a well-formed tavo table\n";
    writeSummary(out, file.bytes.get(), file.size, shape);
    return 0;
}

int runDump(const std::string& path, std::ostream& out, std::ostream& err) {
    image::FileImage file;
    image::TableShape shape;
    if (!loadTable(path.c_str(), file, shape, err)) {
        return 1;
    }
    image::EntryReader reader(file.bytes.get(), shape);
    image::Entry e;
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
    image::FileImage file;
    image::TableShape shape;
    if (!loadTable(args[0].c_str(), file, shape, err)) {
        return 1;
    }
    // The answers come from the library itself, as a program using it would get them, searching
    // the image that was just checked.
    PropTable table(nullptr);
    table.loadImage(file.bytes.get(), file.size);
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
