/*
 * Runs the tavo-table command line: it picks a command by its first argument, hands it the
 * remaining arguments and turns the outcome into an exit status. Results go to out and problems to
 * err, and the status is 0 for success, 1 for bad data or failed input or output, and 2 for wrong
 * usage. Commands that read a table go through one loader, which leaves the file's bytes and their
 * checked shape for the printing code. Building instead parses options into a request, reads the
 * inputs, makes the table in memory and only then replaces the output. A Context shared by the
 * entry point and the running command records the command, the file at hand and whether the output
 * is already replaced, so that an exception can still be reported with the right status.
 */
#include "tablekit.h"

#include "general_category.h"

#include "tavo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>
#include <string_view>

namespace tavo {
namespace tools {
namespace {

// A plain pointer to a literal, not a std::string, so that writing it needs no allocation: the
// handler for exhausted memory in run starts its message with it.
constexpr const char* prefix = "tavo-table: ";

// usage reports a usage error in two lines and returns the status of one.
int usage(std::ostream& err, const std::string& problem, const char* command = nullptr) {
    // command is null when the problem comes before a command is known, and the hint then points
    // at the general help. With "dump" the second line reads: try 'tavo-table dump --help'.
    err << prefix << problem << "\n"
        << "try 'tavo-table " << (command != nullptr ? std::string(command) + " " : "")
        << "--help'\n";
    // Status 2 is kept for usage errors. The option helpers pass it up unchanged and use 0 for "go
    // on", so this must never become 0.
    return 2;
}

// readError describes why readFile refused path, or returns "" when it did not.
std::string readError(const image::ReadResult& r) {
    // The switch has no default label, so a compiler that checks switches can point out a status
    // added later. The return after it serves a value outside the enumeration.
    switch (r.status) {
    case image::ReadStatus::ok:
        // The callers ask only after seeing a status other than ok, so the empty text does not
        // reach a message.
        return "";
    case image::ReadStatus::cannotOpen:
        return std::string("cannot open: ") + std::strerror(r.error);
    case image::ReadStatus::notRegularFile:
        return "not a regular file";
    case image::ReadStatus::tooShort:
        return "the file is " + std::to_string(r.length) + " bytes long, too short";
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

// loadTable reads and checks a table file, reporting any problem on err. It returns false when
// the file is unreadable or malformed.
bool loadTable(const char* path, image::FileImage& file, image::TableShape& shape,
               std::ostream& err) {
    const image::ReadResult read = image::readFile(path, 0, image::maxFileSize, file);
    // A file over the limit gets the wording of a table fault instead of readError's. The shape is
    // reset first so that nothing but the fault is set in it, and describeFault gets a null image
    // with the file's reported length, since there is no table to show it.
    if (read.status == image::ReadStatus::tooLarge) {
        shape = {};
        shape.fault = image::Fault::tooLarge;
        err << prefix << pathText(path) << ": "
            << describeFault(nullptr, static_cast<std::size_t>(read.length), shape) << "\n";
        return false;
    }
    if (read.status != image::ReadStatus::ok) {
        err << prefix << pathText(path) << ": " << readError(read) << "\n";
        return false;
    }
    // From here on file and shape belong together: the commands pass both to the functions that
    // walk the table, so a shape must not be used with other bytes. The fault test comes before
    // the normalization test, which takes the shape as its guide.
    shape = image::checkTable(file.bytes.get(), file.size);
    if (!shape.ok()) {
        err << prefix << pathText(path) << ": offset " << shape.offset << ": "
            << describeFault(file.bytes.get(), file.size, shape) << "\n";
        return false;
    }
    // A damaged normalization part the library refuses, with the table.
    if (const std::string refused = normalizationFaultText(file.bytes.get(), file.size, shape);
        !refused.empty()) {
        err << prefix << pathText(path) << ": " << refused << "\n";
        return false;
    }
    // On true, file holds the bytes and shape their checked layout. On false the message is
    // already on err, so a caller just returns 1.
    return true;
}

// Accepts U+ or u+ and 0x or 0X before hexadecimal digits, or plain decimal digits. "U+0041"
// starts at index 2 in base 16 and v runs 0, 0, 4, 65; "65" runs 6, 65. cp is written only on
// success. The bound is 32 bits, not U+10FFFF, so larger numbers also reach the lookup.
bool parseCodepoint(const std::string& s, std::uint32_t& cp) {
    std::size_t i = 0;
    unsigned base = 10;
    // More than two characters are required so that a digit follows the prefix. A bare "U+" is
    // therefore read as decimal, where the letter U is refused.
    const bool unicodeForm = s.size() > 2 && (s[0] == 'U' || s[0] == 'u') && s[1] == '+';
    const bool hexForm = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (unicodeForm || hexForm) {
        i = 2;
        base = 16;
    }
    // Only an empty argument stops here, as both prefixed forms have a character left. Without
    // this test the loop would not run and "" would be read as code point 0.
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
        // Testing after each digit keeps v within 32 bits before the next multiplication, so 64
        // bits cannot overflow however long the argument is. Leading zeros do no harm: v stays 0.
        if (v > 0xFFFFFFFFu) {
            return false;
        }
    }
    cp = static_cast<std::uint32_t>(v);
    return true;
}

// Context names what a command is working on, for the message when memory runs out.
struct Context {
    // Empty until runCommandLine has recognized a command; the message for exhausted memory then
    // leaves the command out.
    std::string command;
    // Holds text already made printable by pathText, because the handler that prints it must not
    // allocate. A command sets it before it starts on a file.
    std::string file;
    // replaced is set once build has replaced its output: a failure after it does not undo that.
    bool replaced = false;
};

// parseBitOption reads MASK=PROPERTY, MASK one bit among 0x04..0x80 in hexadecimal with 0x.
bool parseBitOption(const std::string& arg, BitOption& bit) {
    // The first '=' ends the mask and a second one, if present, separates property and value. For
    // "0x10=Script=Greek", eq is 4, the mask is 0x10, the property Script and the value Greek. On
    // false, bit may be partly filled and the caller drops it.
    const std::size_t eq = arg.find('=');
    // An eq of 3 or 4 means one or two digits after the lowercase "0x", so "0x4=..." is taken like
    // "0x04=...". Two digits give at most 0xFF, which is why the later cast to eight bits loses
    // nothing. An '=' at the very end, with no property after it, is refused.
    if (eq == std::string::npos || eq + 1 == arg.size() || arg.size() < 4 ||
        arg.compare(0, 2, "0x") != 0 || eq <= 2 || eq > 4) {
        return false;
    }
    unsigned mask = 0;
    for (std::size_t i = 2; i < eq; ++i) {
        const int d = digitValue(arg[i], 16);
        if (d < 0) {
            return false;
        }
        mask = mask * 16 + static_cast<unsigned>(d);
    }
    // mask & (mask - 1) clears the lowest set bit, so it is 0 just for a single bit: 0x10 & 0x0F
    // is 0, while 0x0C & 0x0B leaves 0x08 and is refused. Masks 0x01 and 0x02 are below the range
    // because they are the alphanumeric and whitespace bits.
    if (mask < 0x04 || mask > 0x80 || (mask & (mask - 1)) != 0) {
        return false;
    }
    bit.mask = static_cast<std::uint8_t>(mask);
    bit.property = arg.substr(eq + 1);
    // The value has to be copied out before resize cuts it off the property. An empty bit.value
    // means a binary property, so "0x10=Script=" is refused here and not taken for the binary
    // form.
    const std::size_t second = bit.property.find('=');
    if (second != std::string::npos) {
        bit.value = bit.property.substr(second + 1);
        bit.property.resize(second);
        if (bit.value.empty() || bit.property.empty()) {
            return false;
        }
    }
    // The description names the bit by the property's long name, which findProperty finds by
    // its short alias too.
    const std::string_view known = propertyLongName(bit.property);
    // Only the name takes the long form; bit.property stays as the user wrote it, for the messages
    // of addBitOption. A property that propertyLongName does not know keeps its own spelling.
    const std::string property = known.empty() ? bit.property : std::string(known);
    bit.name = bit.value.empty() ? property : property + "_" + bit.value;
    // Names as the UCD writes them, short enough for the table's description
    const auto isName = [](const std::string& n) {
        // all_of is true for empty text, so a binary property, whose value is empty, passes the
        // test of its value.
        return std::all_of(n.begin(), n.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '.';
        });
    };
    // and with a letter or digit, which findProperty's loose match needs.
    const bool matchable = std::any_of(bit.property.begin(), bit.property.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    // The limit of 63 applies to the joined name: Script_Greek counts as 12, with the underscore.
    return bit.name.size() <= 63 && isName(bit.property) && isName(bit.value) && matchable;
}

// Option says whether args[i] is a given option that takes a value.
enum class Option { absent, missingValue, present };

// optionValue reads the option name at args[i], written "name VALUE" (moving i to the value) or
// "name=VALUE", into value.
Option optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                   std::string& value) {
    // a stays bound to the option's own argument even when i moves on to the value. Only the "name
    // VALUE" form moves i, and absent leaves both i and value alone, so a caller can try one
    // option name after another on the same argument.
    const std::string& a = args[i];
    if (a == name) {
        if (i + 1 == args.size()) {
            return Option::missingValue;
        }
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // '-'.
        value = args[++i];
        return Option::present;
    }
    // The '=' right after the name keeps a longer word from matching: "--values" is not "--value".
    // The size test comes first so that the index is in range. "--value=" is present with an empty
    // value, which the caller has to judge.
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return Option::present;
    }
    return Option::absent;
}

// BuildOptions is what build's command line asks for.
struct BuildOptions {
    // Holds the options as parsed. An empty valueProperty and an empty list of bits mean that
    // --value and --bit were not given.
    BuildRequest request;
    // The paths before the last, in command-line order. runBuild pairs them with the files it
    // reads by index.
    std::vector<std::string> inputs;
    std::string target;
};

// setVersionOption takes --unicode-version's value; it returns 0, or the status of a usage error
// that it reported.
int setVersionOption(Option given, const std::string& value, BuildRequest& request,
                     std::ostream& err) {
    if (given == Option::missingValue) {
        return usage(err, "build: --unicode-version needs X.Y.Z", "build");
    }
    // The form is checked before versionProblem, which judges the version itself and can then
    // count on three decimal numbers.
    if (!image::isVersionText(value)) {
        return usage(err,
                     "build: --unicode-version " + quoted(value) +
                         ": write a version such as 18.0.0 (three decimal numbers)",
                     "build");
    }
    if (const std::string problem = versionProblem(value); !problem.empty()) {
        return usage(err, "build: --unicode-version " + quoted(value) + ": " + problem, "build");
    }
    // A later --unicode-version replaces an earlier one, unlike --value and --bit, which refuse a
    // repeat.
    request.unicodeVersion = value;
    return 0;
}

// addBitOption takes a --bit's value; it returns 0, or the status of a usage error that it
// reported.
int addBitOption(Option given, const std::string& value, BuildRequest& request, std::ostream& err) {
    if (given == Option::missingValue) {
        return usage(err, "build: --bit needs MASK=PROPERTY", "build");
    }
    BitOption bit;
    if (!parseBitOption(value, bit)) {
        return usage(err,
                     "build: --bit " + quoted(value) +
                         ": write MASK=PROPERTY with MASK one bit of 0x04..0x80 (0x04, "
                         "0x08, ..., 0x80)",
                     "build");
    }
    // findProperty matches names loosely: no --bit may take a name that it would confuse with
    // bit 0's or bit 1's, or with another --bit's.
    for (const char* fixed : {"alphanumeric", "whitespace"}) {
        // The comparison uses the finished name, with the long property name and any value,
        // because that is the name the table will carry. "White_Space" loosely equals "whitespace"
        // and is refused this way.
        if (image::looseEqual(bit.name, fixed)) {
            return usage(
                err,
                "build: --bit " + quoted(value) + ": " + quoted(bit.name) + " matches " +
                    quoted(fixed) + ", the name of bit " +
                    byteText(fixed[0] == 'a' ? image::alphanumericMask : image::whitespaceMask) +
                    ", which only General_Category gives",
                "build");
        }
    }
    // Each new bit is compared with those accepted before it, so request.bits never holds two
    // equal masks or two loosely equal names. With masks from 0x04 to 0x80 it can hold six at
    // most. Since names are in long form where known, a short alias and its long name count as one
    // property.
    for (const BitOption& b : request.bits) {
        if (b.mask == bit.mask) {
            return usage(err, "build: --bit " + byteText(bit.mask) + " is given twice", "build");
        }
        if (image::looseEqual(b.name, bit.name)) {
            return usage(err,
                         "build: --bit " + byteText(b.mask) + " and " + byteText(bit.mask) +
                             " name one property: " + quoted(b.property) + " and " +
                             quoted(bit.property),
                         "build");
        }
    }
    request.bits.push_back(bit);
    return 0;
}

// checkBuildOptions refuses options that do not go together and a command line without an
// input or an output; it returns 0, or the status of a usage error that it reported.
int checkBuildOptions(const BuildRequest& request, const std::vector<std::string>& paths,
                      std::ostream& err) {
    // Each mode is tested against the modes handled above it, so a clash is caught by the later
    // test of the two: --words with --widths passes the --words test and stops at the --widths
    // one. A new mode needs its own test here that lists all the earlier ones.
    if (!request.valueProperty.empty() && !request.bits.empty()) {
        return usage(err, "build: a table holds bits or values, not both: give --value or --bit",
                     "build");
    }
    if (request.graphemes && (!request.valueProperty.empty() || !request.bits.empty())) {
        return usage(err,
                     "build: --graphemes writes a table of grapheme classes alone: give it "
                     "without --value and --bit",
                     "build");
    }
    if (request.words &&
        (request.graphemes || !request.valueProperty.empty() || !request.bits.empty())) {
        return usage(err,
                     "build: --words writes a table of word classes alone: give it without "
                     "--graphemes, --value and --bit",
                     "build");
    }
    if (request.widths && (request.graphemes || request.words || !request.valueProperty.empty() ||
                           !request.bits.empty())) {
        return usage(err,
                     "build: --widths writes a table of display width classes alone: give it "
                     "without --graphemes, --words, --value and --bit",
                     "build");
    }
    if (request.normalization && (request.graphemes || request.words || request.widths ||
                                  !request.valueProperty.empty() || !request.bits.empty())) {
        return usage(err,
                     "build: --normalization writes a table of NFC classes alone: give it "
                     "without --graphemes, --words, --widths, --value and --bit",
                     "build");
    }
    // Two paths are the minimum because the last is the output. parseBuildOptions relies on this
    // when it takes the last path off and leaves the rest as inputs.
    if (paths.size() < 2) {
        return usage(err, "build needs at least one input file and an output file", "build");
    }
    if (paths.back().empty()) {
        return usage(err, "build: the output file's name is empty", "build");
    }
    // The description holds the property's name, as it holds the values'.
    const std::string& property = request.valueProperty;
    // An empty property, meaning no --value, passes both tests. The cast to unsigned char keeps
    // bytes above 0x7F from reaching isNameChar as negative numbers.
    if (property.size() > image::maxNameText ||
        !std::all_of(property.begin(), property.end(),
                     [](char c) { return image::isNameChar(static_cast<unsigned char>(c)); })) {
        return usage(err,
                     "build: --value " + quoted(property) +
                         ": a property's name is at most 63 letters, digits, spaces, '_' and '-'",
                     "build");
    }
    return 0;
}

// parseBuildOptions reads build's command line into options, one line per option; it returns 0,
// or the status of a usage error that it reported.
int parseBuildOptions(const std::vector<std::string>& args, BuildOptions& options,
                      std::ostream& err) {
    BuildRequest& request = options.request;
    std::vector<std::string> paths;
    std::string value;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        int status = 0;
        if (a == "--") {
            // The offset of 1 skips the "--" itself. Everything behind it is a path, even a name
            // that begins with '-', and parsing ends, though checkBuildOptions still runs.
            paths.insert(paths.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         args.end());
            break;
        }
        if (a == "--compact") {
            request.encoding = tools::Encoding::compact;
        } else if (a == "--no-accelerator") {
            request.accelerator = false;
        } else if (a == "--graphemes") {
            request.graphemes = true;
        } else if (a == "--words") {
            request.words = true;
        } else if (a == "--widths") {
            request.widths = true;
        } else if (a == "--normalization") {
            request.normalization = true;
        } else if (const Option version = optionValue(args, i, "--unicode-version", value);
                   version != Option::absent) {
            status = setVersionOption(version, value, request, err);
        } else if (const Option property = optionValue(args, i, "--value", value);
                   property != Option::absent) {
            // An empty valueProperty stands for "no --value" in checkBuildOptions. If "--value="
            // were let through, the request would silently become one for a table of bits.
            if (property == Option::missingValue || value.empty()) {
                return usage(err, "build: --value needs a PROPERTY", "build");
            }
            if (!request.valueProperty.empty()) {
                return usage(err, "build: --value is given twice", "build");
            }
            request.valueProperty = value;
        } else if (const Option bit = optionValue(args, i, "--bit", value); bit != Option::absent) {
            status = addBitOption(bit, value, request, err);
        } else if (a.size() > 1 && a[0] == '-') {
            // Reached only after every known option has been tried. A lone "-" is one character
            // long, so it is not an option here and goes to the paths.
            return usage(err, "build: unknown option " + quoted(a), "build");
        } else {
            paths.push_back(a);
        }
        // Nonzero only when setVersionOption or addBitOption has already reported a problem; the
        // other branches leave it 0 or return directly.
        if (status != 0) {
            return status;
        }
    }
    // Checked after the whole line is read, because options may come in any order and after the
    // paths.
    if (const int status = checkBuildOptions(request, paths, err); status != 0) {
        return status;
    }
    // The target is copied before pop_back destroys it. What remains is at least one input, by the
    // check above.
    options.target = paths.back();
    paths.pop_back();
    options.inputs = std::move(paths);
    return 0;
}

// readInputs reads the file of every input of build, reporting the first that cannot be read.
bool readInputs(const std::vector<std::string>& paths, Context& context,
                std::vector<image::FileImage>& files, std::ostream& err) {
    for (const std::string& source : paths) {
        // Set before the read, so that running out of memory while reading names this input.
        context.file = pathText(source);
        image::FileImage text;
        // UCD files are a few MB; a file of more than 256 MiB is not one.
        const image::ReadResult read =
            image::readFile(source.c_str(), 0, std::uint64_t{1} << 28, text);
        if (read.status != image::ReadStatus::ok) {
            err << prefix << pathText(source) << ": "
                << (read.status == image::ReadStatus::tooLarge ? "too large for a UCD file"
                                                               : readError(read))
                << "\n";
            return false;
        }
        // One image is added per path, in order, so files[i] always belongs to paths[i]; runBuild
        // depends on that when it labels the texts. The image is moved because it owns the bytes.
        files.push_back(std::move(text));
    }
    return true;
}

// build exits 0 exactly when it replaced OUT: everything that can fail, the summary included, is
// done before the rename, and a summary that cannot be printed after it is only a warning.
int runBuild(const std::vector<std::string>& args, Context& context, std::ostream& out,
             std::ostream& err) {
    BuildOptions options;
    if (const int status = parseBuildOptions(args, options, err); status != 0) {
        return status;
    }
    const std::string& target = options.target;
    // Writing the table over an input would lose the input.
    for (const std::string& source : options.inputs) {
        // Done before anything is read, and for every input, not just the first. It returns 1, not
        // 2: the command line is well formed but the files it names cannot be used together.
        if (sameFile(source, target)) {
            err << prefix << pathText(target) << ": is the input " << pathText(source)
                << ": the output must be another file\n";
            return 1;
        }
    }
    // The texts made below are views into these bytes, so files must stay alive and unchanged
    // until buildTable has returned.
    std::vector<image::FileImage> files;
    if (!readInputs(options.inputs, context, files, err)) {
        return 1;
    }
    std::vector<InputText> texts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        texts.push_back(
            {pathText(options.inputs[i]),
             std::string_view(reinterpret_cast<const char*>(files[i].bytes.get()), files[i].size)});
    }
    // Building works on all inputs at once. Without the clear, a message about exhausted memory
    // would blame the input that happened to be read last.
    context.file.clear();
    std::vector<unsigned char> table;
    std::string error;
    if (!buildTable(texts, options.request, table, error)) {
        err << prefix << error << "\n";
        return 1;
    }
    const image::TableShape shape = image::checkTable(table.data(), table.size());
    // Put together before the file is written because building these strings can throw. After the
    // write only the finished text is left to print.
    const std::string summary =
        "wrote " + pathText(target) + ": " + countText(shape.count, "entry", "entries") + ", " +
        countText(table.size(), "byte", "bytes") + ", layout: " + layoutText(shape) +
        ", accelerator: " +
        acceleratorText(image::checkAccelerator(table.data(), table.size(), shape)) + "\n";
    // From here a failure concerns the output, so messages name it instead of an input.
    context.file = pathText(target);
    if (!writeFileAtomically(target, table, error)) {
        err << prefix << pathText(target) << ": " << error << "\n";
        return 1;
    }
    // OUT is replaced: from here on nothing fails the command.
    context.replaced = true;
    out << summary;
    out.flush();
    // Tested after the flush, since a buffered stream may notice a full disk or closed descriptor
    // only when it is flushed.
    if (!out) {
        err << prefix << "warning: " << pathText(target)
            << " was written, but its summary could not be printed\n";
        // Clears the error state so that the stream can be used again by the caller of run; the
        // problem has been reported as a warning and run does not test out once replaced is set.
        out.clear();
    }
    return 0;
}

