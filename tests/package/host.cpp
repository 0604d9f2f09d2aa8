// A host with no remote log client and no third-party header.
#include <mirelto/mirelto.h>

int main() {
    const mirelto::Value value = mirelto::JsonParser::parseObject(R"({"a": 1})");
    try {
        return static_cast<const int&>(value) + 1;
    } catch (const mirelto::ValueTypeMistmatchException&) {
        return value.toString() == R"({"a":1})" ? 0 : 1;
    }
}
