/*
 * Checks the life of a buffer that successive holders pass on through one spare kept by the
 * process: reserving takes memory, growing keeps its content, and moving or releasing leaves the
 * holder empty.
 */
#include "host/posix/transfer_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace kedra::host {
namespace {

constexpr std::size_t kSize = TransferBuffer::kSize;

TEST(TransferBuffer, TheBufferGivenBackIsTheOneTakenNextUnlessItIsHeld) {
  TransferBuffer listing;
  ASSERT_TRUE(listing.reserve(kSize, 0));
  EXPECT_EQ(listing.capacity(), kSize);

  // Taken while the first holder keeps it: a buffer of its own.
  TransferBuffer other;
  ASSERT_TRUE(other.reserve(100, 0));
  EXPECT_EQ(other.capacity(), kSize);
  EXPECT_NE(other.data(), listing.data());

  // Read before the release, which leaves data() null. The order of the two releases decides the
  // result: the first fills the spare place, so names_file gets this address and not listing's.
  const char* given_back = other.data();
  other.release();
  listing.release();  // the process keeps one buffer: this one is freed
  TransferBuffer names_file;
  ASSERT_TRUE(names_file.reserve(100, 0));
  EXPECT_EQ(names_file.data(), given_back);
}

TEST(TransferBuffer, GrowsPastItsSizeKeepingWhatItHeldAndAMovedBufferIsGivenBackOnce) {
  TransferBuffer content;
  ASSERT_TRUE(content.reserve(10, 0));
  std::memcpy(content.data(), "0123456789", 10);
  // One byte past kSize forces growth; the second argument, 10, is how many bytes must survive it.
  ASSERT_TRUE(content.reserve(kSize + 1, 10));
  EXPECT_GE(content.capacity(), kSize + 1);
  EXPECT_EQ(std::string_view(content.data(), 10), "0123456789");
  EXPECT_TRUE(content.reserve(5, 5)) << "room enough already";

  TransferBuffer moved = std::move(content);
  EXPECT_EQ(content.data(), nullptr);
  EXPECT_EQ(content.capacity(), 0u);
  EXPECT_EQ(std::string_view(moved.data(), 10), "0123456789");
  moved.release();
  moved.release();  // nothing held: nothing happens
  EXPECT_EQ(moved.data(), nullptr);
}

}  // namespace
}  // namespace kedra::host
