// The value parser on arbitrary text in every format, and HexStrToInt. Invariants: one word, or
// two for the 32-bit formats; the normalised text parses back to the same words.
#include <string>

#include "FuzzSupport.h"
#include "toolkit/CoreCode.h"
#include "view/ValueFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarrabel;
    if (size == 0) {
        return 0;
    }
    const int format = data[0] % 11; // 10 is no format: nothing may change
    const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)TCore::HexStrToInt(typed);
    for (const char separator : {'.', ','}) {
        std::string text = typed;
        Registers values = {0xABCD};
        const ParseResult result = StringToRegisters(text, values, format, separator);
        if (format == 10) {
            fuzz::Require(text == typed && values == Registers{0xABCD}, "unknown format");
            continue;
        }
        if (result != ParseResult::Ok) {
            fuzz::Require(format == FormatFloat || format == FormatFloatReverse,
                          "only a float can be out of range");
            fuzz::Require(text == typed, "a refused float leaves the text");
            continue;
        }
        const bool wide = format >= 3 && format <= 8;
        fuzz::Require(values.size() == (wide ? 2u : 1u), "word count");
        std::string again = text;
        Registers back;
        fuzz::Require(StringToRegisters(again, back, format, separator) == ParseResult::Ok,
                      "normalised text parses");
        fuzz::Require(back == values, "normalised text gives the same words");
        fuzz::Require(again == text, "normalising is stable");
    }
    return 0;
}
