#pragma once

#include <gtest/gtest.h>

// The test program's exit code for CTest, from RUN_ALL_TESTS()'s result: 77
// (CTest's SKIP_RETURN_CODE) when every selected case skipped and none failed.
// A failure outside the cases, as in a SetUpTestSuite, leaves its cases skipped
// but the run failed, so it stays a failure.
inline int saidaDosTestes(int resultado) {
    const testing::UnitTest& u = *testing::UnitTest::GetInstance();
    if (resultado == 0 && u.test_to_run_count() > 0 && u.skipped_test_count() == u.test_to_run_count()) return 77;
    return resultado;
}