// needsOneFile reports, as a usage error, that command takes exactly one table file.
int needsOneFile(const std::vector<std::string>& args, const char* command, std::ostream& err) {
    return args.size() == 1
               ? 0
               : usage(err, std::string(command) + " needs exactly one table file", command);
}

// Prints the statistics of a table that passes. --lenient counts before or after the file name, up
// to a "--"; the first "--" switches options off, so a later "--" or "--lenient" is a file name.
// Damage to the ignored parts gives status 1 without --lenient, but a table that loadTable refuses
// fails either way.
int runCheck(const std::vector<std::string>& args, Context& context, std::ostream& out,
             std::ostream& err) {
    std::vector<std::string> files;
    bool lenient = false;
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--lenient") {
            lenient = true;
        } else {
            files.push_back(a);
        }
    }
    if (const int status = needsOneFile(files, "check", err); status != 0) {
        return status;
    }
    const std::string& path = files[0];
    context.file = pathText(path);
    image::FileImage file;
    image::TableShape shape;
    if (!loadTable(path.c_str(), file, shape, err)) {
        return 1;
    }
    // A damaged block or description is ignored by the library; check says so and fails, so that
    // a build catches a corrupted table, unless --lenient asks for what the library accepts.
    const std::string damaged = partsFaultText(file.bytes.get(), file.size, shape);
    if (!damaged.empty() && !lenient) {
        err << prefix << pathText(path) << ": " << damaged << "\n";
        return 1;
    }
    // damaged can be nonempty here only with --lenient, and the line then says so, so that a pass
    // is not mistaken for an undamaged file.
    out << pathText(path) << ": a well-formed tavo table"
        << (damaged.empty() ? "" : ", whose damaged parts the library ignores") << "\n";
    writeSummary(out, file.bytes.get(), file.size, shape);
    return 0;
}

