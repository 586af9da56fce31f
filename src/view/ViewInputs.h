#pragma once

#include <optional>
#include <string>

namespace tarrabel {

// What reading one of the view's text boxes gives: the value to use, and when the text was out of
// range, the corrected text for the box and the message to show.
struct ViewInput {
    int value;
    std::optional<std::string> correctedText;
    std::optional<std::string> message;
};

// "Start Register:": 1..65536; a text that is no integer gives 1 and is left as it is.
ViewInput StartRegisterInput(const std::string& text);

// "Display Length:": 1..100; a text that is no integer gives 100 and is left as it is.
ViewInput DisplayLengthInput(const std::string& text);

} // namespace tarrabel
