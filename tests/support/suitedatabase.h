// A test fixture with one fresh database for all tests of a suite, made in
// SetUpTestSuite and dropped in TearDownTestSuite. Suite is the fixture class
// itself, so that every suite has a database of its own:
//
//   class Binding : public vektest::SuiteDatabaseTest<Binding, false> {};  // empty database
//   class Demo : public vektest::SuiteDatabaseTest<Demo, true, true> {};   // and db/demo.sql
//   class Rows : public vektest::SuiteDatabaseTest<Rows> {                 // db/schema.sql
//    protected:
//     static void SetUpTestSuite() {
//       SuiteDatabaseTest::SetUpTestSuite();
//       db_->Exec("INSERT INTO ...");
//     }
//   };
#pragma once

#include <gtest/gtest.h>

#include "core/db_pool.h"
#include "support/testdatabase.h"

namespace vektest {

template <class Suite, bool Schema = true, bool Demo = false>
class SuiteDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = new TestDatabase({.schema = Schema, .demo = Demo}); }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // The suite database's pool.
  static vek::DbPool* pool() { return &db_->pool(); }

  static inline TestDatabase* db_ = nullptr;
};

}  // namespace vektest