// operands returns the arguments of a command that takes no options, without the "--" that may
// end its (empty) options.
std::vector<std::string> operands(const std::vector<std::string>& args) {
    std::vector<std::string> rest = args;
    // Only the first "--" is removed, wherever it stands, so "dump -- --" works on a file named
    // "--".
    if (const auto end = std::find(rest.begin(), rest.end(), "--"); end != rest.end()) {
        rest.erase(end);
    }
    return rest;
}

// Prints the description and then the entries in the order the reader gives them. Nothing is
// written to out until the whole table has passed loadTable, so a refused table leaves no partial
// listing.
int runDump(const std::vector<std::string>& given, Context& context, std::ostream& out,
            std::ostream& err) {
    const std::vector<std::string> args = operands(given);
    if (const int status = needsOneFile(args, "dump", err); status != 0) {
        return status;
    }
    const std::string& path = args[0];
    context.file = pathText(path);
    image::FileImage file;
    image::TableShape shape;
    if (!loadTable(path.c_str(), file, shape, err)) {
        return 1;
    }
    const TableDescription d = describeTable(file.bytes.get(), file.size);
    out << "# " << descriptionText(d) << "\n";
    // The reader works from the checked shape and not from sizes of its own, which is why
    // loadTable must come first. next fills e and returns false when the entries are used up.
    image::EntryReader reader(file.bytes.get(), shape);
    image::Entry e;
    while (reader.next(e)) {
        out << rangeText(e) << " " << byteText(e.props) << " " << propsNames(e.props, d) << "\n";
    }
    return 0;
}

