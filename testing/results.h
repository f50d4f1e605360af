#pragma once
// For the tests: what a step's result says, in the terms a test checks.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace platform {

// Success, or a test failure that shows the step's failure.
template <typename T>
::testing::AssertionResult Ok(const TResult<T>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error().Text();
}

// The failure's whole text, or "" where the step succeeded.
template <typename T>
std::string FailureText(const TResult<T>& result) {
  return result ? "" : result.error().Text();
}

}  // namespace platform
