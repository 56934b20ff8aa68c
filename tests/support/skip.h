// A test that cannot run on this machine says so with VEK_SKIP(reason).
// CTest counts a test as skipped only when its output holds the marker
// this macro prints; gtest's own "[  SKIPPED ]" also appears when a suite's
// set-up fails, and such a test must count as failed.
#pragma once

#include <gtest/gtest.h>

#define VEK_SKIP(reason) GTEST_SKIP() << "[ vek-skip ] " << reason