// Answers go out in the order of the arguments, and a repeated code point is answered again. All
// code points are parsed before the file is opened, so one bad argument gives a usage error and no
// answers at all.
int runLookup(const std::vector<std::string>& given, Context& context, std::ostream& out,
              std::ostream& err) {
    const std::vector<std::string> args = operands(given);
    if (args.size() < 2) {
        return usage(err, "lookup needs a table file and at least one code point", "lookup");
    }
    context.file = pathText(args[0]);
    std::vector<std::uint32_t> codepoints;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::uint32_t cp = 0;
        if (!parseCodepoint(args[i], cp)) {
            return usage(err,
                         "lookup: " + quoted(args[i]) +
                             " is not a code point (write U+0041, 0x41 or 65)",
                         "lookup");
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
    // file is declared before table and so is destroyed after it: the bytes outlive the table
    // object that was loaded from them.
    table.loadImage(file.bytes.get(), file.size);
    // Described from the loaded table, not from the file's bytes as in dump, so the names printed
    // beside the answers are those of the table that gives them.
    const TableDescription d = describeTable(table);
    out << "# " << descriptionText(d) << "\n";
    for (std::uint32_t cp : codepoints) {
        const unsigned char b = table.getProps(cp);
        out << codepointText(cp) << " " << byteText(b) << " " << propsNames(b, d) << "\n";
    }
    return 0;
}

// Writes a C++ array definition to out. The name is pasted into the source unchanged, in the
// comment and in the declaration, so arrayNameProblem must accept it first. All checks come before
// the first byte of output, so a failure leaves no half-written fragment.
int runEmbed(const std::vector<std::string>& given, Context& context, std::ostream& out,
             std::ostream& err) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 2) {
        return usage(err, "embed needs a table file and a name", "embed");
    }
    const std::string& path = args[0];
    const std::string& name = args[1];
    context.file = pathText(path);
    if (const std::string problem = arrayNameProblem(name); !problem.empty()) {
        return usage(err, "embed: " + quoted(name) + " " + problem, "embed");
    }
    image::FileImage file;
    image::TableShape shape;
    if (!loadTable(path.c_str(), file, shape, err)) {
        return 1;
    }
    // What check refuses is not embedded either.
    if (const std::string damaged = partsFaultText(file.bytes.get(), file.size, shape);
        !damaged.empty()) {
        err << prefix << pathText(path) << ": " << damaged << "\n";
        return 1;
    }
    // Keeps only the last part of the path: for "out/props.bin" slash is 3 and the base is
    // "props.bin". The fragment then does not depend on the directory it was made from.
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is the file's to choose: every byte outside printable ASCII is escaped, so that
    // none can end the comment's line.
    const std::string shown = quoted(base, base.size()); // the comment leaves out the quotes
    // quoted puts one quote at each end, so the text without them starts at 1 and is two
    // characters shorter.
    out << "// " << shown.substr(1, shown.size() - 2) << ": a tavo property table of "
        << countText(shape.count, "entry", "entries") << ", "
        << countText(file.size, "byte", "bytes") << ", written by tavo-table embed.\n"
        << "// Load it with tavo::PropTable::loadImage(" << name << ", sizeof " << name << ").\n"
        << "static constexpr unsigned char " << name << "[] = {";
    // Twelve bytes go on a line: indexes 0, 12, 24 and so on start a new one with four spaces, the
    // others follow after one space. The comma after the last byte is allowed in a C++
    // initializer.
    for (std::size_t i = 0; i < file.size; ++i) {
        out << (i % 12 == 0 ? "\n    " : " ") << byteText(file.bytes[i]) << ",";
    }
    out << "\n};\n";
    return 0;
}

