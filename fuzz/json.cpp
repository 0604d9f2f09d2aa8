// JSON text, as any peer can put it into a value.

#include "harness.h"
#include "json/portability.h"

using namespace mirelto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceLog();
    std::shared_ptr<JsonElement> document;
    try {
        document = JsonParser::parseAsElement({data, data + size});
    } catch (const std::invalid_argument&) {
        // Refusing malformed text is a valid outcome, not a finding.
        return 0;
    }
    // Printing the clone rather than the document also tests that a copy keeps its content.
    const auto text = document->clone()->toJsonString();
    fuzz::insist(survivesAsText(*document), "what was read may be written");
    fuzz::insist(JsonParser::parseAsElement(text)->toJsonString() == text,
                 "every replica prints it alike");
    // The result is dropped: the conversion only has to cope with whatever double the text held.
    if (const auto* number = document->asPrimitivePtr(); number && number->isDouble())
        number->getInt();
    return 0;
}
