// Fatal paths: the process aborts after one numbered message on standard error.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace death {

// The start of the message our support library's format gives for message `number`.
inline std::string message(int number) {
  return "^ yla: error " + std::to_string(number) + ": ";
}

}  // namespace death

// The statement must end the process by abort, printing message `number` first.
#define EXPECT_FATAL(statement, number) \
  EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGABRT), death::message(number))