// Command is one command of tavo-table: its name, its usage line, its help, and what runs it.
struct Command {
    const char* name;
    // Follows "tavo-table " in both help texts. Further lines bring their own seven spaces and
    // program name, to line up under "usage: ".
    const char* synopsis;
    // Must end with a newline, since commandHelp adds none.
    const char* help;
    // Gets the arguments after the command's name, with any "--" still among them, and returns the
    // exit status. Help has been dealt with before it is called.
    int (*run)(const std::vector<std::string>& args, Context& context, std::ostream& out,
               std::ostream& err);
};

// A command needs just an entry here to be found, listed and given a --help. helpText lists them
// in this order, and names must differ because findCommand takes the first match.
const Command commands[] = {
    {"build",
     "build [--compact] [--no-accelerator] [--unicode-version X.Y.Z] [--bit "
     "MASK=PROPERTY[=VALUE]]... "
     "INPUT... OUT\n"
     "       tavo-table build [--compact] [--no-accelerator] [--unicode-version X.Y.Z] "
     "--value PROPERTY INPUT... OUT\n"
     "       tavo-table build [--compact] [--no-accelerator] [--unicode-version X.Y.Z] "
     "--graphemes INPUT... OUT\n"
     "       tavo-table build [--compact] [--no-accelerator] [--unicode-version X.Y.Z] "
     "--words INPUT... OUT\n"
     "       tavo-table build [--compact] [--no-accelerator] [--unicode-version X.Y.Z] "
     "--widths INPUT... OUT\n"
     "       tavo-table build [--compact] [--no-accelerator] [--unicode-version X.Y.Z] "
     "--normalization UNICODEDATA NORMALIZATIONPROPS OUT",
     "Writes OUT from files of the Unicode Character Database. Each INPUT is a\n"
     "UnicodeData.txt or a file in the UCD's property-file syntax (CODE or CODE..CODE ;\n"
     "VALUE # comment): extracted/DerivedGeneralCategory.txt gives General_Category,\n"
     "PropList.txt and DerivedCoreProperties.txt give binary properties. At most one input\n"
     "gives General_Category, which makes bit 0x01 alphanumeric (Lu Ll Lt Lm Lo Nd) and bit\n"
     "0x02 whitespace (Zs Zl Zp, and U+0009..U+000D, U+001C..U+001F, U+0085 whatever the\n"
     "files list); without one, those bits are empty and unnamed. --bit MASK=PROPERTY sets\n"
     "MASK (one of 0x04, 0x08, ..., 0x80) for the code points with the binary property\n"
     "PROPERTY, e.g. --bit 0x04=XID_Start; --bit MASK=PROPERTY=VALUE for the code points\n"
     "with that value of an enumerated PROPERTY, read as --value reads it, e.g. --bit\n"
     "0x10=Script=Greek (the bit is named Script_Greek). Names match loosely (case, '_', '-',\n"
     "spaces and an initial \"is\" aside, and by their short aliases), so no two bits may\n"
     "have names that match, and no --bit may be named alphanumeric or whitespace (nor\n"
     "White_Space, which matches whitespace).\n"

     "--value PROPERTY writes a table of values instead: each code point's byte is its value\n"
     "of the enumerated PROPERTY (General_Category or gc, Script or sc, Line_Break, ...), from\n"
     "the inputs that give it: General_Category from a UnicodeData.txt; lines of three fields\n"
     "that name PROPERTY (DerivedNormalizationProps.txt: CODE ; NFC_QC ; N); lines of two\n"
     "fields of a file whose '# Property:' line, else whose UCD file name (Scripts.txt gives\n"
     "Script), else whose first data line (a General_Category value) says it gives PROPERTY.\n"
     "Code points that no line lists take the values of the '# @missing:' lines, the later\n"
     "over the earlier. General_Category is numbered as tavo::GeneralCategory (Cn is 0); a\n"
     "property whose values are numbers (Canonical_Combining_Class) by its numbers; any other\n"
     "0 for the value of the first @missing line over all of Unicode, then its other values in\n"
     "the byte order of their names as the inputs write them. A PropertyValueAliases.txt among\n"
     "the inputs gives the values' long and short names (Latin and Latn), which the\n"
     "description holds. A code point given two values is an error.\n"
     "--graphemes writes the table that spanGrapheme reads: each code point's class of the\n"
     "extended grapheme cluster rules (the property Grapheme_Cluster_Class, whose 20 values\n"
     "are numbered alike in every table), from its Grapheme_Cluster_Break\n"
     "(GraphemeBreakProperty.txt), Extended_Pictographic (emoji-data.txt) and, from Unicode\n"
     "15.1 on, Indic_Conjunct_Break (DerivedCoreProperties.txt), of one Unicode version from\n"
     "11.0 on. A code point whose three values no class combines is an error.\n"
     "--words writes the table that spanWord and tavo::words read: each code point's class\n"
     "of the word boundary rules (the property Word_Break_Class, whose 22 values are\n"
     "numbered alike in every table), from its Word_Break (WordBreakProperty.txt),\n"
     "Extended_Pictographic (emoji-data.txt) and, where an input gives it, Alphabetic\n"
     "(DerivedCoreProperties.txt: the letters of Word_Break Other, as ideographs, make a\n"
     "segment word-like), of one Unicode version from 11.0 on.\n"
     "--widths writes the table that codePointWidth, displayWidth and spanColumns read: each\n"
     "code point's class of display width (the property Display_Width_Class, whose 10 values\n"
     "are numbered alike in every table), from General_Category (DerivedGeneralCategory.txt\n"
     "or UnicodeData.txt), East_Asian_Width (EastAsianWidth.txt), Emoji_Presentation and\n"
     "Emoji_Modifier (emoji-data.txt), Default_Ignorable_Code_Point\n"
     "(DerivedCoreProperties.txt) and Regional_Indicator (PropList.txt).\n"
     "--normalization writes the table that isNFC, toNFC and combiningClass read: each code\n"
     "point's class (NFC_Class: its Canonical_Combining_Class, NFC_QC, and whether it\n"
     "decomposes or composes), and a part with the canonical decompositions and the pairs\n"
     "that compose, from a UnicodeData.txt and a DerivedNormalizationProps.txt (NFC_QC,\n"
     "Full_Composition_Exclusion); Hangul syllables take their arithmetic.\n"
     "Entries have one fixed size, so that readers reach any entry directly; --compact\n"
     "writes them as minimal varints, a third smaller, which readers walk from the first.\n"
     "An accelerator block after them answers the BMP with two lookups and the planes above\n"
     "it with three, up to the first stretch of more than a plane without entries (U+3FD00 in\n"
     "Unicode), so that only the few entries past it are ever searched; --no-accelerator\n"
     "leaves the block out.\n"
     "A description after them names the bits (alphanumeric, whitespace, and the PROPERTY of\n"
     "each --bit) or the values, and the Unicode version: --unicode-version X.Y.Z, or else the\n"
     "one that the inputs' first lines name (# DerivedCoreProperties-18.0.0.txt): all the\n"
     "same, or none at all (a UnicodeData.txt names none). PropertyValueAliases.txt only\n"
     "gives names, and its version is not asked.\n"
     "A General_Category file may give a code point one value only; a CR that does not end\n"
     "a line is an error. OUT is replaced atomically (a symbolic link stays a link, and the\n"
     "file it points to is replaced) and left as it was on any error; OUT may not be the\n"
     "input, nor a device, FIFO, socket or directory. A replaced file keeps its permission\n"
     "bits, and its owner and group where the process may set them (as root); otherwise it\n"
     "loses its setuid and setgid bits. build exits 0 exactly when it replaced OUT: a\n"
     "summary that cannot be printed after that is a warning, and a signal after it ends\n"
     "build with status 0.\n",
     runBuild},
    {"check", "check [--lenient] FILE",
     "Validates FILE as tavo's library does and prints its statistics: entries, bytes,\n"
     "layout, the accelerator block, the description (Unicode version and bit names), and\n"
     "code points and ranges per property bit. On a fault, names it and the byte offset\n"
     "where it was found, and exits 1: also for a damaged accelerator block or a damaged\n"
     "part after it, which the library ignores. --lenient accepts what the library accepts;\n"
     "a damaged normalization part (of --normalization's tables), which makes the library\n"
     "refuse the table, fails either way.\n",
     runCheck},
    {"dump", "dump FILE",
     "Prints the table's description on a first line that begins with '#', then one line\n"
     "per entry of FILE, e.g. U+0041..U+005A 0x01 alphanumeric.\n",
     runDump},
    {"lookup", "lookup FILE CODEPOINT...",
     "Prints the property byte of each CODEPOINT (U+0041, 0x41 or 65) in FILE, as the\n"
     "library answers it.\n",
     runLookup},
    {"embed", "embed FILE NAME",
     "Checks FILE and writes to standard output a C++ source fragment that defines\n"
     "  static constexpr unsigned char NAME[] = {...};\n"
     "with FILE's bytes, for tavo::PropTable::loadImage(NAME, sizeof NAME): a program that\n"
     "embeds its table needs no table file at run time. NAME must be a C++ identifier.\n",
     runEmbed},
};

