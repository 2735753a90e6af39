/*
 * Checks how run_step turns a thrown failure into the class it returns. A StepFailure or bad_alloc
 * ends only the step that threw it, FileNotFound also runs the installed action, and a failure
 * thrown by that action goes to the untrapped handler. The last test pins the message texts.
 */
#include "runtime/error_trap.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_number.h"

namespace kedra {
namespace {

TEST(ErrorTrap, NotFoundRunsTheActionOnceOtherClassesNothing) {
  for (ErrorClass raised : {ErrorClass::FileNotFound, ErrorClass::BadFileNameOrNumber,
                            ErrorClass::PathNotFound, ErrorClass::DiskFull}) {
    ErrorTrap trap;
    int actions = 0;
    trap.install([&] { ++actions; });
    bool next_step_ran = false;
    EXPECT_EQ(trap.run_step([&] { throw StepFailure(raised); }), raised);
    trap.run_step([&] { next_step_ran = true; });
    EXPECT_EQ(actions, raised == ErrorClass::FileNotFound ? 1 : 0) << error_number(raised);
    EXPECT_TRUE(next_step_ran);
  }
}

TEST(ErrorTrap, AFailedStepLeavesItsTargetAndAbandonsTheRest) {
  ErrorTrap trap;
  trap.install([] {});
  std::string target = "before";
  bool rest_ran = false;
  // The throw comes while the right-hand side is evaluated, before the assignment, so target is
  // never written.
  auto produce = []() -> std::string { throw StepFailure(ErrorClass::InputPastEndOfFile); };
  trap.run_step([&] {
    target = produce();
    rest_ran = true;
  });
  EXPECT_EQ(target, "before");
  EXPECT_FALSE(rest_ran);
  // A step that succeeds returns None, not the class of the failure before it.
  EXPECT_EQ(trap.run_step([] {}), ErrorClass::None);
}

TEST(ErrorTrap, ExhaustedStorageIsOutOfMemory) {
  ErrorTrap trap;
  EXPECT_EQ(trap.run_step([] { throw std::bad_alloc(); }), ErrorClass::OutOfMemory);
}

TEST(ErrorTrapDeathTest, AFailureInsideTheActionIsNotTaken) {
  ErrorTrap trap;
  trap.install([] { throw StepFailure(ErrorClass::BadFileName); });
  // Exiting with the class number makes the class visible to the parent process: 64 belongs to
  // BadFileName, thrown by the action, not to the FileNotFound that started it.
  trap.set_untrapped_handler([](ErrorClass c) { std::_Exit(error_number(c)); });
  EXPECT_EXIT(trap.run_step([] { throw StepFailure(ErrorClass::FileNotFound); }),
              testing::ExitedWithCode(64), "");
}

TEST(ErrorClass, MessagesAreTheFixedTexts) {
  EXPECT_EQ(error_message(ErrorClass::FileNotFound), "File not found");
  EXPECT_EQ(error_message(ErrorClass::PathFileAccessError), "Path/File access error");
  EXPECT_EQ(error_message(ErrorClass::DiskMediaError), "Disk-media error");
  EXPECT_EQ(error_message(ErrorClass::DeviceIoError), "Device I/O error");
  EXPECT_EQ(error_message(ErrorClass::IllegalFunctionCall), "Illegal function call");
}

}  // namespace
}  // namespace kedra
