// tavo-table build against a plain model. The input is turned into a General_Category file and a
// file of binary properties, line by line; the model gives every code point its byte one by one
// (a General_Category line its category's bits, a property line its bit, the whitespace controls
// bit 0x02), and holds that two category lines for one code point are an error. buildTable, which
// works on ranges, must refuse exactly the inputs the model refuses, and otherwise write a table
// whose entries are the model's runs.
#include "memory_file.h"
#include "tablekit.h"
#include "ucd_lines.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* categories[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Nd", "Zs", "Zl",
                                      "Zp", "Cc", "Mn", "Po", "Cn", "No", "Sm"};
constexpr const char* properties[] = {"XID_Start", "XID_Continue", "Math"};

std::uint8_t categoryBits(const std::string& v) {
    if (v == "Lu" || v == "Ll" || v == "Lt" || v == "Lm" || v == "Lo" || v == "Nd") {
        return 0x01;
    }
    return v == "Zs" || v == "Zl" || v == "Zp" ? 0x02 : 0;
}

std::string lineOf(std::uint32_t first, std::uint32_t last, const char* value) {
    return rangeText(first, last) + " ; " + value + (first == last ? "\n" : " # comment\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static std::vector<std::uint8_t> model(tavo::tools::codepointLimit);
    static std::vector<std::uint8_t> assigned(tavo::tools::codepointLimit);
    // Only the code points below extent are touched, by this input and by the one before it.
    static std::size_t extent = tavo::tools::codepointLimit;
    std::fill(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(extent), 0);
    std::fill(assigned.begin(), assigned.begin() + static_cast<std::ptrdiff_t>(extent), 0);
    extent = 0x86; // the whitespace controls
    bool contradiction = false;

    std::string gc = "# DerivedGeneralCategory-18.0.0.txt\n\n";
    const int gcLines = in.ConsumeIntegralInRange(1, 24);
    for (int i = 0; i < gcLines; ++i) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        pickRange(in, first, last);
        extent = std::max<std::size_t>(extent, std::size_t{last} + 1);
        const char* value = in.PickValueInArray(categories);
        gc += lineOf(first, last, value);
        for (std::uint32_t cp = first; cp <= last; ++cp) {
            contradiction = contradiction || assigned[cp] != 0;
            assigned[cp] = 1;
            model[cp] = categoryBits(value);
        }
    }
    std::string binary = "# DerivedCoreProperties-18.0.0.txt\n";
    const int propertyLines = in.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < propertyLines; ++i) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        pickRange(in, first, last);
        extent = std::max<std::size_t>(extent, std::size_t{last} + 1);
        const std::size_t which = in.ConsumeIntegralInRange<std::size_t>(0, 2);
        binary += lineOf(first, last, properties[which]);
        for (std::uint32_t cp = first; cp <= last && which < 2; ++cp) {
            model[cp] |= which == 0 ? 0x04 : 0x80;
        }
    }
    for (std::uint32_t cp :
         {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x1Cu, 0x1Du, 0x1Eu, 0x1Fu, 0x85u}) {
        model[cp] |= 0x02;
    }
    tavo::tools::BuildRequest request;
    std::vector<tavo::tools::BitOption>& bits = request.bits;
    const bool useBits = propertyLines > 0 && binary.find("XID_Start") != std::string::npos &&
                         binary.find("XID_Continue") != std::string::npos;
    if (useBits) {
        bits = {{0x04, "XID_Start", "", "XID_Start"}, {0x80, "XID_Continue", "", "XID_Continue"}};
    } else {
        for (std::size_t cp = 0; cp < extent; ++cp) {
            model[cp] &= 0x03;
        }
    }
    std::vector<tavo::tools::InputText> inputs = {{"gc.txt", gc}};
    if (propertyLines > 0) {
        inputs.push_back({"core.txt", binary});
    }
    std::vector<unsigned char> table;
    std::string error;
    const bool built = tavo::tools::buildTable(inputs, request, table, error);
    require(built == !contradiction, "build refuses exactly the contradictory inputs");
    if (!built) {
        require(error.rfind("gc.txt:", 0) == 0, "a contradiction names the file and a line");
        return 0;
    }
    const tavo::image::TableShape shape = tavo::image::checkTable(table.data(), table.size());
    require(shape.ok(), "a built table is well-formed");
    require(tavo::tools::readRanges(table.data(), shape) ==
                tavo::tools::collectRanges(std::vector<std::uint8_t>(
                    model.begin(), model.begin() + static_cast<std::ptrdiff_t>(extent))),
            "the table's entries are the model's runs");
    const tavo::image::Accelerator block =
        tavo::image::checkAccelerator(table.data(), table.size(), shape);
    require(block.ok(), "a built table's block checks");
    require(tavo::image::checkParts(table.data(), table.size(), shape, block).descriptionOffset !=
                0,
            "a built table's description checks");
    return 0;
}