// Matches the whole name, with case, and returns null for an unknown one. The pointer is into the
// static table, so it stays valid for the whole run.
const Command* findCommand(const std::string& name) {
    for (const Command& c : commands) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

// The first usage line gets "usage: " and the rest seven spaces, the same width, so the command
// lines align.
std::string helpText() {
    std::string text;
    const char* lead = "usage: ";
    for (const Command& c : commands) {
        text += std::string(lead) + "tavo-table " + c.synopsis + "\n";
        lead = "       ";
    }
    text += "       tavo-table COMMAND --help\n"
            "       tavo-table --version\n"
            "\n"
            "Writes, checks and inspects tavo property tables (props.bin). An argument \"--\"\n"
            "ends a command's options: every argument after it is a file (or a code point).\n"
            "\n"
            "Exit status: 0 success, 1 bad data or a file that cannot be read or written, 2 bad "
            "usage.\n";
    return text;
}

std::string commandHelp(const Command& c) {
    return std::string("usage: tavo-table ") + c.synopsis + "\n\n" + c.help;
}

} // namespace

namespace {

// General help and the version are recognized only as the first argument; after a command's name,
// only --help and -h ask for that command's help. What it returns is provisional, as run may still
// replace it when the output cannot be written.
int runCommandLine(int argc, const char* const* argv, Context& context, std::ostream& out,
                   std::ostream& err) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program's name. An argc of 0 or 1 leaves args empty and ends in the
    // usage error below.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    if (args.empty()) {
        return usage(err, "no command given");
    }
    // A copy, because the erase on the next line destroys the element it comes from.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        out << helpText();
        return 0;
    }
    if (command == "--version") {
        out << "tavo-table " << TAVO_VERSION << " (built-in tables: Unicode "
            << TAVO_UNICODE_VERSION << ")\n";
        return 0;
    }
    const Command* c = findCommand(command);
    if (c == nullptr) {
        return usage(err, "unknown command " + quoted(command));
    }
    // "--" ends the options: a file named --help after it is a file.
    const auto optionsEnd = std::find(args.begin(), args.end(), "--");
    // Both searches stop at the first "--", or at the end if there is none, and return optionsEnd
    // when nothing is found. Help wins over whatever else the line holds, so mistakes in the other
    // arguments are not reported.
    if (std::find(args.begin(), optionsEnd, "--help") != optionsEnd ||
        std::find(args.begin(), optionsEnd, "-h") != optionsEnd) {
        out << commandHelp(*c);
        return 0;
    }
    // Set before the command runs, so that a failure of memory inside it can be reported under its
    // name.
    context.command = c->name;
    return c->run(args, context, out, err);
}

} // namespace

