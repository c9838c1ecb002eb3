#pragma once
// Helpers every engine test uses to look at the errors a call raises.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/base/vel_exception.h"

namespace vel::testing {

// Runs f and returns the native code of the EVelException it raised (0 when none). Any other
// exception passes through, so the test reports it.
template <typename F>
int32_t NativeErrorOf(F&& f) {
  try {
    f();
  } catch (const EVelException& e) {
    return e.NativeError();
  }
  return 0;
}

// Runs f and returns the message of the EVelException it raised ("" when none).
template <typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const EVelException& e) {
    return e.Message();
  }
  return std::string();
}

// Runs f and returns what() of the exception of type E it raised ("" when none).
template <typename E, typename F>
std::string WhatOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return std::string();
}

}  // namespace vel::testing

// Expects the statements to raise an EVelException with the given native code; the failure
// names the statements. More context can be streamed after it.
#define EXPECT_VEL_ERROR(code, ...) \
  EXPECT_EQ(::vel::testing::NativeErrorOf([&] { __VA_ARGS__; }), (code)) << #__VA_ARGS__
