#include <gmock/gmock.h>

#include "mirelto/config.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    mirelto::Config::enableFileLog(false);  // A test that wants the log makes a Sandbox.
    return RUN_ALL_TESTS();
}
