#include "tests/discovery/CleanPrefix.h"

#include <gtest/gtest.h>

#include "tools/printer-sim/SimulatedPrinter.h"

namespace {

// Leftovers of a crashed run would be found by the tests' searches; and a
// failed test must not leave its printers to the next program.
class CleanPrefix : public ::testing::Environment {
public:
    void SetUp() override { SimulatedPrinter::RemoveAll(); }
    void TearDown() override { SimulatedPrinter::RemoveAll(); }
};

const auto* const cleanPrefix = ::testing::AddGlobalTestEnvironment(new CleanPrefix);

// Handle values are multiples of 4 from 4 up; a test process stays far below.
constexpr UINT_PTR HIGHEST_HANDLE_VALUE = 0x4000;

}  // namespace

int CountOpenHandles()
{
    int count = 0;
    for (UINT_PTR value = 4; value <= HIGHEST_HANDLE_VALUE; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}