// Returns the exit status and lets no exception from a command escape. Once build has replaced its
// output, the exception handlers return 0 with a warning, in keeping with build's promise that 0
// means exactly that the output was replaced.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // A file replaced by an earlier run in this process no longer decides what signals do.
    restoreSignals();
    // Every allocation, the command line's included, happens inside the handler.
    Context context;
    int status = 0;
    try {
        status = runCommandLine(argc, argv, context, out, err);
    } catch (const std::bad_alloc&) {
        // Nothing here allocates: the names are written as they are.
        err << prefix;
        // Tested first, because after the replacement context.file names a finished output and an
        // error status would wrongly say that it was left as it was.
        if (context.replaced) {
            err << "warning: " << context.file << " was written, but memory ran out after\n";
            return 0;
        }
        if (!context.command.empty()) {
            err << context.command;
            if (!context.file.empty()) {
                err << " " << context.file;
            }
            err << ": ";
        }
        err << "out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        // A fault of the tool's own; the output, if any, is as it was or wholly written.
        err << prefix << (context.replaced ? "warning: after writing the output: " : "")
            << "internal error: " << e.what() << "\n";
        // The same rule as for exhausted memory: the replaced output decides the status, not the
        // exception.
        return context.replaced ? 0 : 1;
    } catch (...) {
        err << prefix << "internal error\n";
        return context.replaced ? 0 : 1;
    }
    // Must come before the test of out below, which would otherwise turn a failed summary into
    // status 1 although the output was replaced.
    if (context.replaced) {
        return status; // build reported its own output
    }
    // Output that could not be written (a full disk, a closed descriptor) is a failure.
    out.flush();
    // Covers everything printed to out, help and version included, so the commands need no test of
    // their own. A failed stream gives 1 whatever status the command returned.
    if (!out) {
        err << prefix << "cannot write the output\n";
        return 1;
    }
    return status;
}

} // namespace tools
} // namespace tavo
